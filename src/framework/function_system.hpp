#pragma once
// Systems are plain functions whose parameters the framework supplies by type:
//   World&                exclusive access (may run schedules)
//   Res<T>, ResMut<T>     a resource (it must exist when the system runs); OptionalRes<T>: maybe
//                         none
//   Commands              deferred spawns, despawns, inserts and closures
//   EventReader<T>        the events this system has not read yet; EventWriter<T> sends
//   Query<...>            components of matching entities (see query.hpp)
//   Local<T>              a value of this system's own, kept between its runs
//   State<S>, NextState<S> a state's current value; a request for the next one
//   In<T>                 first parameter of the second system of a pipe: the first one's result
// An event or state that a system uses and nobody registered stops the program, naming the system
// and the type, when its schedule is initialised. A resource may still be made by a deferred
// command after that (Commands::init_resource_with), so one that is missing stops the program,
// naming the system and the type, when the system runs. Run conditions are systems that return
// bool.

#include <concepts>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>

#include "framework/commands.hpp"
#include "framework/events.hpp"
#include "framework/query.hpp"
#include "framework/state.hpp"
#include "framework/type_id.hpp"
#include "framework/world.hpp"

namespace framework {

template <class T>
class Res {
  public:
    explicit Res(const T* v) : v_(v) {}
    const T& operator*() const { return *v_; }
    const T* operator->() const { return v_; }
    const T& get() const { return *v_; }

  private:
    const T* v_;
};

template <class T>
class ResMut {
  public:
    explicit ResMut(T* v) : v_(v) {}
    T& operator*() const { return *v_; }
    T* operator->() const { return v_; }
    T& get() const { return *v_; }

  private:
    T* v_;
};

template <class T>
class OptionalRes {
  public:
    explicit OptionalRes(T* v) : v_(v) {}
    T* get() const { return v_; }
    explicit operator bool() const { return v_ != nullptr; }
    T& operator*() const { return *v_; }
    T* operator->() const { return v_; }

  private:
    T* v_;
};

template <class T>
class Local {
  public:
    explicit Local(T* v) : v_(v) {}
    T& operator*() const { return *v_; }
    T* operator->() const { return v_; }

