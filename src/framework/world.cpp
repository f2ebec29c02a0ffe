#include "framework/world.hpp"

#include <fmt/format.h>

#include "framework/schedule.hpp"

namespace framework {

void detail::missing_resource(std::string_view type) {
    fatal(fmt::format("the resource {} does not exist", type));
}

void detail::missing_event(std::string_view type) {
    fatal(fmt::format("the event {} is not registered", type));
}

struct World::ScheduleSlot {
    ScheduleId id;
    std::unique_ptr<Schedule> schedule;
};

World::World() = default;

World::~World() {
    schedules_.clear();
    commands_.clear();
    applying_.clear();
    for (auto it = resource_order_.rbegin(); it != resource_order_.rend(); ++it) {
        auto& slot = resources_[*it];
        if (slot.ptr) slot.destroy(slot.ptr);
        slot = {};
    }
    for (auto& s : stores_)
        if (s.ptr) s.destroy(s.ptr);
}

Entity World::spawn_empty() {
    std::uint32_t index;
    if (!free_.empty()) {
        index = free_.back();
        free_.pop_back();
    } else {
        index = static_cast<std::uint32_t>(generations_.size());
        generations_.push_back(0);
        live_.push_back(0);
    }
    live_[index] = 1;
    ++live_count_;
    return Entity{index, generations_[index]};
}

void World::spawn_empty_batch(std::size_t count, std::vector<Entity>& out) {
    out.reserve(out.size() + count);
    for (std::size_t i = 0; i < count; ++i) out.push_back(spawn_empty());
}

bool World::despawn(Entity e) {
    if (!alive(e)) return false;
    for (auto& s : stores_)
        if (s.ptr) s.remove(s.ptr, e);
    live_[e.index] = 0;
    ++generations_[e.index];
    free_.push_back(e.index);
    --live_count_;
    return true;
}

void World::despawn_batch(std::span<const Entity> entities) {
    for (const Entity e : entities) {
        if (!alive(e))
            fatal(fmt::format("despawn of entity {}v{}, which does not exist", e.index,
                              e.generation));
        live_[e.index] = 0;  // the handle stays what the stores hold until they drop it below
    }
    for (auto& s : stores_)
        if (s.ptr) s.remove_all(s.ptr, entities, live_);
    for (const Entity e : entities) {
        ++generations_[e.index];
        free_.push_back(e.index);
    }
    live_count_ -= entities.size();
}

void World::update_events(bool fixed_step_ran) {
    for (auto& store : event_stores_) store.update(store.ptr, fixed_step_ran);
}

void World::apply_commands() {
    while (!commands_.empty()) {
        std::swap(applying_, commands_);
        for (auto& command : applying_) command(*this);
        applying_.clear();
    }
}

void World::report_command_error(std::string text) {
    if (!command_error_handler_) fatal(text);
    command_error_handler_(*this, std::move(text));
}

Schedule* World::find_schedule(const ScheduleId& id) {
    for (auto& slot : schedules_)
        if (slot->id == id) return slot->schedule.get();
    return nullptr;
}

Schedule& World::schedule(const ScheduleId& id) {
    if (Schedule* s = find_schedule(id)) return *s;
    fatal("a schedule was used before it was added");
}

void World::run_schedule(const ScheduleId& id) {
    if (Schedule* s = find_schedule(id)) {
        s->run(*this);
        return;
    }
    if (id.type != type_id<Stage>()) fatal("a schedule that was never added was asked to run");
}

void World::run_schedule_if_present(const ScheduleId& id) {
    if (Schedule* s = find_schedule(id)) s->run(*this);
}

void World::initialize_schedules() {
    for (std::size_t i = 0; i < schedules_.size(); ++i) schedules_[i]->schedule->initialize(*this);
}

std::vector<Schedule*> World::schedules() {
    std::vector<Schedule*> all;
    for (auto& slot : schedules_) all.push_back(slot->schedule.get());
    return all;
}

Schedule& World::add_schedule(const ScheduleId& id, std::string name) {
    if (Schedule* s = find_schedule(id)) return *s;
    schedules_.push_back(std::make_unique<ScheduleSlot>(
        ScheduleSlot{id, std::make_unique<Schedule>(std::move(name), is_fixed_stage(id))}));
    return *schedules_.back()->schedule;
}

}  // namespace framework
