#pragma once
// Schedules: systems in a stable order computed once from sets, chains and before/after
// constraints (insertion order where nothing else decides), run with their conditions. A set's
// conditions are evaluated once per run of the schedule, when its first system is due. Queued
// commands are applied after every system, so ordered systems see each other's spawns.

#include <cstdint>
#include <string>
#include <vector>

#include "framework/label.hpp"
#include "framework/state.hpp"
#include "framework/system.hpp"
#include "framework/world.hpp"

namespace framework {

FRAMEWORK_ENUM(Stage, std::uint8_t, Startup, PostStartup, First, PreUpdate, StateTransition,
               FixedPreUpdate, FixedUpdate, FixedPostUpdate, Update, PostUpdate, Last)

struct ScheduleId {
    TypeId type = 0;
    std::int64_t value = 0;
    friend bool operator==(const ScheduleId&, const ScheduleId&) = default;
};

template <class T>
struct is_on_enter : std::false_type {};
template <class S>
struct is_on_enter<OnEnter<S>> : std::true_type {};

// A schedule's label: a stage, OnEnter{state value}, or an empty struct naming a schedule.
template <class L>
ScheduleId schedule_id(const L& label) {
    if constexpr (std::is_enum_v<L>) {
        return {type_id<L>(), static_cast<std::int64_t>(label)};
    } else if constexpr (is_on_enter<L>::value) {
        return {type_id<L>(), static_cast<std::int64_t>(label.value)};
    } else {
        return {type_id<L>(), 0};
    }
}

template <class L>
std::string schedule_name(const L& label) {
    if constexpr (LabelEnum<L>) {
        return std::string(name_of(label));
    } else if constexpr (is_on_enter<L>::value) {
        return "OnEnter(" + value_name(label.value) + ")";
    } else {
        std::string_view n = type_name<L>();
        const auto colon = n.rfind("::");
        return std::string(colon == std::string_view::npos ? n : n.substr(colon + 2));
    }
}

inline bool is_fixed_stage(const ScheduleId& id) {
    return id.type == type_id<Stage>() &&
           (id.value == static_cast<std::int64_t>(Stage::FixedPreUpdate) ||
            id.value == static_cast<std::int64_t>(Stage::FixedUpdate) ||
            id.value == static_cast<std::int64_t>(Stage::FixedPostUpdate));
}

class Schedule {
  public:
    Schedule(std::string name, bool fixed_step) : name_(std::move(name)), fixed_step_(fixed_step) {}

    const std::string& name() const { return name_; }
    void add_systems(SystemConfigs configs);
    void configure_sets(SetConfigs configs);
    // Orders the systems and initializes new ones; done before the first run after a change.
    void initialize(World& world);
    // Runs the systems in order. A schedule whose every step is decided by one pending event
    // alone and whose systems can neither queue commands nor reach the run observer (as in a
    // pipeline of event stages) runs here, inline, while no observer is set and while every
    // system's resources are where they were found (none of its systems can add or remove one,
    // so that holds for the whole run); any other run goes through run_other. The world's run
    // generation tells both at once: run_other notes it when the next run may be inline.
    void run(World& world) {
        const std::uint64_t generation = world.run_generation();
        if (generation == inline_generation_) [[likely]] {
            // A run from inside this one goes through run_other, which stops the program.
            inline_generation_ = RUNNING_INLINE;
            // A step with nothing unread costs a compare. A cursor only ever takes its store's
            // count, which only grows, so one that differs is behind it: the step runs unless
            // its unread events have expired. The entry after the last step never compares
            // equal and never runs, so it ends the scan and then the run.
            for (Step* step = steps_.data();; ++step) {
                while (step->events->sent == step->cursor) ++step;
                const std::uint64_t sent = step->events->sent;
                if (step->events->older_start < sent) [[likely]] {
                    step->cursor = sent;
                    step->run_found(step->system, world);
                } else {
                    if (!step->system) break;
                    step->cursor = sent;
                }
            }
            // The generation the run began with: should a system have changed the world's
            // resources through a way its parameters do not declare, the next run finds them
            // again.
            inline_generation_ = generation;
            return;
        }
        run_other(world);
    }
    // System names in run order (for diagnostics and tests).
    std::vector<std::string> system_names(World& world);

