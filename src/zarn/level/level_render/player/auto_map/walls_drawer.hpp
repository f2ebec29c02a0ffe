#pragma once
// The level's lines on the automap, coloured by what they separate.

#include <cstdint>

#include "engine_core/geometry/components.hpp"
#include "framework/system.hpp"
#include "zarn/level/level_render/player/auto_map/auto_map_resource.hpp"
#include "zarn/level/load_level/load_level.hpp"

namespace zarn::level::level_render::player::auto_map::walls_drawer {

inline constexpr std::uint8_t WALL_COLOUR = 176;          // one-sided, or flagged as a wall
inline constexpr std::uint8_t SPECIAL_39_COLOUR = 184;    // two-sided line with special 39
inline constexpr std::uint8_t FLOOR_STEP_COLOUR = 64;     // floors differ
inline constexpr std::uint8_t CEILING_STEP_COLOUR = 231;  // equal floors, ceilings differ

inline constexpr std::uint16_t HIDDEN_FLAG = 0x80;  // never drawn
inline constexpr std::uint16_t WALL_FLAG = 0x20;    // drawn as a wall though two-sided
inline constexpr std::uint16_t SPECIAL_39 = 39;

// Draws every line of the level in the order of the level's line list, each with its colour;
// lines that separate nothing visible (equal floors and ceilings) are left out.
void draw(framework::ResMut<AutoMap> map, framework::Res<load_level::LevelMap> level_map,
          framework::Query<const engine_core::geometry::Line> lines,
          framework::Query<const engine_core::geometry::Vertex> vertexes,
          framework::Query<const engine_core::geometry::Sector> sectors);

}  // namespace zarn::level::level_render::player::auto_map::walls_drawer
