#pragma once
// The player entity's components, read by movement, the 3D view and the automap.

#include <tuple>

#include "engine_core/geometry/fixed.hpp"
#include "framework/entity.hpp"
#include "framework/world.hpp"

namespace zarn::level::map_object {

// Marks the one player entity; after a level without a player start there is none.
struct Player {};

// x and y on the map; z is the height of the eyes (feet height plus PlayerView::eye_height).
struct Position {
    engine_core::geometry::Fixed x = 0;
    engine_core::geometry::Fixed y = 0;
    engine_core::geometry::Fixed z = 0;
};

// View direction: 0 along +x, a quarter turn (0x40000000) along +y.
struct PlayerAngle {
    engine_core::geometry::Angle angle = 0;
};

// Movement per fixed step, in map units.
struct Momentum {
    engine_core::geometry::Fixed x = 0;
    engine_core::geometry::Fixed y = 0;
    engine_core::geometry::Fixed z = 0;
};

// The sub-sector under a point 13 units ahead of the player; the placeholder entity until the
// first movement step sets it.
struct PlayerSubSector {
    framework::Entity sub_sector = framework::Entity::placeholder();
};

// The eye height above the feet (20.5 to 41.0) and its change per step while it recovers.
struct PlayerView {
    engine_core::geometry::Fixed eye_height = 0;
    engine_core::geometry::Fixed eye_height_delta = 0;
};

inline constexpr engine_core::geometry::Fixed VIEW_HEIGHT = 41 * engine_core::geometry::FRACUNIT;

// The player's components, spawned together, in this order.
using PlayerBundle =
    std::tuple<Player, Position, PlayerAngle, Momentum, PlayerSubSector, PlayerView>;

// The bundle of a player standing at (x, y), facing `angle`, with full eye height and at rest.
PlayerBundle player_bundle(engine_core::geometry::Fixed x, engine_core::geometry::Fixed y,
                           engine_core::geometry::Angle angle);

// The command that spawns the player at a start spot: one entity with the bundle above, an empty
// action state and the default input map of the player's actions, made when the command queue is
// applied. Queue it with `commands.add(spawn_player(x, y, angle))`.
framework::Command spawn_player(engine_core::geometry::Fixed x, engine_core::geometry::Fixed y,
                                engine_core::geometry::Angle angle);

}  // namespace zarn::level::map_object
