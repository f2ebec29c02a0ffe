/*
 * Combines run conditions into new ones by wrapping their factories: each call of the resulting
 * factory builds fresh inner conditions, so no two uses share event cursors. The wrappers pass
 * init on to what they hold.
 */
#include "framework/condition.hpp"

namespace framework {

// The result leaves pending_events null even when `c` has it, so a schedule evaluates it through
// `make`.
Condition not_(Condition c) {
    auto make = c.make;
    return Condition{[make]() {
                         struct Not {
                             ErasedCondition inner;
                             void init(World& w, const InitContext& ctx) { inner.init(w, ctx); }
                             bool run(World& w) { return !inner.run(w); }
                         };
                         return ErasedCondition::make(Not{make()});
                     },
                     "not(" + c.name + ")"};
}

Condition and_(Condition a, Condition b) {
    auto ma = a.make;
    auto mb = b.make;
    return Condition{[ma, mb]() {
                         struct And {
                             ErasedCondition first;
                             ErasedCondition second;
                             void init(World& w, const InitContext& ctx) {
                                 first.init(w, ctx);
                                 second.init(w, ctx);
                             }
                             // When `first` is false, an event condition in `second` does not run
                             // and so keeps its event unread.
                             bool run(World& w) { return first.run(w) && second.run(w); }
                         };
                         return ErasedCondition::make(And{ma(), mb()});
                     },
                     "and(" + a.name + ", " + b.name + ")"};
}

}  // namespace framework
