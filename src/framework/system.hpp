#pragma once
// Adding systems: a function named after itself (system<&f>()), or a functor with a name of the
// caller's choice, configured with sets, ordering and run conditions; groups and chains of
// them; pipes; and the configuration of sets. The parameters a system may take are listed in
// function_system.hpp.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "framework/condition.hpp"
#include "framework/function_system.hpp"
#include "framework/label.hpp"
#include "framework/type_id.hpp"

namespace framework {

// --- labels for ordering: a system (by its function) or a system set (an enumeration value)

struct SetId {
    TypeId type = 0;
    std::uint32_t value = 0;
    std::string_view name;       // the value's name as declared; empty for a set made for a group
    std::string_view type_name;  // the enumeration's qualified name
    friend bool operator==(const SetId& a, const SetId& b) {
        return a.type == b.type && a.value == b.value;
    }
};
inline constexpr TypeId anonymous_set_type = 0xFFFFFFFFu;

template <LabelEnum E>
SetId set_id(E value) {
    return SetId{type_id<E>(), static_cast<std::uint32_t>(value), name_of(value), type_name<E>()};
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

// --- configuration, shared by systems and sets

struct SystemNodeDesc {
    std::string name;
    const void* key = nullptr;
    ErasedSystem system;
};

// What is configured: one system, typed until it is added (so that it can be piped).
template <class F>
struct TypedLeaf {
    std::string name;
    F f;
};
template <class T>
struct is_typed_leaf : std::false_type {};
template <class F>
struct is_typed_leaf<TypedLeaf<F>> : std::true_type {};
// Systems: one (the leaf) or a group of them.
struct SystemNodes;
// Sets.
struct SetMembers {
    std::vector<SetId> members;
};

// `Items` with the sets to join (for sets: the parent sets), ordering, conditions and whether
// the members run in the order given.
template <class Items>
struct Configs {
    Items items;
    std::vector<SetId> sets;
    std::vector<Label> after_labels;
    std::vector<Label> before_labels;
    // On a group or on several sets, one condition shared by all of them (evaluated once per
    // schedule run).
    std::vector<Condition> conditions;
    bool chained = false;

    template <LabelEnum E>
    Configs in_set(E set) && {
        sets.push_back(set_id(set));
        return std::move(*this);
    }
    Configs after(Label l) && {
        after_labels.push_back(l);
        return std::move(*this);
    }
    Configs before(Label l) && {
        before_labels.push_back(l);
        return std::move(*this);
    }
    Configs run_if(Condition c) && {
        conditions.push_back(std::move(c));
        return std::move(*this);
    }
    Configs chain() && {
        chained = true;
        return std::move(*this);
    }

    // A typed system becomes an erased one when it is added or grouped.
    template <class To>
    Configs<To> with_items(To to) && {
        return Configs<To>{std::move(to),           std::move(sets),
                           std::move(after_labels), std::move(before_labels),
                           std::move(conditions),   chained};
    }
    template <class To>
    requires(std::is_same_v<To, Configs<SystemNodes>>&& is_typed_leaf<Items>::value)
    operator To() && {
        return erase(std::move(*this));
    }
};

struct SystemNodes {
    std::optional<SystemNodeDesc> leaf;
    std::vector<Configs<SystemNodes>> children;
};

using SystemConfigs = Configs<SystemNodes>;
using SetConfigs = Configs<SetMembers>;
template <class F>
using TypedSystem = Configs<TypedLeaf<F>>;

template <class T>
struct is_static_function : std::false_type {};
template <auto F>
struct is_static_function<StaticFunction<F>> : std::true_type {};

template <class F>
const void* function_key(F f) {
    if constexpr (is_static_function<F>::value) {
        return reinterpret_cast<const void*>(F::function);
    } else if constexpr (std::is_pointer_v<F> && std::is_function_v<std::remove_pointer_t<F>>) {
        return reinterpret_cast<const void*>(f);
    } else {
        return nullptr;
    }
}

template <class F>
SystemConfigs erase(TypedSystem<F> typed) {
    static_assert(std::is_void_v<typename fn_traits<F>::ret>,
                  "a system with a result is added piped into the system that takes it");
    SystemNodes nodes;
    nodes.leaf = SystemNodeDesc{std::move(typed.items.name), function_key(typed.items.f),
                                ErasedSystem::make(FunctionSystem<F>{typed.items.f})};
    return std::move(typed).with_items(std::move(nodes));
}

// --- making systems

// A function or functor under a name of the caller's choice.
template <class F>
TypedSystem<F> system(std::string name, F f) {
    return TypedSystem<F>{TypedLeaf<F>{std::move(name), f}, {}, {}, {}, {}, false};
}

// A function, named after its qualified name: system<&clear_vertexes>().
template <auto F>
TypedSystem<StaticFunction<F>> system() {
    static_assert(
        std::is_pointer_v<decltype(F)> && std::is_function_v<std::remove_pointer_t<decltype(F)>>,
        "system<&f>() takes the address of a function; name a lambda or functor with "
        "system(name, f)");
    return TypedSystem<StaticFunction<F>>{
        TypedLeaf<StaticFunction<F>>{function_name<F>(), {}}, {}, {}, {}, {}, false};
}

// The result of `first` handed to `second` (which takes it as In<T>).
template <class A, class B>
struct PipeSystem {
    static constexpr bool reaches_world =
        FunctionSystem<A>::reaches_world || FunctionSystem<B>::reaches_world;
    FunctionSystem<A> first;
    FunctionSystem<B> second;
    void init(World& w, const InitContext& c) {
        first.init(w, c);
        second.init(w, c);
    }
    void run(World& w) { second.run_with(w, first.run(w)); }
};

// One system for ordering, sets and conditions, named and keyed after `first` and configured as
// both were.
template <class A, class B>
SystemConfigs pipe(TypedSystem<A> first, TypedSystem<B> second) {
    SystemNodes nodes;
    nodes.leaf =
        SystemNodeDesc{std::move(first.items.name), function_key(first.items.f),
                       ErasedSystem::make(PipeSystem<A, B>{{first.items.f}, {second.items.f}})};
    SystemConfigs c = std::move(first).with_items(std::move(nodes));
    auto append = [](auto& to, auto& from) { to.insert(to.end(), from.begin(), from.end()); };
    append(c.sets, second.sets);
    append(c.after_labels, second.after_labels);
    append(c.before_labels, second.before_labels);
    for (auto& condition : second.conditions) c.conditions.push_back(std::move(condition));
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

// Members in no order of their own.
template <class... C>
SystemConfigs group(C&&... members) {
    SystemConfigs c;
    detail::append(c.items.children, std::forward<C>(members)...);
    return c;
}
// Members run in the order given.
template <class... C>
SystemConfigs chain(C&&... members) {
    return group(std::forward<C>(members)...).chain();
}

// Sets to configure together.
template <LabelEnum... E>
SetConfigs sets(E... members) {
    SetConfigs c;
    (c.items.members.push_back(set_id(members)), ...);
    return c;
}

}  // namespace framework
