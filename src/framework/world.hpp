#pragma once
// The world: entities with their components, resources, event stores, the queue of deferred
// commands and the schedules. Everything runs on one thread; nothing here is locked.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "framework/entity.hpp"
#include "framework/events.hpp"
#include "framework/fatal.hpp"
#include "framework/result.hpp"
#include "framework/type_id.hpp"

namespace framework {

// Change ticks: every system run takes the next tick; a write is stamped with the writer's tick.
// 64 bits, so they never wrap (the 3D view alone runs thousands of systems a frame).
using Tick = std::uint64_t;
// Is `tick` later than `reference`?
inline bool is_newer(Tick tick, Tick reference) {
    return tick > reference;
}

// Component types that declare `static constexpr bool reuse_values = true` (plain data whose
// values free nothing when destroyed, such as short names) keep the values of a store that a
// despawn batch empties, still made, for the next batch to overwrite in place: a level reload then
// neither destroys every value nor makes it anew (see World::take_reusable_values).
template <class C>
concept ReusesValues = requires {
    requires C::reuse_values;
};

// An allocator that leaves what `resize` adds unwritten, for lists of plain values (numbers, or
// records of them that are copied and dropped as bytes, even with default values of their own)
// whose new entries the caller writes straight after: a batch then writes each of them once.
// Everything else is made as std::allocator makes it.
template <class T>
struct UnsetOnResize : std::allocator<T> {
    template <class U>
    struct rebind {
        using other = UnsetOnResize<U>;
    };
    UnsetOnResize() = default;
    template <class U>
    UnsetOnResize(const UnsetOnResize<U>&) noexcept {}
    template <class U>
    void construct(U* p) noexcept {
        static_assert(std::is_trivially_copyable_v<U> && std::is_trivially_destructible_v<U>);
        if constexpr (std::is_trivially_default_constructible_v<U>) ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... Args>
    void construct(U* p, Args&&... args) {
        std::construct_at(p, std::forward<Args>(args)...);
    }
};

template <class T>
struct ComponentStore {
    std::vector<std::uint32_t> sparse;  // entity index -> dense position + 1, 0 when absent
    std::vector<Entity> entities;
    std::vector<T> values;
    std::vector<Tick, UnsetOnResize<Tick>> added;
    std::vector<Tick, UnsetOnResize<Tick>> changed;
    // The values the store held when a despawn batch emptied it, for a ReusesValues type.
    std::vector<T> spare;