  private:
    T* v_;
};

template <class T>
struct In {
    T value;
};

struct SystemMeta {
    Tick last_run = 0;
    Tick this_run = 0;
    // The world's resource generation when the system last found its resources.
    std::uint64_t resources = ~std::uint64_t{0};
    std::string name;  // for the failure of a resource that is missing when the system runs
};

struct InitContext {
    bool fixed_step = false;  // the system runs in a fixed-step stage
    std::string_view system;  // the system's name, or the condition's, for failures
};

namespace detail {
// The internal failure of a system whose resource does not exist when it runs.
[[noreturn]] void missing_resource(std::string_view system, std::string_view type);
// The internal failure of a system whose event or state nobody registered.
[[noreturn]] void unregistered(std::string_view system, std::string_view kind,
                               std::string_view type);

template <class>
inline constexpr bool always_false = false;
}  // namespace detail

// --- parameter resolution

template <class P>
struct Param {
    static_assert(
        detail::always_false<P>,
        "a system parameter is one of World&, Commands, Res<T>, ResMut<T>, OptionalRes<T>, "
        "Local<T>, EventReader<T>, EventWriter<T>, Query<...>, State<S> or NextState<S>, "
        "taken by value (World& by reference), or In<T> as the first parameter of the "
        "second system of a pipe");
};

template <>
struct Param<World&> {
    struct St {};
    static void init(World&, St&, const InitContext&) {}
    static World& get(World& w, St&, SystemMeta&) { return w; }
};
template <>
struct Param<Commands> {
    struct St {};
    static void init(World&, St&, const InitContext&) {}
    static Commands get(World& w, St&, SystemMeta&) { return Commands(&w); }
};
namespace detail {
// A resource as a system found it. A system finds all of its resources again, in the order of
// its parameters, only when the world's resources have been removed or added to since it last
// found them (see FunctionSystem::begin), so a run reads each of them from here.
template <class T>
struct FoundResource {
    T* value = nullptr;
};
// The resource, or the internal failure naming the system and the type.
template <class T>
T* require_resource(World& w, const SystemMeta& m) {
    T* r = w.try_resource<T>();
    if (!r) missing_resource(m.name, type_name<T>());
    return r;
}
}  // namespace detail

template <class T>
struct Param<Res<T>> {
    using St = detail::FoundResource<T>;
    static void init(World&, St&, const InitContext&) {}
    static void resolve(World& w, St& s, const SystemMeta& m) {
        s.value = detail::require_resource<T>(w, m);
    }
    static bool try_find(World& w, St& s) { return (s.value = w.try_resource<T>()) != nullptr; }
    static Res<T> get(World&, St& s, SystemMeta&) { return Res<T>(s.value); }
};
template <class T>
struct Param<ResMut<T>> {
    using St = detail::FoundResource<T>;
    static void init(World&, St&, const InitContext&) {}
    static void resolve(World& w, St& s, const SystemMeta& m) {
        s.value = detail::require_resource<T>(w, m);
    }
    static bool try_find(World& w, St& s) { return (s.value = w.try_resource<T>()) != nullptr; }
    static ResMut<T> get(World&, St& s, SystemMeta&) { return ResMut<T>(s.value); }
};
template <class T>
struct Param<OptionalRes<T>> {
    using St = detail::FoundResource<T>;
    static void init(World&, St&, const InitContext&) {}
    static void resolve(World& w, St& s, const SystemMeta&) { s.value = w.try_resource<T>(); }
    static bool try_find(World& w, St& s) {
        s.value = w.try_resource<T>();
        return true;
    }
    static OptionalRes<T> get(World&, St& s, SystemMeta&) { return OptionalRes<T>(s.value); }
};
template <class T>
struct Param<Local<T>> {
    using St = T;
    static void init(World&, St&, const InitContext&) {}
    static Local<T> get(World&, St& s, SystemMeta&) { return Local<T>(&s); }
};
// An event store, once registered, stays where it is for the world's life (the world's own
// buffer swap keeps a pointer to it too), so readers and writers find it once, when initialised.
template <class T>
struct Param<EventReader<T>> {
    struct St {
        std::uint64_t cursor = 0;
        Events<T>* events = nullptr;
    };
    static void init(World& w, St& s, const InitContext& c) {
        s.events = w.try_events<T>();
        if (!s.events) detail::unregistered(c.system, "event", type_name<T>());
        if (c.fixed_step) s.events->read_in_fixed_step = true;
    }
    static EventReader<T> get(World&, St& s, SystemMeta&) {
        return EventReader<T>(s.events, &s.cursor);
    }
};
template <class T>
struct Param<EventWriter<T>> {
    struct St {
        Events<T>* events = nullptr;
    };
    static void init(World& w, St& s, const InitContext& c) {
        s.events = w.try_events<T>();
        if (!s.events) detail::unregistered(c.system, "event", type_name<T>());
    }
    static EventWriter<T> get(World&, St& s, SystemMeta&) { return EventWriter<T>(s.events); }
};
template <class... Ts>
struct Param<Query<Ts...>> {
    struct St {};
    static void init(World&, St&, const InitContext&) {}
    static Query<Ts...> get(World& w, St&, SystemMeta& m) {
        return Query<Ts...>(&w, m.last_run, m.this_run);
    }
};
// Supplied by the pipe, not resolved from the world.
template <class T>
struct Param<In<T>> {
    struct St {};
};
template <class S>
struct Param<State<S>> {
    using St = detail::FoundResource<CurrentState<S>>;
    static void init(World& w, St&, const InitContext& c) {
        if (!w.contains_resource<CurrentState<S>>())
            detail::unregistered(c.system, "state", type_name<S>());
    }
    static void resolve(World& w, St& s, const SystemMeta& m) {
        s.value = detail::require_resource<CurrentState<S>>(w, m);
    }
    static bool try_find(World& w, St& s) {
        return (s.value = w.try_resource<CurrentState<S>>()) != nullptr;
    }
    static State<S> get(World&, St& s, SystemMeta&) { return State<S>(s.value); }
};
template <class S>
struct Param<NextState<S>> {
    using St = detail::FoundResource<PendingState<S>>;
    static void init(World& w, St&, const InitContext& c) {
        if (!w.contains_resource<PendingState<S>>())
            detail::unregistered(c.system, "state", type_name<S>());
    }
    static void resolve(World& w, St& s, const SystemMeta& m) {
        s.value = detail::require_resource<PendingState<S>>(w, m);
    }
    static bool try_find(World& w, St& s) {
        return (s.value = w.try_resource<PendingState<S>>()) != nullptr;
    }
    static NextState<S> get(World&, St& s, SystemMeta&) { return NextState<S>(s.value); }
};

// Parameters that read the change ticks of the system's runs (its last run and this one).
template <class P>
inline constexpr bool reads_change_ticks = false;
template <class... Ts>
inline constexpr bool reads_change_ticks<Query<Ts...>> = true;
// Parameters through which a run can queue commands or replace the world's run observer.
template <class P>
inline constexpr bool reaches_world = std::is_same_v<P, World&> || std::is_same_v<P, Commands>;

// Parameters that read a resource, found again when the world's resources change: `resolve`
// stops the program when one that must exist does not, `try_find` tells.
template <class P>
concept FindsResources = requires(World& w, typename Param<P>::St& s, const SystemMeta& m) {
    Param<P>::resolve(w, s, m);
    { Param<P>::try_find(w, s) } -> std::same_as<bool>;
};

// --- function signatures

template <class F>
struct fn_traits : fn_traits<decltype(&F::operator())> {};
template <class R, class... A>
struct fn_traits<R (*)(A...)> {
    using ret = R;
    using args = std::tuple<A...>;
};
template <class R, class... A>
struct fn_traits<R(A...)> : fn_traits<R (*)(A...)> {};
template <class C, class R, class... A>
struct fn_traits<R (C::*)(A...) const> : fn_traits<R (*)(A...)> {};
template <class C, class R, class... A>
struct fn_traits<R (C::*)(A...)> : fn_traits<R (*)(A...)> {};

// A function named when compiled (system<&f>()), called directly rather than through a pointer
// kept as data.
template <auto F>
struct StaticFunction {
    static constexpr auto function = F;
    template <class... A>
    [[gnu::always_inline]] decltype(auto) operator()(A&&... args) const {
        return F(std::forward<A>(args)...);
    }
};
template <auto F>
struct fn_traits<StaticFunction<F>> : fn_traits<decltype(F)> {};

template <class T>
struct is_in : std::false_type {};
template <class T>
struct is_in<In<T>> : std::true_type {
    using value_type = T;
};

// A function with the states of its parameters and its change-tick bookkeeping.
template <class F, class Args = typename fn_traits<F>::args>
struct FunctionSystem;

template <class F, class... Ps>
struct FunctionSystem<F, std::tuple<Ps...>> {
    using Ret = typename fn_traits<F>::ret;
    static constexpr bool piped_input =
        sizeof...(Ps) > 0 && is_in<std::tuple_element_t<0, std::tuple<Ps..., void>>>::value;

