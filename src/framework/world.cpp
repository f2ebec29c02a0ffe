/*
 * Hands out and recycles entity slots, runs deferred commands and owns the schedules. A slot is an
 * index into generations_, live_ and masks_, which grow together; a despawn steps the slot's
 * generation, so old handles stop matching, and puts the index on free_ for a later spawn.
 * Component stores and resources are destroyed, emptied or updated through the function pointers
 * that the header's templates recorded for them.
 */
#include "framework/world.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "framework/schedule.hpp"

namespace framework {

void detail::missing_resource(std::string_view type) {
    fatal(fmt::format("the resource {} does not exist", type));
}

void detail::store_looked_up_too_early(std::string_view type) {
    fatal(fmt::format("the store of {} was looked up before the program started", type));
}

void detail::despawn_of_missing(Entity e) {
    fatal(fmt::format("despawn of entity {}v{}, which does not exist", e.index, e.generation));
}

void detail::missing_event(std::string_view type) {
    fatal(fmt::format("the event {} is not registered", type));
}

struct World::ScheduleSlot {
    ScheduleId id;
    std::unique_ptr<Schedule> schedule;
};

// The constructor and destructor are defined here because schedules_ holds unique_ptrs to
// ScheduleSlot, which is complete only from this point on.
World::World() = default;

World::~World() {
    // Schedules and queued commands go first, so that whatever they hold is destroyed while
    // resources and component stores still exist.
    schedules_.clear();
    commands_.clear();
    applying_.clear();
    for (auto it = resource_order_.rbegin(); it != resource_order_.rend(); ++it) {
        auto& slot = resources_[*it];
        if (slot.ptr) slot.destroy(slot.ptr);
        // An emptied slot makes try_resource return null for a resource that is already gone,
        // should a later destructor ask for it.
        slot = {};
    }
    for (auto& s : stores_)
        if (s.ptr) s.destroy(s.ptr);
}

// A recycled index keeps the generation its despawn left: after 3v0 is despawned, the slot returns
// as 3v1. Its mask is already 0.
Entity World::spawn_empty() {
    std::uint32_t index;
    if (!free_.empty()) {
        index = free_.back();
        free_.pop_back();
    } else {
        index = static_cast<std::uint32_t>(generations_.size());
        generations_.push_back(0);
        live_.push_back(0);
        masks_.push_back(0);
    }
    live_[index] = 1;
    ++live_count_;
    return Entity{index, generations_[index]};
}

// With six slots, free_ = {2, 5} and a count of 3, the new indexes are 5, 2 and 6.
void World::spawn_empty_batch(std::size_t count, std::vector<Entity>& out) {
    const std::size_t first_out = out.size();
    out.resize(first_out + count);
    // Raw pointers: the byte writes to live_ could otherwise alias every vector's own fields, and
    // each of them would be read again at every step.
    Entity* written = out.data() + first_out;
    std::uint8_t* live = live_.data();
    const std::uint32_t* generations = generations_.data();
    // Free indexes first, the most recently freed first, as spawn_empty takes them.
    const std::size_t reused = std::min(count, free_.size());
    const std::uint32_t* freed = free_.data() + free_.size();
    for (std::size_t i = 0; i < reused; ++i) {
        const std::uint32_t index = *--freed;
        live[index] = 1;
        written[i] = Entity{index, generations[index]};
    }
    // The reused indexes are dropped only now, after the loop has read them from the tail of
    // free_.
    free_.resize(free_.size() - reused);
    const auto first_new = static_cast<std::uint32_t>(generations_.size());
    const std::size_t added = count - reused;
    generations_.resize(generations_.size() + added, 0);
    live_.resize(live_.size() + added, 1);
    masks_.resize(masks_.size() + added, 0);
    for (std::size_t i = 0; i < added; ++i)
        written[reused + i] = Entity{first_new + static_cast<std::uint32_t>(i), 0};
    live_count_ += count;
}

bool World::despawn(Entity e) {
    if (!alive(e)) return false;
    const std::uint64_t mask = masks_[e.index];
    for (const TypeId id : store_ids_)
        if (const ErasedStore& s = stores_[id]; s.may_hold(mask)) s.remove(s.ptr, e);
    masks_[e.index] = 0;
    live_[e.index] = 0;
    ++generations_[e.index];
    free_.push_back(e.index);
    --live_count_;
    // A changed count makes insert_spawned_batch give up its shortcut and check each entity again.
    ++despawns_;
    return true;
}

void World::despawn_batch(std::span<const Entity> entities) {
    // Raw pointers, as in spawn_empty_batch.
    std::uint8_t* live = live_.data();
    std::uint32_t* generations = generations_.data();
    std::uint64_t* masks = masks_.data();
    const std::size_t known = generations_.size();
    const std::size_t first_free = free_.size();
    // The added entries are unset until the loop below writes them, one per listed entity.
    free_.resize(first_free + entities.size());
    std::uint32_t* freed = free_.data() + first_free;
    std::uint64_t mask = 0;
    // One pass over the entities' slots: the stores below find their components by the handles
    // they hold and by `live`, never by the generations, so these may move on at once. An entity
    // listed twice no longer matches its generation the second time.
    for (const Entity e : entities) {
        if (e.index >= known || generations[e.index] != e.generation || !live[e.index]) [[unlikely]]
            detail::despawn_of_missing(e);
        live[e.index] = 0;
        ++generations[e.index];
        // The union of all masks decides which stores to visit: one entity that may hold a
        // component is enough.
        mask |= masks[e.index];
        masks[e.index] = 0;
        *freed++ = e.index;
    }
    // This must follow the loop above, since remove_all may scan a store for entities that live_
    // marks dead.
    for (const TypeId id : store_ids_)
        if (const ErasedStore& s = stores_[id]; s.may_hold(mask))
            s.remove_all(s.ptr, entities, live_);
    // Subtracting the whole length is right because a missing or repeated entity has already ended
    // in a fatal error.
    live_count_ -= entities.size();
    ++despawns_;
}

std::vector<Entity> World::take_entity_list() {
    if (spare_entity_lists_.empty()) return {};
    std::vector<Entity> list = std::move(spare_entity_lists_.back());
    spare_entity_lists_.pop_back();
    return list;
}

void World::give_back_entity_list(std::vector<Entity> list) {
    // A few are enough: the commands of one system run one after another.
    constexpr std::size_t kept = 8;
    // A list without capacity has no memory worth keeping, and one arriving when eight are held is
    // simply freed.
    if (spare_entity_lists_.size() >= kept || list.capacity() == 0) return;
    list.clear();
    spare_entity_lists_.push_back(std::move(list));
}

void World::update_events(bool fixed_step_ran) {
    for (auto& store : event_stores_) store.update(store.ptr, fixed_step_ran);
}

void World::apply_commands() {
    while (!commands_.empty()) {
        // The swap lets a running command queue more without disturbing the list being walked. If
        // A and B are queued and A queues C, the order is A, B, C: C waits for the next round of
        // the outer loop.
        std::swap(applying_, commands_);
        for (auto& command : applying_) command(*this);
        applying_.clear();
    }
}

void World::report_command_error(std::string text) {
    // Without a handler an error ends the program rather than being lost.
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
    // A stage may lack a schedule and is then skipped; a missing schedule under any other label
    // type is fatal.
    if (id.type != type_id<Stage>()) fatal("a schedule that was never added was asked to run");
}

void World::run_schedule_if_present(const ScheduleId& id) {
    if (Schedule* s = find_schedule(id)) s->run(*this);
}

void World::initialize_schedules() {
    // Indexing and reading the size anew at each step keep the walk valid if initialize adds a
    // schedule, which is then initialized too.
    for (std::size_t i = 0; i < schedules_.size(); ++i) schedules_[i]->schedule->initialize(*this);
}

std::vector<Schedule*> World::schedules() {
    std::vector<Schedule*> all;
    for (auto& slot : schedules_) all.push_back(slot->schedule.get());
    return all;
}

// Adding an id twice returns the first schedule and ignores the new name. Each schedule has its
// own allocation, so references handed out earlier survive the growth of schedules_.
Schedule& World::add_schedule(const ScheduleId& id, std::string name) {
    if (Schedule* s = find_schedule(id)) return *s;
    schedules_.push_back(std::make_unique<ScheduleSlot>(
        ScheduleSlot{id, std::make_unique<Schedule>(std::move(name), is_fixed_stage(id))}));
    return *schedules_.back()->schedule;
}

}  // namespace framework