    std::uint32_t position(Entity e) const {
        if (e.index >= sparse.size()) return 0;
        const std::uint32_t p = sparse[e.index];
        return p != 0 && entities[p - 1] == e ? p : 0;
    }
    T* get(Entity e) {
        const auto p = position(e);
        return p ? &values[p - 1] : nullptr;
    }
    void insert(Entity e, T value, Tick tick) {
        if (const auto p = position(e)) {
            values[p - 1] = std::move(value);
            changed[p - 1] = tick;
            return;
        }
        if (e.index >= sparse.size()) sparse.resize(e.index + 1, 0);
        entities.push_back(e);
        values.push_back(std::move(value));
        added.push_back(tick);
        changed.push_back(tick);
        sparse[e.index] = static_cast<std::uint32_t>(entities.size());
    }
    // Room for `count` more components, and the sparse index up to the largest entity index.
    void reserve(std::size_t count, std::uint32_t largest_index) {
        entities.reserve(entities.size() + count);
        values.reserve(values.size() + count);
        added.reserve(added.size() + count);
        changed.reserve(changed.size() + count);
        if (largest_index >= sparse.size()) sparse.resize(std::size_t{largest_index} + 1, 0);
    }
    bool remove(Entity e) {
        const auto p = position(e);
        if (!p) return false;
        const std::uint32_t last = static_cast<std::uint32_t>(entities.size());
        if (p != last) {
            entities[p - 1] = entities[last - 1];
            values[p - 1] = std::move(values[last - 1]);
            added[p - 1] = added[last - 1];
            changed[p - 1] = changed[last - 1];
            sparse[entities[p - 1].index] = p;
        }
        entities.pop_back();
        values.pop_back();
        added.pop_back();
        changed.pop_back();
        sparse[e.index] = 0;
        return true;
    }
};

namespace detail {
// type_id<C>() plus one, set before main runs, so that it is read without the guard of type_id's
// local static: a guarded read (and the call behind it) would have every loop of lookups find the
// world's stores anew at every step. 0 until it is set.
template <class C>
inline const TypeId component_id_plus_one = type_id<C>() + 1;
// A component store looked up before main runs, which no part of the program does.
[[noreturn]] void store_looked_up_too_early(std::string_view type);
}  // namespace detail

// The type id of a component type, for looking its store up.
template <class C>
inline TypeId store_type_id() {
    const TypeId set = detail::component_id_plus_one<C>;
    if (set == 0) [[unlikely]]
        detail::store_looked_up_too_early(type_name<C>());
    return set - 1;
}

class World;
class Schedule;
struct ScheduleId;

// Watches the work as it happens, for profiling tools. A system is reported when it runs (its
// conditions held), from just before it runs until its queued commands have been applied; a
// plugin from the start to the end of its build. Reports nest as the work does: a schedule run
// from inside a system, a plugin added by another plugin's build. Callbacks left empty are not
// called; without an observer each system costs one test of a pointer. An observer set while
// work is under way sees the ends of the work that had started before it.
struct RunObserver {
    std::function<void(std::string_view schedule, std::string_view system)> system_started;
    std::function<void(std::string_view schedule, std::string_view system)> system_ended;
    std::function<void(std::string_view plugin)> plugin_started;
    std::function<void(std::string_view plugin)> plugin_ended;
};

using Command = std::move_only_function<void(World&)>;

namespace detail {
// Internal failures of the world's accessors, kept out of line.
[[noreturn]] void missing_resource(std::string_view type);
[[noreturn]] void missing_event(std::string_view type);
// A despawn of an entity that does not exist.
[[noreturn]] void despawn_of_missing(Entity e);
}  // namespace detail

class World {
  public:
    World();
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    // --- entities
    // A new entity without components; it exists from now on.
    Entity spawn_empty();
    // `count` new entities without components, appended to `out`, as many calls of spawn_empty.
    void spawn_empty_batch(std::size_t count, std::vector<Entity>& out);
    template <class... C>
    Entity spawn(C... components) {
        const Entity e = spawn_empty();
        (insert(e, std::move(components)), ...);
        return e;
    }
    bool alive(Entity e) const {
        return e.index < generations_.size() && generations_[e.index] == e.generation &&
               live_[e.index];
    }
    // Removes the entity with all its components; false when it does not exist.
    bool despawn(Entity e);
    // Removes every entity of the list with all its components, visiting each component store
    // once; an entity that does not exist (or is listed twice) is an internal failure.
    void despawn_batch(std::span<const Entity> entities);
    std::size_t entity_count() const { return live_count_; }
    // Changes with every despawn: while it stays the same, every entity spawned in the meantime
    // still exists.
    std::uint64_t despawn_count() const { return despawns_; }