    // Whether a run can queue commands or replace the run observer: only through its
    // parameters, unless it is a functor with state of its own (which may hold anything).
    static constexpr bool reaches_world =
        (framework::reaches_world<Ps> || ...) || !(std::is_empty_v<F> || std::is_pointer_v<F>);

    F f;
    std::tuple<typename Param<Ps>::St...> states{};
    SystemMeta meta{};

    void init(World& w, const InitContext& c) {
        meta.name = c.system;
        if constexpr (piped_input) {
            init_from<1>(w, c, std::index_sequence_for<Ps...>{});
        } else {
            init_from<0>(w, c, std::index_sequence_for<Ps...>{});
        }
    }

    // Always inline, like the call below: a system's entry is its function's call with what the
    // run needs around it, whatever the compiler makes of the function's size.
    [[gnu::always_inline]] Ret run(World& w) {
        static_assert(!piped_input,
                      "a system with an In<T> parameter runs only as the second half of a pipe");
        // Mostly the resources are where the last run found them: then the run takes its tick
        // and calls the function as its last step, with nothing to keep across a call.
        if constexpr (finds_resources)
            if (meta.resources != w.resource_generation()) [[unlikely]]
                return run_finding(w);
        take_tick(w);
        return finish(call(w, std::index_sequence_for<Ps...>{}));
    }

