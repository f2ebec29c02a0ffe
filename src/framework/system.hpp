#pragma once
// Systems are plain functions whose parameters the framework supplies by type:
//   World&                exclusive access (may run schedules)
//   Res<T>, ResMut<T>     a resource (internal failure when missing); OptionalRes<T>: maybe none
//   Commands              deferred spawns, despawns, inserts and closures
//   EventReader<T>        the events this system has not read yet; EventWriter<T> sends
//   Query<...>            components of matching entities (see query.hpp)
//   Local<T>              a value of this system's own, kept between its runs
//   State<S>, NextState<S> a state's current value; a request for the next one
//   In<T>                 first parameter of the second system of a pipe: the first one's result
// Run conditions are systems that return bool.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "framework/label.hpp"
#include "framework/query.hpp"
#include "framework/state.hpp"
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

class Commands {
public:
    explicit Commands(World* world) : world_(world) {}

    // The entity exists at once (so it can be recorded); its components arrive when the queue is applied.
    template <class... C>
    Entity spawn(C... components) {
        const Entity e = world_->spawn_empty();
        if constexpr (sizeof...(C) > 0) {
            world_->queue([e, ... cs = std::move(components)](World& w) mutable { (w.insert(e, std::move(cs)), ...); });
        }
        return e;
    }
    // One entity per value, each appended to `out` at once; the values arrive together when the
    // queue is applied, in one command that looks the component's store up once.
    template <class C>
    void spawn_batch(std::vector<C> values, std::vector<Entity>& out) {
        const std::size_t first = out.size();
        out.reserve(first + values.size());
        for (std::size_t i = 0; i < values.size(); ++i) out.push_back(world_->spawn_empty());
        std::vector<Entity> spawned(out.begin() + static_cast<std::ptrdiff_t>(first), out.end());
        insert_batch(std::move(spawned), std::move(values));
    }
    // Gives entities[i] the component values[i] when the queue is applied (see World::insert_batch).
    template <class C>
    void insert_batch(std::vector<Entity> entities, std::vector<C> values) {
        if (values.empty()) return;
        world_->queue([es = std::move(entities), vs = std::move(values)](World& w) mutable {
            w.insert_batch<C>(es, std::move(vs));
        });
    }
    // Despawning an entity that no longer exists is an internal failure.
    void despawn(Entity e);
    // Despawns all of them in one command (see World::despawn_batch).
    void despawn_batch(std::vector<Entity> entities) {
        if (entities.empty()) return;
        world_->queue([es = std::move(entities)](World& w) { w.despawn_batch(es); });
    }
    template <class C>
    void insert(Entity e, C component) {
        world_->queue([e, c = std::move(component)](World& w) mutable { w.insert(e, std::move(c)); });
    }
    template <class T>
    void insert_resource(T value) {
        world_->queue([v = std::move(value)](World& w) mutable { w.insert_resource(std::move(v)); });
    }
    template <class T>
    void init_resource() {
        world_->queue([](World& w) { w.init_resource<T>(); });
    }
    // Creates the resource from the world unless it exists; an error text goes to the world's
    // command-error handler (the program's error report).
    template <class T, class F>
    void init_resource_with(F make) {
        world_->queue([make = std::move(make)](World& w) mutable {
            if (w.contains_resource<T>()) return;
            Result<T> made = make(w);
            if (made) {
                w.insert_resource(std::move(*made));
            } else {
                w.report_command_error(std::move(made.error()));
            }
        });
    }
    void add(Command command) { world_->queue(std::move(command)); }

private:
    World* world_;
};

struct SystemMeta {
    Tick last_run = 0;
    Tick this_run = 0;
};

struct InitContext {
    bool fixed_step = false;  // the system runs in a fixed-step stage
};

// --- parameter resolution