    // Adds or replaces the component; false (and nothing done) when the entity does not exist.
    template <class C>
    bool insert(Entity e, C component) {
        if (!alive(e)) return false;
        store<C>().insert(e, std::move(component), change_tick_);
        masks_[e.index] |= store_bit<C>();
        return true;
    }
    // Gives entities[i] the component values[i], looking the store up once for all of them.
    // Entities that no longer exist are skipped; the two lists have the same length.
    template <class C>
    void insert_batch(std::span<const Entity> entities, std::vector<C>&& values) {
        insert_batch_impl(entities, std::move(values), nullptr);
    }
    // The same, for a list of entities that the caller gives up: an empty store may keep the
    // list's memory as its own, and `entities` then comes back empty with the store's old room.
    template <class C>
    void insert_batch_giving_list(std::vector<Entity>& entities, std::vector<C>&& values) {
        insert_batch_impl(std::span<const Entity>(entities), std::move(values), &entities);
    }
    // The same, for entities that spawn_empty_batch made when despawn_count() was `despawns`:
    // while nothing has been despawned since, every one of them still exists and none is listed
    // twice, so an empty store takes them without testing each.
    template <class C>
    void insert_spawned_batch(std::vector<Entity>& entities, std::vector<C>&& values,
                              std::uint64_t despawns) {
        if (despawns == despawns_ && entities.size() == values.size() && !entities.empty()) {
            auto& s = store<C>();
            if (s.entities.empty()) {
                adopt_spawned(s, entities, values);
                return;
            }
        }
        insert_batch_giving_list(entities, std::move(values));
    }
    // The memory of C's store for a batch of new values: an empty list that keeps the room of the
    // store's values when the store holds none (as after all its entities were despawned), else
    // an empty list without room. A batch built in it and inserted into the still empty store
    // is stored where it was built.
    template <class C>
    std::vector<C> take_spare_values() {
        std::vector<C> spare;
        if (auto* s = try_store<C>(); s && s->entities.empty()) spare.swap(s->values);
        return spare;
    }
    // `count` values of C for a batch that overwrites each of them: while the store holds none,
    // those it kept when it was emptied (a ReusesValues type), as they were left, else room of its
    // own; then default values up to `count`.
    template <class C>
    std::vector<C> take_reusable_values(std::size_t count) {
        std::vector<C> values;
        if (auto* s = try_store<C>(); s && s->entities.empty()) {
            if constexpr (ReusesValues<C>) values.swap(s->spare);
            if (values.capacity() < s->values.capacity()) {
                values.clear();
                values.swap(s->values);
            }
        }
        values.resize(count);
        return values;
    }
    // Gives the room of a batch list that stayed empty back to C's store while the store holds
    // none, so that the next batch finds it there (see take_spare_values).
    template <class C>
    void give_back_spare_values(std::vector<C>&& spare) {
        auto* s = try_store<C>();
        if (!s || !s->entities.empty() || s->values.capacity() >= spare.capacity()) return;
        spare.clear();
        s->values.swap(spare);
    }
    template <class C>
    bool remove(Entity e) {
        auto* s = try_store<C>();
        return s && s->remove(e);
    }
    template <class C>
    const C* get(Entity e) const {
        auto* s = const_cast<World*>(this)->try_store<C>();
        return s ? s->get(e) : nullptr;
    }
    // Write access from an exclusive system; stamps the component as changed.
    template <class C>
    C* get_mut(Entity e) {
        auto* s = try_store<C>();
        if (!s) return nullptr;
        const auto p = s->position(e);
        if (!p) return nullptr;
        s->changed[p - 1] = change_tick_;
        return &s->values[p - 1];
    }
    template <class C>
    bool has(Entity e) const {
        return get<C>(e) != nullptr;
    }

    template <class C>
    ComponentStore<C>* try_store() {
        const TypeId id = store_type_id<C>();
        return id < stores_.size() && stores_[id].ptr
                   ? static_cast<ComponentStore<C>*>(stores_[id].ptr)
                   : nullptr;
    }
    template <class C>
    ComponentStore<C>& store() {
        if (auto* s = try_store<C>()) return *s;
        const TypeId id = type_id<C>();
        if (id >= stores_.size()) stores_.resize(id + 1);
        auto* s = new ComponentStore<C>();
        // The first 64 stores have a bit of their own in the entities' masks; later ones have
        // none and are visited by every despawn.
        const std::uint64_t bit =
            store_ids_.size() < 64 ? std::uint64_t{1} << store_ids_.size() : 0;
        store_ids_.push_back(id);
        stores_[id] = ErasedStore{
            s, [](void* p, Entity e) { static_cast<ComponentStore<C>*>(p)->remove(e); },
            [](void* p) { delete static_cast<ComponentStore<C>*>(p); },
            [](void* p, std::span<const Entity> es, const std::vector<std::uint8_t>& live) {
                remove_dead(*static_cast<ComponentStore<C>*>(p), es, live);
            },
            bit};
        return *s;
    }

    // --- lists of entities for deferred commands
    // An empty list that keeps the memory of one given back before, so that commands carrying
    // many entities do not allocate a list of their own at every use.
    std::vector<Entity> take_entity_list();
    void give_back_entity_list(std::vector<Entity> list);

