#pragma once
// The player on the automap: an arrow in map units, turned to the view direction, so that it
// scales with the zoom like the walls.

#include <array>
#include <cstdint>

#include "engine_core/geometry/fixed.hpp"
#include "framework/system.hpp"
#include "zarn/level/level_render/player/auto_map/auto_map_resource.hpp"
#include "zarn/level/level_render/player/auto_map/line_drawer.hpp"
#include "zarn/level/map_object/player.hpp"

namespace zarn::level::level_render::player::auto_map::player_drawer {

inline constexpr std::uint8_t ARROW_COLOUR = 209;

// About 18.29 map units: the arrow's half length.
inline constexpr engine_core::geometry::Fixed ARROW_R = 1198372;

// Relative to the player, pointing along +x: the shaft, the two strokes of the head at the front
// end, then two pairs of feathers at the back end; drawn in this order.
inline constexpr std::array<line_drawer::MapLine, 7> ARROW{{
    {-ARROW_R + ARROW_R / 8, 0, ARROW_R, 0},
    {ARROW_R, 0, ARROW_R / 2, ARROW_R / 4},
    {ARROW_R, 0, ARROW_R / 2, -ARROW_R / 4},
    {-ARROW_R + ARROW_R / 8, 0, -ARROW_R - ARROW_R / 8, ARROW_R / 4},
    {-ARROW_R + ARROW_R / 8, 0, -ARROW_R - ARROW_R / 8, -ARROW_R / 4},
    {-ARROW_R + 3 * ARROW_R / 8, 0, -ARROW_R + ARROW_R / 8, ARROW_R / 4},
    {-ARROW_R + 3 * ARROW_R / 8, 0, -ARROW_R + ARROW_R / 8, -ARROW_R / 4},
}};

// The arrow at (x, y) pointing along `angle`.
void draw_arrow(AutoMap& map, engine_core::geometry::Fixed x, engine_core::geometry::Fixed y,
                engine_core::geometry::Angle angle);

// Draws the player's arrow; without a player (a level with no player start) nothing.
void draw(framework::ResMut<AutoMap> map,
          framework::Query<const map_object::PlayerAngle, const map_object::Position,
                           framework::With<map_object::Player>>
              player);

}  // namespace zarn::level::level_render::player::auto_map::player_drawer