    // A system as it runs: its name, the sets it is in (with their parents) and the conditions
    // that decide whether it runs, its own and those of its sets.
    struct SystemView {
        std::string name;
        std::vector<std::string> sets;
        std::vector<std::string> conditions;
    };
    // The systems in run order.
    std::vector<SystemView> describe(World& world);

  private:
    struct NamedCondition {
        std::string name;
        ErasedCondition condition;
        const EventCounts* (*pending_events)(World&, const InitContext&) = nullptr;
        // An event-pending condition, once initialised: its store, and its cursor as it stood
        // when the run's layout was last rebuilt (the layout keeps the current one).
        const EventCounts* events = nullptr;
        std::uint64_t cursor = 0;
    };
    struct Node {
        SystemNodeDesc desc;
        std::vector<SetId> sets;
        std::vector<Label> after;
        std::vector<Label> before;
        std::vector<NamedCondition> conditions;
        bool initialized = false;
    };
    struct SetInfo {
        SetId id;
        std::vector<SetId> parents;
        std::vector<Label> after;
        std::vector<Label> before;
        std::vector<NamedCondition> conditions;
        bool initialized = false;
    };
    static NamedCondition make_condition(const Condition& c) {
        return {c.name, c.make(), c.pending_events};
    }
    static void init_condition(World& world, NamedCondition& c, const InitContext& context);

    std::vector<std::uint32_t> add(SystemConfigs&& configs);
    SetInfo& set_info(SetId id);
    std::uint32_t set_index(SetId id);
    SetId new_anonymous_set();

    std::string name_;
    bool fixed_step_;
    // What a run must look at before its steps, one bit each; 0 is the inline run's case.
    static constexpr std::uint8_t DIRTY = 1;     // systems or sets changed since initialize
    static constexpr std::uint8_t RUNNING = 2;   // a run is under way
    static constexpr std::uint8_t GATED = 4;     // a step has no one inline event condition
    static constexpr std::uint8_t REACHING = 8;  // a step may queue commands or set an observer
    std::uint8_t state_ = DIRTY;
    std::uint32_t anonymous_sets_ = 0;
    std::vector<Node> nodes_;
    std::vector<SetInfo> sets_;
    std::vector<std::pair<std::uint32_t, std::uint32_t>>
        node_edges_;  // chains: first runs before second
    std::vector<std::pair<SetId, SetId>> set_edges_;

    // Compiled form.
    std::vector<std::uint32_t> order_;
    std::vector<std::vector<std::uint32_t>> closure_;  // per node: the sets it is in