    // --- resources
    template <class T>
    T& insert_resource(T value) {
        return insert_resource_impl<T>(std::move(value), false);
    }
    // Same storage; the mark documents that the value must stay on the main thread.
    template <class T>
    T& insert_main_thread_resource(T value) {
        return insert_resource_impl<T>(std::move(value), true);
    }
    // Inserts the resource unless present: from `T::from_world(World&)` when T declares it, else
    // T{}.
    template <class T>
    T& init_resource() {
        if (T* r = try_resource<T>()) return *r;
        if constexpr (requires(World & w) { T::from_world(w); }) {
            return insert_resource(T::from_world(*this));
        } else {
            return insert_resource(T{});
        }
    }
    template <class T>
    T* try_resource() {
        const TypeId id = type_id<T>();
        return id < resources_.size() ? static_cast<T*>(resources_[id].ptr) : nullptr;
    }
    template <class T>
    const T* try_resource() const {
        return const_cast<World*>(this)->try_resource<T>();
    }
    // The resource, or an internal failure when the program did not create it.
    template <class T>
    T& resource() {
        if (T* r = try_resource<T>()) return *r;
        detail::missing_resource(type_name<T>());
    }
    template <class T>
    const T& resource() const {
        return const_cast<World*>(this)->resource<T>();
    }
    template <class T>
    bool contains_resource() const {
        return try_resource<T>() != nullptr;
    }
    template <class T>
    bool is_main_thread_resource() const {
        const TypeId id = type_id<T>();
        return id < resources_.size() && resources_[id].ptr && resources_[id].main_thread;
    }
    template <class T>
    void remove_resource() {
        const TypeId id = type_id<T>();
        if (id < resources_.size() && resources_[id].ptr) {
            resources_[id].destroy(resources_[id].ptr);
            resources_[id] = {};
            std::erase(resource_order_, id);
            ++resource_generation_;
            ++run_generation_;
        }
    }
    // Changes whenever a resource is removed or one of a type not held is inserted: while it
    // stays the same, every resource found before is still where it was (and none appeared).
    std::uint64_t resource_generation() const { return resource_generation_; }
    // Changes whenever the resource generation does and whenever the run observer is replaced:
    // while it stays the same, so do both (a schedule's inline run reads this one count).
    std::uint64_t run_generation() const { return run_generation_; }

    // --- events
    // Registers the event store unless present. `read_in_fixed_step` may also be set later, by the
    // schedules, when a fixed-step system reads the type.
    template <class T>
    Events<T>& add_event() {
        if (auto* e = try_resource<Events<T>>()) return *e;
        auto& events = insert_resource(Events<T>{});
        event_stores_.push_back(EventStore{&events, [](void* p, bool fixed_ran) {
                                               auto* ev = static_cast<Events<T>*>(p);
                                               if (!ev->read_in_fixed_step || fixed_ran)
                                                   ev->update();
                                           }});
        return events;
    }
    template <class T>
    Events<T>* try_events() {
        return try_resource<Events<T>>();
    }
    template <class T>
    Events<T>& events() {
        if (auto* e = try_events<T>()) return *e;
        detail::missing_event(type_name<T>());
    }
    template <class T>
    void send_event(T event) {
        events<T>().send(std::move(event));
    }
    // Swaps the buffers of every event store; stores read in the fixed step only when a fixed
    // step ran since the last swap.
    void update_events(bool fixed_step_ran);

    // --- commands
    void queue(Command command) { commands_.push_back(std::move(command)); }
    bool has_queued_commands() const { return !commands_.empty(); }
    // Runs the queued commands in order, also those that they queue in turn.
    void apply_commands();
    // Where an error of a deferred command goes (the program routes it into its error report).
    void set_command_error_handler(std::function<void(World&, std::string)> handler) {
        command_error_handler_ = std::move(handler);
    }
    void report_command_error(std::string text);

    // --- observing
    // Replaces the observer; nothing removes it.
    void set_run_observer(std::optional<RunObserver> observer) {
        run_observer_ = observer ? std::make_unique<RunObserver>(std::move(*observer)) : nullptr;
        ++run_generation_;
    }
    const RunObserver* run_observer() const { return run_observer_.get(); }

    // --- change ticks
    Tick change_tick() const { return change_tick_; }
    Tick increment_change_tick() { return ++change_tick_; }

    // --- schedules
    Schedule* find_schedule(const ScheduleId& id);
    Schedule& schedule(const ScheduleId& id);
    Schedule& add_schedule(const ScheduleId& id, std::string name);
    // Runs a schedule by its label: a per-frame stage, an entry schedule or a named one.
    void run_schedule(const ScheduleId& id);
    void run_schedule_if_present(const ScheduleId& id);
    template <class Label>
    void run_schedule(Label label);
    void initialize_schedules();
    // Every schedule, in the order they were added (the stages first, in the order they run).
    std::vector<Schedule*> schedules();