    // A run whose resources are known to be where this system last found them (see find): its
    // tick and its function, nothing else.
    [[gnu::always_inline]] Ret run_found(World& w) {
        static_assert(!piped_input,
                      "a system with an In<T> parameter runs only as the second half of a pipe");
        take_tick(w);
        return finish(call(w, std::index_sequence_for<Ps...>{}));
    }
    // Finds the resources again unless they were found at the world's current resource
    // generation. False when one that must exist does not: nothing is noted then, so the next
    // run finds them again and stops the program as the system's run would.
    bool find(World& w) {
        if constexpr (finds_resources) {
            if (meta.resources == w.resource_generation()) return true;
            if (!try_find_from < piped_input ? 1 : 0 > (w, std::index_sequence_for<Ps...>{}))
                return false;
            meta.resources = w.resource_generation();
        }
        return true;
    }

    template <class T>
    Ret run_with(World& w, T&& input) {
        begin(w);
        return finish(
            call_with(w, std::forward<T>(input), std::make_index_sequence<sizeof...(Ps) - 1>{}));
    }

  private:
    template <std::size_t First, std::size_t... I>
    void init_from(World& w, const InitContext& c, std::index_sequence<I...>) {
        ((I >= First ? init_one<I>(w, c) : void()), ...);
    }
    template <std::size_t I>
    void init_one(World& w, const InitContext& c) {
        using P = std::tuple_element_t<I, std::tuple<Ps...>>;
        if constexpr (!is_in<P>::value) Param<P>::init(w, std::get<I>(states), c);
    }
    static constexpr bool finds_resources = (FindsResources<Ps> || ...);
    // Every run takes a change tick of its own, so that what it writes (through commands or
    // the world) is ordered with the runs of others; only a system with a query keeps its
    // ticks, which the query compares with.
    static constexpr bool reads_ticks = (reads_change_ticks<Ps> || ...);
    void take_tick(World& w) {
        const Tick tick = w.increment_change_tick();
        if constexpr (reads_ticks) meta.this_run = tick;
    }
    void begin(World& w) {
        take_tick(w);
        if constexpr (finds_resources)
            if (meta.resources != w.resource_generation()) find_resources(w);
    }
    // A run that finds its resources first (after they were added to or removed from).
    [[gnu::noinline]] Ret run_finding(World& w) {
        begin(w);
        return finish(call(w, std::index_sequence_for<Ps...>{}));
    }
    [[gnu::noinline]] void find_resources(World& w) {
        find_from<piped_input ? 1 : 0>(w, std::index_sequence_for<Ps...>{});
        meta.resources = w.resource_generation();
    }
    template <std::size_t First, std::size_t... I>
    void find_from(World& w, std::index_sequence<I...>) {
        ((I >= First ? find_one<I>(w) : void()), ...);
    }
    template <std::size_t First, std::size_t... I>
    bool try_find_from(World& w, std::index_sequence<I...>) {
        return ((I >= First ? try_find_one<I>(w) : true) && ...);
    }
    template <std::size_t I>
    bool try_find_one(World& w) {
        using P = std::tuple_element_t<I, std::tuple<Ps...>>;
        if constexpr (FindsResources<P>) {
            return Param<P>::try_find(w, std::get<I>(states));
        } else {
            return true;
        }
    }
    template <std::size_t I>
    void find_one(World& w) {
        using P = std::tuple_element_t<I, std::tuple<Ps...>>;
        if constexpr (FindsResources<P>) Param<P>::resolve(w, std::get<I>(states), meta);
    }
    template <class R>
    R finish(R&& r) {
        if constexpr (reads_ticks) meta.last_run = meta.this_run;
        return std::forward<R>(r);
    }
    template <std::size_t... I>
    [[gnu::always_inline]] auto call(World& w, std::index_sequence<I...>) {
        if constexpr (std::is_void_v<Ret>) {
            f(Param<Ps>::get(w, std::get<I>(states), meta)...);
            return std::monostate{};
        } else {
            return f(Param<Ps>::get(w, std::get<I>(states), meta)...);
        }
    }
    template <class T, std::size_t... I>
    auto call_with(World& w, T&& input, std::index_sequence<I...>) {
        using InT = std::tuple_element_t<0, std::tuple<Ps...>>;
        if constexpr (std::is_void_v<Ret>) {
            f(InT{std::forward<T>(input)}, get_at<I + 1>(w)...);
            return std::monostate{};
        } else {
            return f(InT{std::forward<T>(input)}, get_at<I + 1>(w)...);
        }
    }
    template <std::size_t I>
    decltype(auto) get_at(World& w) {
        using P = std::tuple_element_t<I, std::tuple<Ps...>>;
        return Param<P>::get(w, std::get<I>(states), meta);
    }
    Ret finish(std::monostate) {
        if constexpr (reads_ticks) meta.last_run = meta.this_run;
    }
};

// A type-erased system (R = void) or run condition (R = bool).
template <class R>
class Erased {
  public:
    Erased() = default;
    template <class S>
    static Erased make(S system) {
        Erased e;
        e.state_ = std::shared_ptr<void>(new S(std::move(system)),
                                         [](void* p) { delete static_cast<S*>(p); });
        e.init_ = [](void* p, World& w, const InitContext& c) { static_cast<S*>(p)->init(w, c); };
        if constexpr (requires { S::reaches_world; }) e.reaches_world_ = S::reaches_world;
        e.run_ = [](void* p, World& w) -> R {
            if constexpr (std::is_void_v<R>) {
                static_cast<S*>(p)->run(w);
            } else {
                return static_cast<S*>(p)->run(w);
            }
        };
        e.run_found_ = e.run_;
        if constexpr (std::is_void_v<R> && requires(S & s, World & w) {
                          s.run_found(w);
                          { s.find(w) } -> std::same_as<bool>;
                      }) {
            e.run_found_ = [](void* p, World& w) { static_cast<S*>(p)->run_found(w); };
            e.find_ = [](void* p, World& w) { return static_cast<S*>(p)->find(w); };
        }
        return e;
    }
    void init(World& w, const InitContext& c) { init_(state_.get(), w, c); }
    R run(World& w) { return run_(state_.get(), w); }
    // The state and the entry point, for callers that keep both where they read them (the
    // state lives as long as any copy of this).
    void* state() const { return state_.get(); }
    R (*entry() const)(void*, World&) { return run_; }
    // The entry of a run whose resources were found at the world's current resource
    // generation, and what finds them (false when one that must exist does not). A system that
    // finds nothing of its own has its plain entry for the first and a finder that always holds.
    R (*found_entry() const)(void*, World&) { return run_found_; }
    bool (*finder() const)(void*, World&) { return find_; }
    explicit operator bool() const { return state_ != nullptr; }
    // Whether a run may queue commands or replace the run observer (a system that declares
    // nothing may).
    bool reaches_world() const { return reaches_world_; }

  private:
    std::shared_ptr<void> state_;
    bool reaches_world_ = true;
    void (*init_)(void*, World&, const InitContext&) = nullptr;
    R (*run_)(void*, World&) = nullptr;
    R (*run_found_)(void*, World&) = nullptr;
    bool (*find_)(void*, World&) = [](void*, World&) { return true; };
};

using ErasedSystem = Erased<void>;
using ErasedCondition = Erased<bool>;

}  // namespace framework
