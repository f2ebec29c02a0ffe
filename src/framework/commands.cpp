/*
 * Queues despawns and holds the fatal stop for failed inserts; a missing entity is found when the
 * world applies the queue, not at the call.
 */
#include "framework/commands.hpp"

#include <fmt/format.h>

#include "framework/fatal.hpp"

namespace framework {

void detail::insert_into_missing_entity(Entity e, std::string_view component) {
    fatal(fmt::format("insert of {} into entity {}v{}, which does not exist", component, e.index,
                      e.generation));
}

void Commands::despawn(Entity e) {
    world_->queue([e](World& w) {
        if (!w.despawn(e)) detail::despawn_of_missing(e);
    });
}

}  // namespace framework