  private:
    struct ErasedStore {
        void* ptr = nullptr;
        void (*remove)(void*, Entity) = nullptr;
        void (*destroy)(void*) = nullptr;
        void (*remove_all)(void*, std::span<const Entity>,
                           const std::vector<std::uint8_t>&) = nullptr;
        std::uint64_t bit = 0;  // the store's bit in the entities' masks; 0: it has none
        // May the store hold a component of an entity of that mask?
        bool may_hold(std::uint64_t mask) const { return bit == 0 || (mask & bit) != 0; }
    };
    // The bit of C's store, which exists.
    template <class C>
    std::uint64_t store_bit() const {
        return stores_[store_type_id<C>()].bit;
    }
    // Drops the components of the entities of `es`, which `live` already marks dead: a store
    // holds only live entities otherwise, so a store smaller than the list is scanned for the dead
    // instead. Both walks go from the back, where entities spawned together sit, so nothing moves.
    template <class C>
    static void remove_dead(ComponentStore<C>& store, std::span<const Entity> es,
                            const std::vector<std::uint8_t>& live) {
        if (store.entities.size() <= es.size()) {
            keep_live(store, live);
            return;
        }
        for (auto it = es.rbegin(); it != es.rend() && !store.entities.empty(); ++it)
            store.remove(*it);
    }
    // One pass over the store that keeps the components of live entities, in their order. While
    // none is live (a store emptied by the batch, as when a level is cleared) the pass only
    // forgets positions, and the lists are emptied at once.
    template <class C>
    static void keep_live(ComponentStore<C>& store, const std::vector<std::uint8_t>& live) {
        const std::size_t size = store.entities.size();
        const Entity* entities = store.entities.data();
        std::uint32_t* sparse = store.sparse.data();
        const std::uint8_t* alive = live.data();
        std::size_t i = 0;
        for (; i < size && !alive[entities[i].index]; ++i) sparse[entities[i].index] = 0;
        // Every component before i is dropped.
        std::size_t kept = 0;
        for (; i < size; ++i) {
            const Entity e = store.entities[i];
            if (!live[e.index]) {
                store.sparse[e.index] = 0;
                continue;
            }
            if (kept != i) {
                store.entities[kept] = e;
                store.values[kept] = std::move(store.values[i]);
                store.added[kept] = store.added[i];
                store.changed[kept] = store.changed[i];
                store.sparse[e.index] = static_cast<std::uint32_t>(kept + 1);
            }
            ++kept;
        }
        if (kept == 0) {
            store.entities.clear();
            if constexpr (ReusesValues<C>) {
                store.spare.clear();
                store.spare.swap(store.values);
            }
            store.values.clear();
            store.added.clear();
            store.changed.clear();
            return;
        }
        const auto end = static_cast<std::ptrdiff_t>(kept);
        store.entities.resize(kept);
        store.values.erase(store.values.begin() + end, store.values.end());
        store.added.resize(kept);
        store.changed.resize(kept);
    }
    template <class C>
    void insert_batch_impl(std::span<const Entity> entities, std::vector<C>&& values,
                           std::vector<Entity>* given) {
        if (entities.size() != values.size()) fatal("insert_batch: as many entities as values");
        if (entities.empty()) return;
        auto& s = store<C>();
        if (s.entities.empty() && adopt_batch(s, entities, values, given)) return;
        std::uint32_t largest = 0;
        for (const Entity e : entities) largest = e.index > largest ? e.index : largest;
        const std::uint64_t bit = store_bit<C>();
        s.reserve(values.size(), largest);
        for (std::size_t i = 0; i < values.size(); ++i) {
            if (!alive(entities[i])) continue;
            s.insert(entities[i], std::move(values[i]), change_tick_);
            masks_[entities[i].index] |= bit;
        }
    }
    // An empty store takes the batch's values as they stand, without moving one of them, when
    // every entity of the batch exists and is listed once; false (the store unchanged but for
    // room in its sparse index) otherwise.
    template <class C>
    bool adopt_batch(ComponentStore<C>& store, std::span<const Entity> es, std::vector<C>& values,
                     std::vector<Entity>* given) {
        // Every entity index is below the number of slots, so the sparse index is sized once and
        // each entity is checked, placed and marked in a single pass.
        if (store.sparse.size() < generations_.size()) store.sparse.resize(generations_.size(), 0);
        std::uint32_t* sparse = store.sparse.data();
        const std::uint32_t* generations = generations_.data();
        const std::uint8_t* live = live_.data();
        std::uint64_t* masks = masks_.data();
        const std::size_t known = generations_.size();
        const std::uint64_t bit = store_bit<C>();
        const Entity* listed = es.data();
        const std::size_t count = es.size();
        for (std::size_t i = 0; i < count; ++i) {
            const Entity e = listed[i];
            const std::uint32_t at = e.index;
            // One test for the rest: a slot of another generation or not in use, or (as an empty
            // store has no position recorded) a position already set, which names a duplicate.
            if (at >= known || ((generations[at] ^ e.generation) | (live[at] ^ 1u) | sparse[at]) !=
                                   0) [[unlikely]] {
                // The marks stay: a mask bit only says that the store may hold a component.
                for (std::size_t j = 0; j < i; ++j) sparse[listed[j].index] = 0;
                return false;
            }
            sparse[at] = static_cast<std::uint32_t>(i + 1);
            masks[at] |= bit;
        }
        if (given) {
            store.entities.swap(*given);
            given->clear();
        } else {
            store.entities.assign(es.begin(), es.end());
        }
        store.values.swap(values);
        stamp_adopted(store, count);
        return true;
    }
    // adopt_batch for entities known to exist, each listed once, into an empty store (whose
    // sparse index holds no position).
    template <class C>
    void adopt_spawned(ComponentStore<C>& store, std::vector<Entity>& es, std::vector<C>& values) {
        if (store.sparse.size() < generations_.size()) store.sparse.resize(generations_.size(), 0);
        std::uint32_t* sparse = store.sparse.data();
        std::uint64_t* masks = masks_.data();
        const std::uint64_t bit = store_bit<C>();
        const Entity* listed = es.data();
        const std::size_t count = es.size();
        for (std::size_t i = 0; i < count; ++i) {
            const std::uint32_t at = listed[i].index;
            sparse[at] = static_cast<std::uint32_t>(i + 1);
            masks[at] |= bit;
        }
        store.entities.swap(es);
        es.clear();
        store.values.swap(values);
        stamp_adopted(store, count);
    }
    // The added and changed ticks of a store that has just adopted `count` entries, all this
    // tick: both lists in one pass, each entry written once; the lists never overlap, so the pass
    // may write several entries at a time.
    template <class C>
    void stamp_adopted(ComponentStore<C>& store, std::size_t count) {
        store.added.resize(count);
        store.changed.resize(count);
        Tick* __restrict added = store.added.data();
        Tick* __restrict changed = store.changed.data();
        const Tick tick = change_tick_;
        for (std::size_t i = 0; i < count; ++i) added[i] = changed[i] = tick;
    }
    struct ResourceSlot {
        void* ptr = nullptr;
        void (*destroy)(void*) = nullptr;
        bool main_thread = false;
    };
    struct EventStore {
        void* ptr;
        void (*update)(void*, bool);
    };