template <class P>
struct Param;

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
template <class T>
struct Param<Res<T>> {
    struct St {};
    static void init(World&, St&, const InitContext&) {}
    static Res<T> get(World& w, St&, SystemMeta&) { return Res<T>(&w.resource<T>()); }
};
template <class T>
struct Param<ResMut<T>> {
    struct St {};
    static void init(World&, St&, const InitContext&) {}
    static ResMut<T> get(World& w, St&, SystemMeta&) { return ResMut<T>(&w.resource<T>()); }
};
template <class T>
struct Param<OptionalRes<T>> {
    struct St {};
    static void init(World&, St&, const InitContext&) {}
    static OptionalRes<T> get(World& w, St&, SystemMeta&) { return OptionalRes<T>(w.try_resource<T>()); }
};
template <class T>
struct Param<Local<T>> {
    using St = T;
    static void init(World&, St&, const InitContext&) {}
    static Local<T> get(World&, St& s, SystemMeta&) { return Local<T>(&s); }
};
template <class T>
struct Param<EventReader<T>> {
    using St = std::uint64_t;
    static void init(World& w, St&, const InitContext& c) {
        if (auto* e = w.try_events<T>(); e && c.fixed_step) e->read_in_fixed_step = true;
    }
    static EventReader<T> get(World& w, St& s, SystemMeta&) { return EventReader<T>(&w.events<T>(), &s); }
};
template <class T>
struct Param<EventWriter<T>> {
    struct St {};
    static void init(World&, St&, const InitContext&) {}
    static EventWriter<T> get(World& w, St&, SystemMeta&) { return EventWriter<T>(&w.events<T>()); }
};
template <class... Ts>
struct Param<Query<Ts...>> {
    struct St {};
    static void init(World&, St&, const InitContext&) {}
    static Query<Ts...> get(World& w, St&, SystemMeta& m) { return Query<Ts...>(&w, m.last_run, m.this_run); }
};
// Supplied by the pipe, not resolved from the world.
template <class T>
struct Param<In<T>> {
    struct St {};
};
template <class S>
struct Param<State<S>> {
    struct St {};
    static void init(World&, St&, const InitContext&) {}
    static State<S> get(World& w, St&, SystemMeta&) { return State<S>(&w.resource<CurrentState<S>>()); }
};
template <class S>
struct Param<NextState<S>> {
    struct St {};
    static void init(World&, St&, const InitContext&) {}
    static NextState<S> get(World& w, St&, SystemMeta&) { return NextState<S>(&w.resource<PendingState<S>>()); }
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
    static constexpr bool piped_input = sizeof...(Ps) > 0 && is_in<std::tuple_element_t<0, std::tuple<Ps..., void>>>::value;

    F f;
    std::tuple<typename Param<Ps>::St...> states{};
    SystemMeta meta{};

    void init(World& w, const InitContext& c) {
        if constexpr (piped_input) {
            init_from<1>(w, c, std::index_sequence_for<Ps...>{});
        } else {
            init_from<0>(w, c, std::index_sequence_for<Ps...>{});
        }
    }

    Ret run(World& w) {
        static_assert(!piped_input, "a system with an In<T> parameter runs only as the second half of a pipe");
        begin(w);
        return finish(call(w, std::index_sequence_for<Ps...>{}));
    }