    // The run's layout, in run order. A condition as the run evaluates it: an event-pending one
    // compares its own cursor with its store's counts (it reads nothing else and writes nothing,
    // so it takes no change tick); any other runs as a system. `owner` finds the condition it
    // came from, which keeps its cursor across a rebuild of the layout.
    struct Check {
        const EventCounts* events;
        std::uint64_t cursor;
        ErasedCondition condition;
        bool of_set;                 // owner: sets_[owner] or nodes_[owner]
        std::uint32_t owner, index;  // its conditions[index]
    };
    // The conditions of a set (in slot `slot`), evaluated at the first of its systems in run order.
    struct SlotEvaluation {
        std::uint32_t slot;
        std::uint32_t first_check, end_check;
    };
    // What decides whether a step runs, unless one event-pending condition alone does: the
    // sets' conditions first due at it, the outcomes of all its sets (slots_[first_slot ..
    // end_slot)) and its own conditions. Only a condition that runs as a system may queue
    // commands, so a step skipped on event counts alone has none to apply.
    struct Gate {
        std::uint32_t first_evaluation, end_evaluation;
        std::uint32_t first_slot, end_slot;
        std::uint32_t first_check, end_check;
        bool runs_conditions;
    };
    static constexpr std::uint32_t NO_GATE = ~std::uint32_t{0};
    // A system as the run reads it, in one compact array: the one event-pending condition that
    // alone decides whether it runs (its own, or that of a set of which it is the only system
    // here), kept inline with its cursor; `gate` names anything else that decides; then its
    // state and entry point. `reaches_world`: the system, or a condition of its gate, may queue
    // commands or replace the run observer, so both are looked at after it runs.
    struct Step {
        const EventCounts* events;  // the inline condition's store, or null
        std::uint64_t cursor;
        void* system;
        void (*run)(void*, World&);
        void (*run_found)(void*, World&);  // once its resources are found (see finders_)
        std::uint32_t gate;                // in gates_, or NO_GATE
        std::uint32_t node;
        bool reaches_world;
    };
    // Where the condition of an inline step came from, for its cursor.
    struct InlineOwner {
        std::uint32_t step;
        bool of_set;
        std::uint32_t owner, index;
    };
    NamedCondition& owner_of(const Check& c) {
        return c.of_set ? sets_[c.owner].conditions[c.index] : nodes_[c.owner].conditions[c.index];
    }
    static bool holds(Check& c, World& world) {
        return c.events ? take_pending(*c.events, c.cursor) : c.condition.run(world);
    }
    // Evaluates the gate's conditions; false (with the conditions' commands applied) when the
    // step does not run.
    bool opens(const Gate& gate, World& world);
    // The rest of a run from `step` on while a run observer may be set, reporting each system
    // that runs; `opened`: the gate of `step` has been evaluated and opened.
    [[gnu::noinline]] void run_observed(World& world, Step* step, bool opened);
    // Reports the end of `step`, whose system (or its commands) set the observer, and goes on
    // with run_observed.
    [[gnu::noinline]] void observed_after(World& world, Step* step);
    [[noreturn, gnu::noinline, gnu::cold]] void run_from_inside() const;
    // A run other than the inline one: after a change, with an observer, with gates, or with
    // systems that reach the world.
    [[gnu::noinline]] void run_other(World& world);
    // The steps in run order, then one entry that ends the inline run's scan.
    std::vector<Step> steps_;
    Step* steps_end() { return steps_.data() + steps_.size() - 1; }
    // The world's resource generation at which every step's system last found its resources,
    // so that the inline run may take their found entries; none while systems were added and
    // not yet found.
    static constexpr std::uint64_t NOT_FOUND = ~std::uint64_t{0};
    std::uint64_t found_generation_ = NOT_FOUND;
    // The world's run generation at which the next run may be inline; none while the schedule
    // changed, runs, has gates or systems that reach the world, or its systems' resources are
    // not found (run_generation never reaches it).
    static constexpr std::uint64_t NOT_INLINE = ~std::uint64_t{0};
    static constexpr std::uint64_t RUNNING_INLINE = NOT_INLINE - 1;  // while an inline run is
    std::uint64_t inline_generation_ = NOT_INLINE;
    // Finds every step's resources at the world's current generation, when all exist.
    [[gnu::noinline]] void find_resources(World& world);
    std::vector<std::pair<void*, bool (*)(void*, World&)>> finders_;
    std::vector<Gate> gates_;
    std::vector<InlineOwner> inline_owners_;
    std::vector<SlotEvaluation> evaluations_;
    std::vector<Check> checks_;
    std::vector<std::uint32_t> slots_;
    std::vector<std::uint8_t> slot_met_;  // per slot: whether its set's conditions held this run
};

template <class Label>
void World::run_schedule(Label label) {
    run_schedule(schedule_id(label));
}

}  // namespace framework
