#pragma once
// Run conditions: systems that return bool and decide whether a system or a set runs. A
// Condition is a factory, so every use gets its own instance (and its own event cursors).

#include <functional>
#include <string>
#include <type_traits>
#include <utility>

#include "framework/function_system.hpp"
#include "framework/label.hpp"
#include "framework/state.hpp"
#include "framework/type_id.hpp"

namespace framework {

struct Condition {
    std::function<ErasedCondition()> make;
    std::string name;
    // Set for event_pending<T>(): finds T's store (stopping the program, as an event reader
    // does, when nobody registered it). A schedule then evaluates the condition as a compare of
    // a cursor of its own with the store's counts; `make` serves every other use.
    const EventCounts* (*pending_events)(World&, const InitContext&) = nullptr;
};

template <class F>
Condition condition(std::string name, F f) {
    static_assert(std::is_same_v<typename fn_traits<F>::ret, bool>, "a run condition returns bool");
    return Condition{[f]() { return ErasedCondition::make(FunctionSystem<F>{f}); },
                     std::move(name)};
}

// A value's name in condition and schedule names: as declared for a label enumeration, else its
// number.
template <class S>
std::string value_name(S value) {
    if constexpr (LabelEnum<S>) {
        return std::string(name_of(value));
    } else {
        return std::to_string(static_cast<long long>(value));
    }
}

// A pending event of type T (read with the condition's own cursor, so it consumes what it sees).
template <class T>
Condition event_pending() {
    Condition c =
        condition("event_pending<" + std::string(type_name<T>()) + ">", [](EventReader<T> r) {
            const bool pending = !r.is_empty();
            r.clear();
            return pending;
        });
    c.pending_events = [](World& w, const InitContext& context) -> const EventCounts* {
        typename Param<EventReader<T>>::St reader;
        Param<EventReader<T>>::init(w, reader, context);
        return reader.events;
    };
    return c;
}

template <class S>
Condition in_state(S value) {
    return condition("in_state(" + value_name(value) + ")",
                     [value](OptionalRes<CurrentState<S>> s) { return s && s->value == value; });
}

Condition not_(Condition c);
// Both hold; the second is not evaluated when the first fails.
Condition and_(Condition a, Condition b);

}  // namespace framework
