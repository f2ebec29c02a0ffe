/*
 * Turns systems and sets, declared with ordering labels and conditions, into a flat list of steps
 * and runs it against a World. Declaring only records nodes, sets and edges and marks the schedule
 * DIRTY; initialize later resolves the labels, sorts the systems and lays out steps, gates and
 * checks. run_other walks those steps, and hands the rest of the run to run_observed once a run
 * observer is present. Cursors of event conditions live in the layout while it is in use and are
 * written back to their conditions before a rebuild. The flags in state_ and the stored
 * generations decide which path a run may take.
 */
#include "framework/schedule.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <functional>
#include <queue>

namespace framework {

namespace {
// "Enumeration::Value", the enumeration without its namespaces.
std::string set_name(const SetId& id) {
    std::string_view type = id.type_name;
    if (const auto colon = type.rfind("::"); colon != std::string_view::npos)
        type.remove_prefix(colon + 2);
    return fmt::format("{}::{}", type, id.name);
}
}  // namespace

// The running number keeps these sets distinct from one another, and the empty name is how
// set_name's callers recognise a set that has none to show.
SetId Schedule::new_anonymous_set() {
    return SetId{anonymous_set_type, anonymous_sets_++, {}, {}};
}

// Finds the set or appends it. Sets are not removed, so an index stays valid, but a reference from
// set_info should not be held across a call that may append another set.
std::uint32_t Schedule::set_index(SetId id) {
    for (std::uint32_t i = 0; i < sets_.size(); ++i)
        if (sets_[i].id == id) return i;
    sets_.push_back(SetInfo{id, {}, {}, {}, {}, false});
    return static_cast<std::uint32_t>(sets_.size() - 1);
}

Schedule::SetInfo& Schedule::set_info(SetId id) {
    return sets_[set_index(id)];
}

// Flattens a tree of configs into nodes_ and returns the indices of the nodes added below this
// level. The caller needs them to order siblings and to apply its own sets, labels and conditions
// to the whole subtree.
std::vector<std::uint32_t> Schedule::add(SystemConfigs&& c) {
    std::vector<std::uint32_t> added;
    if (c.items.leaf) {
        Node node{std::move(*c.items.leaf), {}, {}, {}, {}, false};
        for (auto& cond : c.conditions) node.conditions.push_back(make_condition(cond));
        added.push_back(static_cast<std::uint32_t>(nodes_.size()));
        nodes_.push_back(std::move(node));
    } else {
        std::vector<std::uint32_t> previous;
        for (auto& child : c.items.children) {
            auto ids = add(std::move(child));
            // Every node of the previous child precedes every node of this one: chaining a group
            // (a, b) with c gives the edges a-c and b-c.
            if (c.chained)
                for (auto a : previous)
                    for (auto b : ids) node_edges_.emplace_back(a, b);
            // An empty child is passed over, so in a chain of a, an empty group and b, the edge
            // a-b is still made.
            if (!ids.empty()) previous = ids;
            added.insert(added.end(), ids.begin(), ids.end());
        }
        // Conditions on a group go to a new set shared by its nodes. They are then evaluated once
        // per run with one outcome for the whole group, rather than once per system with results
        // that might differ.
        if (!c.conditions.empty()) {
            const SetId shared = new_anonymous_set();
            auto& info = set_info(shared);
            for (auto& cond : c.conditions) info.conditions.push_back(make_condition(cond));
            for (auto id : added) nodes_[id].sets.push_back(shared);
        }
    }
    // Runs at each level of the recursion, so a node gathers the sets and labels of all the groups
    // around it.
    for (auto id : added) {
        auto& n = nodes_[id];
        n.sets.insert(n.sets.end(), c.sets.begin(), c.sets.end());
        n.after.insert(n.after.end(), c.after_labels.begin(), c.after_labels.end());
        n.before.insert(n.before.end(), c.before_labels.begin(), c.before_labels.end());
    }
    return added;
}

void Schedule::add_systems(SystemConfigs configs) {
    add(std::move(configs));
    // The layout is not rebuilt here; the next initialize does it once, however many systems were
    // added. Resetting inline_generation_ withdraws the permission to run the old layout inline.
    state_ |= DIRTY;
    inline_generation_ = NOT_INLINE;
}

void Schedule::configure_sets(SetConfigs c) {
    const std::vector<SetId>& members = c.items.members;
    for (SetId m : members) {
        auto& info = set_info(m);
        info.parents.insert(info.parents.end(), c.sets.begin(), c.sets.end());
        info.after.insert(info.after.end(), c.after_labels.begin(), c.after_labels.end());
        info.before.insert(info.before.end(), c.before_labels.begin(), c.before_labels.end());
    }
    // Records neighbouring pairs only. The sets may still gain systems, so initialize turns the
    // pairs into edges between their members.
    if (c.chained)
        for (std::size_t i = 1; i < members.size(); ++i)
            set_edges_.emplace_back(members[i - 1], members[i]);
    // A single set carries the conditions itself. Several sets get a common anonymous parent, so
    // that one evaluation decides for all of them.
    if (!c.conditions.empty()) {
        if (members.size() == 1) {
            auto& info = set_info(members[0]);
            for (auto& cond : c.conditions) info.conditions.push_back(make_condition(cond));
        } else {
            const SetId shared = new_anonymous_set();
            auto& info = set_info(shared);
            for (auto& cond : c.conditions) info.conditions.push_back(make_condition(cond));
            for (SetId m : members) set_info(m).parents.push_back(shared);
        }
    }
    state_ |= DIRTY;
    inline_generation_ = NOT_INLINE;
}

void Schedule::initialize(World& world) {
    if (!(state_ & DIRTY)) return;
    // The cursors of event-pending conditions go back to their conditions before the layout
    // is rebuilt (nodes and sets are only ever appended, so the owners are where they were).
    for (const Check& c : checks_)
        if (c.events) owner_of(c).cursor = c.cursor;
    // An inlined condition advances its cursor in its step, so that is where the current value is
    // read back from. Without this a rebuild would make the condition judge events it has already
    // taken.
    for (const InlineOwner& o : inline_owners_)
        (o.of_set ? sets_[o.owner].conditions[o.index] : nodes_[o.owner].conditions[o.index])
            .cursor = steps_[o.step].cursor;
    inline_owners_.clear();
    const std::size_t n = nodes_.size();

    // Set membership, through parent sets.
    for (auto& node : nodes_)
        for (SetId s : node.sets) set_index(s);
    // Looping by index with the size read afresh is needed because set_index may append to sets_
    // here. Afterwards every set named by a node or a parent list has an index, so members can be
    // sized once.
    for (std::size_t i = 0; i < sets_.size(); ++i)
        for (std::size_t p = 0; p < sets_[i].parents.size(); ++p) set_index(sets_[i].parents[p]);
    std::vector<std::vector<std::uint32_t>> closure(n);  // per node: the sets it is in
    std::vector<std::vector<std::uint32_t>> members(sets_.size());
    for (std::uint32_t i = 0; i < n; ++i) {
        std::vector<std::uint32_t>& c = closure[i];
        for (SetId s : nodes_[i].sets) c.push_back(set_index(s));
        // c grows while it is walked, which follows parents of parents. The search before each
        // push also ends the walk when sets contain each other: with A in B and B in A, a node in
        // A gets just A and B.
        for (std::size_t k = 0; k < c.size(); ++k)
            for (SetId p : sets_[c[k]].parents) {
                const auto pi = set_index(p);
                if (std::find(c.begin(), c.end(), pi) == c.end()) c.push_back(pi);
            }
        // Sorting fixes the order in which a node's set conditions are evaluated, and removing
        // duplicates covers a node that was given the same set twice.
        std::sort(c.begin(), c.end());
        c.erase(std::unique(c.begin(), c.end()), c.end());
        for (auto s : c) members[s].push_back(i);
    }

    // A system label matches every node with that key, so a system added twice is ordered in both
    // places. A label that matches nothing yields no edges and no error.
    auto resolve = [&](const Label& l) -> std::vector<std::uint32_t> {
        if (l.system) {
            std::vector<std::uint32_t> out;
            for (std::uint32_t i = 0; i < n; ++i)
                if (nodes_[i].desc.key == l.system) out.push_back(i);
            return out;
        }
        for (std::uint32_t s = 0; s < sets_.size(); ++s)
            if (sets_[s].id == l.set) return members[s];
        return {};
    };

    std::vector<std::vector<std::uint32_t>> next(n);
    std::vector<std::uint32_t> indegree(n, 0);
    // Self-edges are dropped, since a set may be ordered against a label that covers its own
    // members. Repeated edges do no harm: each is counted in indegree and taken off again once.
    auto edge = [&](std::uint32_t a, std::uint32_t b) {
        if (a == b) return;
        next[a].push_back(b);
        ++indegree[b];
    };
    for (auto [a, b] : node_edges_) edge(a, b);
    for (std::uint32_t i = 0; i < n; ++i) {
        for (const Label& l : nodes_[i].after)
            for (auto a : resolve(l)) edge(a, i);
        for (const Label& l : nodes_[i].before)
            for (auto b : resolve(l)) edge(i, b);
    }
    for (std::uint32_t s = 0; s < sets_.size(); ++s) {
        for (const Label& l : sets_[s].after)
            for (auto a : resolve(l))
                for (auto m : members[s]) edge(a, m);
        for (const Label& l : sets_[s].before)
            for (auto b : resolve(l))
                for (auto m : members[s]) edge(m, b);
    }
    for (auto [first, second] : set_edges_)
        for (auto a : members[set_index(first)])
            for (auto b : members[set_index(second)]) edge(a, b);

    // Stable topological order: of the systems that may run next, the one added first.
    order_.clear();
    // A min-heap of node indices. With nodes 0, 1 and 2 and the edge 2-0, the queue starts with 1
    // and 2, and 0 joins after 2 has left, giving the order 1, 2, 0.
    std::priority_queue<std::uint32_t, std::vector<std::uint32_t>, std::greater<>> ready;
    for (std::uint32_t i = 0; i < n; ++i)
        if (indegree[i] == 0) ready.push(i);
    while (!ready.empty()) {
        const auto i = ready.top();
        ready.pop();
        order_.push_back(i);
        for (auto b : next[i])
            if (--indegree[b] == 0) ready.push(b);
    }
    // The nodes left out have predecessors that never became ready. The message may thus name
    // systems that merely come after a cycle as well as those in it.
    if (order_.size() != n) {
        std::string names;
        for (std::uint32_t i = 0; i < n; ++i)
            if (indegree[i] != 0) names += fmt::format(" {}", nodes_[i].desc.name);
        fatal(fmt::format("the schedule {} has an ordering cycle among:{}", name_, names));
    }

    closure_ = std::move(closure);
    for (auto& node : nodes_) {
        // A rebuild initialises only the nodes added since the last one, so systems that have
        // already run keep their state.
        if (node.initialized) continue;
        node.desc.system.init(world, InitContext{fixed_step_, node.desc.name});
        for (auto& c : node.conditions) {
            const std::string name = fmt::format("{} (its condition {})", node.desc.name, c.name);
            init_condition(world, c, InitContext{fixed_step_, name});
        }
        node.initialized = true;
    }
    for (auto& set : sets_) {
        if (set.initialized) continue;
        for (auto& c : set.conditions) {
            const std::string name =
                set.id.name.empty()
                    ? fmt::format("{} (a condition of a group)", c.name)
                    : fmt::format("{} (a condition of the set {})", c.name, set_name(set.id));
            init_condition(world, c, InitContext{fixed_step_, name});
        }
        set.initialized = true;
    }

    // The run's own layout, from conditions that are initialised (and know their kind). A set
    // with conditions has a slot; its conditions are evaluated at the first of its systems in
    // run order, and every system of the set reads the outcome there.
    std::vector<std::int32_t> slot_of(sets_.size(), -1);
    std::uint32_t slot_count = 0;
    for (std::uint32_t s = 0; s < sets_.size(); ++s)
        if (!sets_[s].conditions.empty()) slot_of[s] = static_cast<std::int32_t>(slot_count++);
    // Outcomes are kept per slot for the length of a run. The gate of the first system in a set
    // writes them, and the gates of later ones read them.
    slot_met_.assign(slot_count, 0);
    std::vector<bool> evaluated(slot_count, false);
    steps_.clear();
    gates_.clear();
    evaluations_.clear();
    checks_.clear();
    slots_.clear();
    // Returns true for a condition that calls code, as opposed to one that compares event counts.
    // Such code can queue commands or set an observer, so its gate must allow for both.
    auto add_check = [&](NamedCondition& c, bool of_set, std::uint32_t owner, std::uint32_t index) {
        checks_.push_back(Check{c.events, c.cursor, c.condition, of_set, owner, index});
        return c.events == nullptr;
    };
    // A slot read by one system alone needs no outcome kept for others.
    std::vector<std::uint32_t> readers(slot_count, 0);
    for (const std::uint32_t i : order_)
        for (const std::uint32_t s : closure_[i])
            if (slot_of[s] >= 0) ++readers[static_cast<std::uint32_t>(slot_of[s])];
    // Steps are built in run order, which is what makes the first system met here the one whose
    // gate evaluates a set's conditions.
    for (const std::uint32_t i : order_) {
        Node& node = nodes_[i];
        Step step{nullptr,
                  0,
                  node.desc.system.state(),
                  node.desc.system.entry(),
                  node.desc.system.found_entry(),
                  NO_GATE,
                  i,
                  node.desc.system.reaches_world()};
        Gate gate{};
        // A gate holds half-open ranges into evaluations_, slots_ and checks_. They stay
        // contiguous because one step's entries are appended before the next step begins.
        gate.runs_conditions = false;
        gate.first_evaluation = static_cast<std::uint32_t>(evaluations_.size());
        gate.first_slot = static_cast<std::uint32_t>(slots_.size());
        bool slots_shared = false;
        for (const std::uint32_t s : closure_[i]) {
            if (slot_of[s] < 0) continue;
            const auto slot = static_cast<std::uint32_t>(slot_of[s]);
            slots_.push_back(slot);
            slots_shared = slots_shared || evaluated[slot] || readers[slot] > 1;
            if (evaluated[slot]) continue;
            evaluated[slot] = true;
            const auto first = static_cast<std::uint32_t>(checks_.size());
            // add_check stands to the left of || because it must run for every condition; the
            // other way round, the first one that calls code would keep the rest out of checks_.
            for (std::uint32_t k = 0; k < sets_[s].conditions.size(); ++k)
                gate.runs_conditions =
                    add_check(sets_[s].conditions[k], true, s, k) || gate.runs_conditions;
            evaluations_.push_back(
                SlotEvaluation{slot, first, static_cast<std::uint32_t>(checks_.size())});
        }
        gate.end_evaluation = static_cast<std::uint32_t>(evaluations_.size());
        gate.end_slot = static_cast<std::uint32_t>(slots_.size());
        gate.first_check = static_cast<std::uint32_t>(checks_.size());
        for (std::uint32_t k = 0; k < node.conditions.size(); ++k)
            gate.runs_conditions =
                add_check(node.conditions[k], false, i, k) || gate.runs_conditions;
        gate.end_check = static_cast<std::uint32_t>(checks_.size());
        // Set checks are appended just before the node's own, so one range covers both. With one
        // set check at 4 and one own check at 5, first_check is 4, end_check is 6 and the count is
        // 2.
        const std::uint32_t first_check = gate.first_evaluation < gate.end_evaluation
                                              ? evaluations_[gate.first_evaluation].first_check
                                              : gate.first_check;
        const std::uint32_t check_count = gate.end_check - first_check;
        // A lone event condition needs no gate, whether it belongs to the system or to a set that
        // no other system reads.
        if (!slots_shared && check_count == 1 && checks_[first_check].events) {
            // The one condition that decides goes inline; its set's slot (if any) is read here
            // only, so nothing needs its outcome.
            const Check check = checks_[first_check];
            step.events = check.events;
            step.cursor = check.cursor;
            inline_owners_.push_back(InlineOwner{static_cast<std::uint32_t>(steps_.size()),
                                                 check.of_set, check.owner, check.index});
            checks_.resize(first_check);
            evaluations_.resize(gate.first_evaluation);
            slots_.resize(gate.first_slot);
        } else if (check_count > 0 || gate.first_slot < gate.end_slot) {
            step.gate = static_cast<std::uint32_t>(gates_.size());
            // Makes run_other look for queued commands and a new observer after this step even
            // when the system itself cannot cause either.
            step.reaches_world = step.reaches_world || gate.runs_conditions;
            gates_.push_back(gate);
        }
        steps_.push_back(step);
    }
    // A step without any condition has no events pointer and so counts as gated too. Without
    // GATED, run_other may dereference step->events unchecked.
    const bool gated = std::any_of(steps_.begin(), steps_.end(), [](const Step& s) {
        return s.events == nullptr || s.gate != NO_GATE;
    });
    const bool reaching =
        std::any_of(steps_.begin(), steps_.end(), [](const Step& s) { return s.reaches_world; });
    finders_.clear();
    for (const std::uint32_t i : order_)
        finders_.emplace_back(nodes_[i].desc.system.state(), nodes_[i].desc.system.finder());
    // The list of finders is new, so resources must be found again before an inline run is
    // allowed.
    found_generation_ = NOT_FOUND;
    inline_generation_ = NOT_INLINE;
    // The scan's end: its count never equals its cursor, and its events have always expired.
    static constexpr EventCounts never_equal{1, 1, 1};
    steps_.push_back(Step{&never_equal, 0, nullptr, nullptr, nullptr, NO_GATE, 0, false});
    // Drops DIRTY and the old GATED and REACHING flags, but keeps RUNNING in case the rebuild is
    // asked for during a run.
    state_ = static_cast<std::uint8_t>((state_ & RUNNING) | (gated ? GATED : 0) |
                                       (reaching ? REACHING : 0));
}

void Schedule::init_condition(World& world, NamedCondition& c, const InitContext& context) {
    // Sets c.events for an event condition, which is what initialize later tests to choose between
    // an inline cursor and a call.
    if (c.pending_events) {
        c.events = c.pending_events(world, context);
    } else {
        c.condition.init(world, context);
    }
}

// Evaluates the set conditions due at this step, then combines the slots with the system's own
// conditions. holds is called before the && throughout, so a failed condition does not keep later
// ones from being evaluated and advancing their state.
bool Schedule::opens(const Gate& gate, World& world) {
    for (std::uint32_t e = gate.first_evaluation; e < gate.end_evaluation; ++e) {
        const SlotEvaluation& evaluation = evaluations_[e];
        bool met = true;
        for (std::uint32_t k = evaluation.first_check; k < evaluation.end_check; ++k)
            met = holds(checks_[k], world) && met;
        slot_met_[evaluation.slot] = met;
    }
    bool run = true;
    for (std::uint32_t k = gate.first_slot; k < gate.end_slot; ++k)
        run = run && slot_met_[slots_[k]];
    for (std::uint32_t k = gate.first_check; k < gate.end_check; ++k)
        run = holds(checks_[k], world) && run;
    // If the system is skipped, nothing after it would apply what its conditions queued. If it
    // runs, those commands are applied together with its own once it returns.
    if (!run && gate.runs_conditions && world.has_queued_commands()) world.apply_commands();
    return run;
}

// Stops at the first system whose resources are missing and leaves found_generation_ as it was, so
// a later run tries again. The generation is stored only when all are found.
void Schedule::find_resources(World& world) {
    for (const auto& [system, find] : finders_)
        if (!find(system, world)) return;
    found_generation_ = world.resource_generation();
}

void Schedule::run_other(World& world) {
    if (state_ & DIRTY) initialize(world);
    // Both marks are needed, as an inline run is recorded in inline_generation_ and not by the
    // RUNNING flag. A nested run would share the cursors and slot outcomes of the run in progress.
    if ((state_ & RUNNING) || inline_generation_ == RUNNING_INLINE) run_from_inside();
    inline_generation_ = NOT_INLINE;
    // A schedule that may run inline runs so again once its systems' resources are found.
    if (!(state_ & (GATED | REACHING)) && world.resource_generation() != found_generation_)
        find_resources(world);
    state_ |= RUNNING;
    Step* step = steps_.data();
    Step* const end = steps_end();
    // Without a run observer nothing is reported, and only a system that reaches the world (or
    // a condition of its gate) can set one or queue commands: the others cost their condition
    // and their call. Once an observer is set the rest of the run reports.
    if (world.run_observer()) {
        run_observed(world, step, false);
    } else if (!(state_ & GATED)) {
        // Each step decided by its events alone, as in a pipeline of event stages.
        for (; step != end; ++step) {
            if (!take_pending(*step->events, step->cursor)) continue;
            step->run(step->system, world);
            if (!step->reaches_world) continue;
            if (world.has_queued_commands()) world.apply_commands();
            // observed_after also runs the remaining steps, so this loop must stop or they would
            // run twice.
            if (world.run_observer()) {
                observed_after(world, step);
                break;
            }
        }
    } else {
        for (; step != end; ++step) {
            if (step->events) {
                if (!take_pending(*step->events, step->cursor)) continue;
            } else if (step->gate != NO_GATE) {
                if (!opens(gates_[step->gate], world)) continue;
                // A condition has just installed an observer. The gate has already been opened,
                // and passing true keeps run_observed from evaluating its conditions a second
                // time.
                if (world.run_observer()) {
                    run_observed(world, step, true);
                    break;
                }
            }
            step->run(step->system, world);
            if (!step->reaches_world) continue;
            if (world.has_queued_commands()) world.apply_commands();
            if (world.run_observer()) {
                observed_after(world, step);
                break;
            }
        }
    }
    state_ &= static_cast<std::uint8_t>(~RUNNING);
    // The next run may be inline while nothing changes.
    if (!(state_ & (DIRTY | GATED | REACHING)) &&
        world.resource_generation() == found_generation_ && !world.run_observer())
        inline_generation_ = world.run_generation();
}

void Schedule::run_from_inside() const {
    fatal(fmt::format("the schedule {} was run from inside itself", name_));
}

// Takes over after a step that ran unreported and left an observer behind: that observer hears the
// step's end, though it did not hear its start, and then the steps that follow.
void Schedule::observed_after(World& world, Step* step) {
    if (const RunObserver* observer = world.run_observer(); observer && observer->system_ended)
        observer->system_ended(name_, nodes_[step->node].desc.name);
    run_observed(world, step + 1, false);
}

void Schedule::run_observed(World& world, Step* step, bool opened) {
    for (Step* const end = steps_end(); step != end; ++step) {
        // Applies to the first step alone; it is cleared at once so that later steps have their
        // conditions evaluated.
        if (opened) {
            opened = false;
        } else if (step->events) {
            if (!take_pending(*step->events, step->cursor)) continue;
        } else if (step->gate != NO_GATE && !opens(gates_[step->gate], world)) {
            continue;
        }
        // The observer is fetched anew before each callback, since conditions, systems and
        // commands may replace or remove it. If it is gone, the loop goes on running systems
        // without reporting them.
        if (const RunObserver* observer = world.run_observer();
            observer && observer->system_started)
            observer->system_started(name_, nodes_[step->node].desc.name);
        step->run(step->system, world);
        // Commands are applied before the end is reported, so the observer sees their effects as
        // part of this system. They are checked for after every step here, without consulting
        // reaches_world.
        if (world.has_queued_commands()) world.apply_commands();
        // The system may have replaced the observer.
        if (const RunObserver* observer = world.run_observer(); observer && observer->system_ended)
            observer->system_ended(name_, nodes_[step->node].desc.name);
    }
}

// Initialises first, because the run order exists only after the sort; on a DIRTY schedule this
// also initialises new systems against the world.
std::vector<std::string> Schedule::system_names(World& world) {
    initialize(world);
    std::vector<std::string> names;
    for (auto i : order_) names.push_back(nodes_[i].desc.name);
    return names;
}

// Lists systems in run order. Conditions from a system's sets come before its own, matching the
// order in which a gate evaluates them.
std::vector<Schedule::SystemView> Schedule::describe(World& world) {
    initialize(world);
    std::vector<SystemView> views;
    for (auto i : order_) {
        SystemView view{nodes_[i].desc.name, {}, {}};
        for (auto s : closure_[i]) {
            const SetInfo& set = sets_[s];
            // An anonymous set has no name to show, but its conditions are still listed because
            // they decide whether the system runs.
            if (!set.id.name.empty()) view.sets.push_back(set_name(set.id));
            for (const auto& c : set.conditions) view.conditions.push_back(c.name);
        }
        for (const auto& c : nodes_[i].conditions) view.conditions.push_back(c.name);
        views.push_back(std::move(view));
    }
    return views;
}

}  // namespace framework
