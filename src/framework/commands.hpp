#pragma once
// Deferred changes to the world: spawns, despawns, inserts and closures, applied in order after
// the system that queued them.

#include <cstddef>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "framework/entity.hpp"
#include "framework/result.hpp"
#include "framework/type_id.hpp"
#include "framework/world.hpp"

namespace framework {

namespace detail {
// An insert into an entity that no longer exists, when the queue is applied.
[[noreturn]] void insert_into_missing_entity(Entity e, std::string_view component);
}  // namespace detail

class Commands {
  public:
    explicit Commands(World* world) : world_(world) {}

    // The entity exists at once (so it can be recorded); its components arrive when the queue is
    // applied.
    template <class... C>
    Entity spawn(C... components) {
        const Entity e = world_->spawn_empty();
        if constexpr (sizeof...(C) > 0) {
            world_->queue([e, ... cs = std::move(components)](World& w) mutable {
                (insert_now(w, e, std::move(cs)), ...);
            });
        }
        return e;
    }
    // One entity per value, each appended to `out` at once; the values arrive together when the
    // queue is applied, in one command that looks the component's store up once.
    template <class C>
    void spawn_batch(std::vector<C> values, std::vector<Entity>& out) {
        // Made in the command's own list, then copied to `out` in one block.
        std::vector<Entity> spawned = world_->take_entity_list();
        world_->spawn_empty_batch(values.size(), spawned);
        out.insert(out.end(), spawned.begin(), spawned.end());
        if (values.empty()) {
            insert_batch(std::move(spawned), std::move(values));
            return;
        }
        world_->queue([es = std::move(spawned), vs = std::move(values),
                       despawns = world_->despawn_count()](World& w) mutable {
            w.insert_spawned_batch<C>(es, std::move(vs), despawns);
            w.give_back_entity_list(std::move(es));
        });
    }
    // `count` new entities without components, appended to `out` at once (as many spawn() calls
    // without components), for an insert_batch that needs to know them before its values exist.
    void spawn_empty_batch(std::size_t count, std::vector<Entity>& out) {
        world_->spawn_empty_batch(count, out);
    }
    // An empty list of entities, with the memory of one given back to the world before.
    std::vector<Entity> entity_list() { return world_->take_entity_list(); }
    // An empty list with room for `count` values, for spawn_batch or insert_batch: it reuses the
    // memory of C's store when no entity has a C (see World::take_spare_values).
    template <class C>
    std::vector<C> batch_values(std::size_t count) {
        std::vector<C> values = world_->take_spare_values<C>();
        values.reserve(count);
        return values;
    }
    // `count` values for a batch that sets every field of each (see World::take_reusable_values):
    // they may hold what an emptied store held.
    template <class C>
    std::vector<C> reusable_values(std::size_t count) {
        return world_->take_reusable_values<C>(count);
    }
    // Gives entities[i] the component values[i] when the queue is applied (see
    // World::insert_batch).
    template <class C>
    void insert_batch(std::vector<Entity> entities, std::vector<C> values) {
        if (values.empty()) {
            world_->give_back_spare_values(std::move(values));
            world_->give_back_entity_list(std::move(entities));
            return;
        }
        world_->queue([es = std::move(entities), vs = std::move(values)](World& w) mutable {
            w.insert_batch_giving_list<C>(es, std::move(vs));
            w.give_back_entity_list(std::move(es));
        });
    }
    // Despawning an entity that no longer exists is an internal failure.
    void despawn(Entity e);
    // Despawns all of them in one command (see World::despawn_batch).
    void despawn_batch(std::span<const Entity> entities) {
        if (entities.empty()) return;
        std::vector<Entity> listed = world_->take_entity_list();
        listed.assign(entities.begin(), entities.end());
        despawn_batch(std::move(listed));
    }
    // The same for a list that the command takes over, without a copy of it; its memory goes back
    // to the world's spare lists (see entity_list) once the command has run.
    void despawn_batch(std::vector<Entity>&& entities) {
        if (entities.empty()) {
            world_->give_back_entity_list(std::move(entities));
            return;
        }
        world_->queue([es = std::move(entities)](World& w) mutable {
            w.despawn_batch(es);
            w.give_back_entity_list(std::move(es));
        });
    }
    // Despawns every entity of `list` in one command and then empties the list, keeping its
    // memory: both when the queue is applied, so that the list is read where it is instead of
    // copied. The list must stay where it is, and unchanged, until then.
    void despawn_batch_and_clear(std::vector<Entity>& list) {
        if (list.empty()) return;
        world_->queue([listed = &list](World& w) {
            w.despawn_batch(*listed);
            listed->clear();
        });
    }
    // Inserting into an entity that no longer exists is an internal failure.
    template <class C>
    void insert(Entity e, C component) {
        world_->queue(
            [e, c = std::move(component)](World& w) mutable { insert_now(w, e, std::move(c)); });
    }
    template <class T>
    void insert_resource(T value) {
        world_->queue(
            [v = std::move(value)](World& w) mutable { w.insert_resource(std::move(v)); });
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
    template <class C>
    static void insert_now(World& w, Entity e, C component) {
        if (!w.insert(e, std::move(component)))
            detail::insert_into_missing_entity(e, type_name<C>());
    }

    World* world_;
};

}  // namespace framework
