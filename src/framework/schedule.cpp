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

SetId Schedule::new_anonymous_set() {
    return SetId{anonymous_set_type, anonymous_sets_++, {}, {}};
}

std::uint32_t Schedule::set_index(SetId id) {
    for (std::uint32_t i = 0; i < sets_.size(); ++i)
        if (sets_[i].id == id) return i;
    sets_.push_back(SetInfo{id, {}, {}, {}, {}, false});
    return static_cast<std::uint32_t>(sets_.size() - 1);
}

Schedule::SetInfo& Schedule::set_info(SetId id) {
    return sets_[set_index(id)];
}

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
            if (c.chained)
                for (auto a : previous)
                    for (auto b : ids) node_edges_.emplace_back(a, b);
            if (!ids.empty()) previous = ids;
            added.insert(added.end(), ids.begin(), ids.end());
        }
        if (!c.conditions.empty()) {
            const SetId shared = new_anonymous_set();
            auto& info = set_info(shared);
            for (auto& cond : c.conditions) info.conditions.push_back(make_condition(cond));
            for (auto id : added) nodes_[id].sets.push_back(shared);
        }
    }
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
    dirty_ = true;
}

void Schedule::configure_sets(SetConfigs c) {
    const std::vector<SetId>& members = c.items.members;
    for (SetId m : members) {
        auto& info = set_info(m);
        info.parents.insert(info.parents.end(), c.sets.begin(), c.sets.end());
        info.after.insert(info.after.end(), c.after_labels.begin(), c.after_labels.end());
        info.before.insert(info.before.end(), c.before_labels.begin(), c.before_labels.end());
    }
    if (c.chained)
        for (std::size_t i = 1; i < members.size(); ++i)
            set_edges_.emplace_back(members[i - 1], members[i]);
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
    dirty_ = true;
}

void Schedule::initialize(World& world) {
    if (!dirty_) return;
    const std::size_t n = nodes_.size();

    // Set membership, through parent sets.
    for (auto& node : nodes_)
        for (SetId s : node.sets) set_index(s);
    for (std::size_t i = 0; i < sets_.size(); ++i)
        for (std::size_t p = 0; p < sets_[i].parents.size(); ++p) set_index(sets_[i].parents[p]);
    std::vector<std::vector<std::uint32_t>> closure(n);  // per node: the sets it is in
    std::vector<std::vector<std::uint32_t>> members(sets_.size());
    for (std::uint32_t i = 0; i < n; ++i) {
        std::vector<std::uint32_t>& c = closure[i];
        for (SetId s : nodes_[i].sets) c.push_back(set_index(s));
        for (std::size_t k = 0; k < c.size(); ++k)
            for (SetId p : sets_[c[k]].parents) {
                const auto pi = set_index(p);
                if (std::find(c.begin(), c.end(), pi) == c.end()) c.push_back(pi);
            }
        std::sort(c.begin(), c.end());
        c.erase(std::unique(c.begin(), c.end()), c.end());
        for (auto s : c) members[s].push_back(i);
    }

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
    if (order_.size() != n) {
        std::string names;
        for (std::uint32_t i = 0; i < n; ++i)
            if (indegree[i] != 0) names += fmt::format(" {}", nodes_[i].desc.name);
        fatal(fmt::format("the schedule {} has an ordering cycle among:{}", name_, names));
    }

    // Condition slots: one per set that has conditions.
    std::vector<std::int32_t> slot_of(sets_.size(), -1);
    slot_sets_.clear();
    for (std::uint32_t s = 0; s < sets_.size(); ++s)
        if (!sets_[s].conditions.empty()) {
            slot_of[s] = static_cast<std::int32_t>(slot_sets_.size());
            slot_sets_.push_back(s);
        }
    slot_state_.assign(slot_sets_.size(), -1);
    slot_offsets_.assign(n + 1, 0);
    slots_.clear();
    for (std::uint32_t i = 0; i < n; ++i) {
        slot_offsets_[i] = static_cast<std::uint32_t>(slots_.size());
        for (auto s : closure[i])
            if (slot_of[s] >= 0) slots_.push_back(static_cast<std::uint32_t>(slot_of[s]));
    }
    slot_offsets_[n] = static_cast<std::uint32_t>(slots_.size());

    steps_.clear();
    step_conditions_.clear();
    for (const std::uint32_t i : order_) {
        Node& node = nodes_[i];
        const auto first_condition = static_cast<std::uint32_t>(step_conditions_.size());
        for (auto& c : node.conditions) step_conditions_.push_back(c.condition);
        steps_.push_back(Step{node.desc.system, i, slot_offsets_[i], slot_offsets_[i + 1],
                              first_condition,
                              static_cast<std::uint32_t>(step_conditions_.size())});
    }

    closure_ = std::move(closure);
    for (auto& node : nodes_) {
        if (node.initialized) continue;
        node.desc.system.init(world, InitContext{fixed_step_, node.desc.name});
        for (auto& c : node.conditions) {
            const std::string name = fmt::format("{} (its condition {})", node.desc.name, c.name);
            c.condition.init(world, InitContext{fixed_step_, name});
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
            c.condition.init(world, InitContext{fixed_step_, name});
        }
        set.initialized = true;
    }
    dirty_ = false;
}

void Schedule::run(World& world) {
    if (dirty_) initialize(world);
    if (running_) fatal(fmt::format("the schedule {} was run from inside itself", name_));
    running_ = true;
    std::fill(slot_state_.begin(), slot_state_.end(), static_cast<std::int8_t>(-1));
    for (Step& step : steps_) {
        bool run = true;
        for (std::uint32_t k = step.first_slot; k < step.end_slot; ++k) {
            const auto slot = slots_[k];
            if (slot_state_[slot] < 0) {
                bool met = true;
                for (auto& c : sets_[slot_sets_[slot]].conditions)
                    met = c.condition.run(world) && met;
                slot_state_[slot] = met ? 1 : 0;
            }
            run = run && slot_state_[slot] == 1;
        }
        for (std::uint32_t k = step.first_condition; k < step.end_condition; ++k)
            run = step_conditions_[k].run(world) && run;
        if (!run) {
            if (world.has_queued_commands()) world.apply_commands();
            continue;
        }
        const RunObserver* observer = world.run_observer();
        if (observer && observer->system_started)
            observer->system_started(name_, nodes_[step.node].desc.name);
        step.system.run(world);
        if (world.has_queued_commands()) world.apply_commands();
        observer = world.run_observer();  // the system may have replaced it
        if (observer && observer->system_ended)
            observer->system_ended(name_, nodes_[step.node].desc.name);
    }
    running_ = false;
}

std::vector<std::string> Schedule::system_names(World& world) {
    initialize(world);
    std::vector<std::string> names;
    for (auto i : order_) names.push_back(nodes_[i].desc.name);
    return names;
}

std::vector<Schedule::SystemView> Schedule::describe(World& world) {
    initialize(world);
    std::vector<SystemView> views;
    for (auto i : order_) {
        SystemView view{nodes_[i].desc.name, {}, {}};
        for (auto s : closure_[i]) {
            const SetInfo& set = sets_[s];
            if (!set.id.name.empty()) view.sets.push_back(set_name(set.id));
            for (const auto& c : set.conditions) view.conditions.push_back(c.name);
        }
        for (const auto& c : nodes_[i].conditions) view.conditions.push_back(c.name);
        views.push_back(std::move(view));
    }
    return views;
}

}  // namespace framework
