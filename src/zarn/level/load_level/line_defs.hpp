#pragma once
// The LINEDEFS lump of a level: clear_level_lines empties the level map's `lines` list before
// load_line_defs fills it anew.

#include <cstdint>
#include <optional>
#include <span>

#include "framework/forward.hpp"
#include "zarn/level/load_level/load_level.hpp"

namespace zarn::level::load_level::line_defs {

// Despawns every entity of the `lines` list and empties it.
void clear_level_lines(framework::Commands commands, framework::ResMut<LevelMap> level_map);

// The listed vertex of that number.
framework::Result<framework::Entity> find_vertex(std::uint16_t number, const LevelMap& level_map);

// The sector of the listed side of that number, given the sector of every listed side by list
// index; nothing for 0xFFFF (no side).
framework::Result<std::optional<framework::Entity>> find_side(
    std::uint16_t number, std::span<const framework::Entity> side_sectors);

// Spawns one Line per LINEDEFS record, in record order, between its listed vertexes and with its
// listed sides, and lists it in `lines`. Stops at the first line whose vertex or side does not
// exist; a line always needs a front side.
framework::Result<void> load_line_defs(
    framework::EventReader<LoadLevelLump> lumps,
    framework::ResMut<engine_core::wad_system::WadSystem> wad,
    framework::Query<const engine_core::geometry::Vertex> vertexes,
    framework::Query<const engine_core::geometry::Side> sides, framework::Commands commands,
    framework::ResMut<LevelMap> level_map);

struct LoadLinesPlugin {
    void build(framework::App& app) const;
};

}  // namespace zarn::level::load_level::line_defs