    template <class T>
    Ret run_with(World& w, T&& input) {
        begin(w);
        return finish(call_with(w, std::forward<T>(input), std::make_index_sequence<sizeof...(Ps) - 1>{}));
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
    void begin(World& w) { meta.this_run = w.increment_change_tick(); }
    template <class R>
    R finish(R&& r) {
        meta.last_run = meta.this_run;
        return std::forward<R>(r);
    }
    template <std::size_t... I>
    auto call(World& w, std::index_sequence<I...>) {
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
    Ret finish(std::monostate) { meta.last_run = meta.this_run; }
};

// A type-erased system (R = void) or run condition (R = bool).
template <class R>
class Erased {
public:
    Erased() = default;
    template <class S>
    static Erased make(S system) {
        Erased e;
        e.state_ = std::shared_ptr<void>(new S(std::move(system)), [](void* p) { delete static_cast<S*>(p); });
        e.init_ = [](void* p, World& w, const InitContext& c) { static_cast<S*>(p)->init(w, c); };
        e.run_ = [](void* p, World& w) -> R {
            if constexpr (std::is_void_v<R>) {
                static_cast<S*>(p)->run(w);
            } else {
                return static_cast<S*>(p)->run(w);
            }
        };
        return e;
    }
    void init(World& w, const InitContext& c) { init_(state_.get(), w, c); }
    R run(World& w) { return run_(state_.get(), w); }
    explicit operator bool() const { return state_ != nullptr; }

private:
    std::shared_ptr<void> state_;
    void (*init_)(void*, World&, const InitContext&) = nullptr;
    R (*run_)(void*, World&) = nullptr;
};

using ErasedSystem = Erased<void>;
using ErasedCondition = Erased<bool>;

// --- labels for ordering: a system (by its function) or a system set (an enumeration value)

struct SetId {
    TypeId type = 0;
    std::uint32_t value = 0;
    friend bool operator==(SetId, SetId) = default;
};
inline constexpr TypeId anonymous_set_type = 0xFFFFFFFFu;

template <LabelEnum E>
SetId set_id(E value) {
    return SetId{type_id<E>(), static_cast<std::uint32_t>(value)};
}

struct Label {
    const void* system = nullptr;  // a system's function, when not a set
    SetId set{};

    template <LabelEnum E>
    Label(E value) : set(set_id(value)) {}
    template <class R, class... A>
    Label(R (*f)(A...)) : system(reinterpret_cast<const void*>(f)) {}
    explicit Label(SetId s) : set(s) {}
};

// A run condition: a factory, so every use gets its own instance (and its own event cursors).
struct Condition {
    std::function<ErasedCondition()> make;
    std::string name;
};

template <class F>
Condition condition(std::string name, F f) {
    static_assert(std::is_same_v<typename fn_traits<F>::ret, bool>, "a run condition returns bool");
    return Condition{[f]() { return ErasedCondition::make(FunctionSystem<F>{f}); }, std::move(name)};
}

// A pending event of type T (read with the condition's own cursor, so it consumes what it sees).
template <class T>
Condition event_pending() {
    return condition(fmt::format("event_pending<{}>", type_name<T>()),
                     [](EventReader<T> r) { return !r.read().empty(); });
}
template <class S>
Condition in_state(S value) {
    return condition(fmt::format("in_state({})", value), [value](OptionalRes<CurrentState<S>> s) {
        return s && s->value == value;
    });
}
Condition not_(Condition c);
// Both hold; the second is not evaluated when the first fails.
Condition and_(Condition a, Condition b);

// --- system configuration

struct SystemNodeDesc {
    std::string name;
    const void* key = nullptr;
    ErasedSystem system;
};

// One system or a group of them, with the sets, ordering and conditions to apply.
struct SystemConfigs {
    std::optional<SystemNodeDesc> leaf;
    std::vector<SystemConfigs> children;
    bool chained = false;
    std::vector<SetId> sets;
    std::vector<Label> after_labels;
    std::vector<Label> before_labels;
    std::vector<Condition> conditions;

    template <LabelEnum E>
    SystemConfigs in_set(E set) && {
        sets.push_back(set_id(set));
        return std::move(*this);
    }
    SystemConfigs after(Label l) && {
        after_labels.push_back(l);
        return std::move(*this);
    }
    SystemConfigs before(Label l) && {
        before_labels.push_back(l);
        return std::move(*this);
    }
    // On a group, one condition shared by all members (evaluated once per schedule run).
    SystemConfigs run_if(Condition c) && {
        conditions.push_back(std::move(c));
        return std::move(*this);
    }
    SystemConfigs chain() && {
        chained = true;
        return std::move(*this);
    }
};

template <class F>
const void* function_key(F f) {
    if constexpr (std::is_pointer_v<F> && std::is_function_v<std::remove_pointer_t<F>>) {
        return reinterpret_cast<const void*>(f);
    } else {
        return nullptr;
    }
}

// The result of `first` handed to `second` (which takes it as In<T>).
template <class A, class B>
struct PipeSystem {
    FunctionSystem<A> first;
    FunctionSystem<B> second;
    void init(World& w, const InitContext& c) {
        first.init(w, c);
        second.init(w, c);
    }
    void run(World& w) { second.run_with(w, first.run(w)); }
};

// A named function before it is added; converts to SystemConfigs.
template <class F>
struct TypedSystem {
    std::string name;
    F f;

    SystemConfigs erase() && {
        static_assert(std::is_void_v<typename fn_traits<F>::ret>,
                      "a system with a result is added piped into the system that takes it");
        SystemConfigs c;
        c.leaf = SystemNodeDesc{std::move(name), function_key(f), ErasedSystem::make(FunctionSystem<F>{f})};
        return c;
    }
    operator SystemConfigs() && { return std::move(*this).erase(); }
    template <LabelEnum E>
    SystemConfigs in_set(E set) && {
        return std::move(*this).erase().in_set(set);
    }
    SystemConfigs after(Label l) && { return std::move(*this).erase().after(l); }
    SystemConfigs before(Label l) && { return std::move(*this).erase().before(l); }
    SystemConfigs run_if(Condition c) && { return std::move(*this).erase().run_if(std::move(c)); }
};

// A function or functor under a name of the caller's choice.
template <class F>
TypedSystem<F> system(std::string name, F f) {
    return TypedSystem<F>{std::move(name), f};
}

// A function, named after its qualified name: system<&clear_vertexes>().
template <auto F>
TypedSystem<decltype(F)> system() {
    static_assert(
        std::is_pointer_v<decltype(F)> && std::is_function_v<std::remove_pointer_t<decltype(F)>>,
        "system<&f>() takes the address of a function; name a lambda or functor with system(name, "
        "f)");
    return TypedSystem<decltype(F)>{function_name<F>(), F};
}

// Old spelling of system<&fn>(), kept while call sites move over.
#define SYSTEM(fn) ::framework::system<&fn>()

// One system for ordering, sets and conditions, named and keyed after `first`.
template <class A, class B>
SystemConfigs pipe(TypedSystem<A> first, TypedSystem<B> second) {
    SystemConfigs c;
    c.leaf = SystemNodeDesc{std::move(first.name), function_key(first.f),
                            ErasedSystem::make(PipeSystem<A, B>{{first.f}, {second.f}})};
    return c;
}

namespace detail {
inline void append(std::vector<SystemConfigs>&) {}
template <class... Rest>
void append(std::vector<SystemConfigs>& out, SystemConfigs first, Rest&&... rest) {
    out.push_back(std::move(first));
    append(out, std::forward<Rest>(rest)...);
}
}  // namespace detail

// Members run in the order given.
template <class... C>
SystemConfigs chain(C&&... members) {
    SystemConfigs c;
    detail::append(c.children, std::forward<C>(members)...);
    c.chained = true;
    return c;
}
// Members in no order of their own.
template <class... C>
SystemConfigs group(C&&... members) {
    SystemConfigs c;
    detail::append(c.children, std::forward<C>(members)...);
    return c;
}

// --- set configuration

struct SetConfigs {
    std::vector<SetId> members;
    bool chained = false;
    std::vector<SetId> parents;
    std::vector<Label> after_labels;
    std::vector<Label> before_labels;
    std::vector<Condition> conditions;

    template <LabelEnum E>
    SetConfigs in_set(E set) && {
        parents.push_back(set_id(set));
        return std::move(*this);
    }
    SetConfigs after(Label l) && {
        after_labels.push_back(l);
        return std::move(*this);
    }
    SetConfigs before(Label l) && {
        before_labels.push_back(l);
        return std::move(*this);
    }
    // On several sets, one condition shared by all of them.
    SetConfigs run_if(Condition c) && {
        conditions.push_back(std::move(c));
        return std::move(*this);
    }
    SetConfigs chain() && {
        chained = true;
        return std::move(*this);
    }
};

template <LabelEnum... E>
SetConfigs sets(E... members) {
    SetConfigs c;
    (c.members.push_back(set_id(members)), ...);
    return c;
}

}  // namespace framework