    template <class T>
    T& insert_resource_impl(T value, bool main_thread) {
        const TypeId id = type_id<T>();
        if (id >= resources_.size()) resources_.resize(id + 1);
        if (resources_[id].ptr) {
            *static_cast<T*>(resources_[id].ptr) = std::move(value);
            resources_[id].main_thread = main_thread;
            return *static_cast<T*>(resources_[id].ptr);
        }
        auto* p = new T(std::move(value));
        resources_[id] = ResourceSlot{p, [](void* q) { delete static_cast<T*>(q); }, main_thread};
        resource_order_.push_back(id);
        ++resource_generation_;
        ++run_generation_;
        return *p;
    }

    std::vector<std::uint32_t> generations_;
    std::vector<std::uint8_t> live_;
    // Per entity index: the bits of the stores that may hold a component of the entity (a store
    // that lost the entity's component may keep its bit), so that a despawn visits only those.
    std::vector<std::uint64_t> masks_;
    std::vector<TypeId> store_ids_;  // the type of every store, in the order they were created
    std::vector<std::vector<Entity>> spare_entity_lists_;
    std::vector<std::uint32_t, UnsetOnResize<std::uint32_t>> free_;
    std::size_t live_count_ = 0;
    std::uint64_t despawns_ = 0;
    std::vector<ErasedStore> stores_;
    std::vector<ResourceSlot> resources_;
    std::vector<TypeId> resource_order_;  // resources are dropped in reverse order of insertion
    std::vector<EventStore> event_stores_;
    std::vector<Command> commands_;
    std::vector<Command> applying_;
    std::function<void(World&, std::string)> command_error_handler_;
    std::unique_ptr<RunObserver> run_observer_;
    Tick change_tick_ = 1;
    std::uint64_t resource_generation_ = 0;
    std::uint64_t run_generation_ = 0;
    struct ScheduleSlot;
    std::vector<std::unique_ptr<ScheduleSlot>> schedules_;
};

}  // namespace framework
