#pragma once
// The LINEDEFS lump of a level: clear_level_lines empties the level map's `lines` list before
// load_line_defs fills it anew.

#include <fmt/format.h>

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "framework/forward.hpp"
#include "zarn/level/load_level/load_level.hpp"

namespace zarn::level::load_level::line_defs {

// Despawns every entity of the `lines` list and empties it.
void clear_level_lines(framework::Commands commands, framework::ResMut<LevelMap> level_map,
                       framework::ResMut<LoadedFields> fields);

// The listed vertex of that number.
framework::Result<framework::Entity> find_vertex(std::uint16_t number, const LevelMap& level_map);

// The sector of the listed side of that number, given the sector of every listed side by list
// index; nothing for 0xFFFF (no side).
inline framework::Result<std::optional<framework::Entity>> find_side(
    std::uint16_t number, std::span<const framework::Entity> side_sectors) {
    if (number == engine_core::wad_system::defs::WadLineDef::no_side)
        return std::optional<framework::Entity>{};
    if (number >= side_sectors.size())
        return framework::fail(fmt::format("find_side: could not find side with id {}", number));
    return std::optional<framework::Entity>{side_sectors[number]};
}

// What load_line_defs reads of the listed vertexes and sides, by list index, when the loaded
// fields do not hold it; kept between loads so that its memory serves the next level.
struct ListedGeometry {
    std::vector<engine_core::geometry::Vertex> vertexes;
    std::vector<framework::Entity> side_sectors;  // the sector of each listed side
};

// Spawns one Line per LINEDEFS record, in record order, between its listed vertexes and with its
// listed sides, and lists it in `lines` (and what it gives a segment in the loaded fields). Stops
// at the first line whose vertex or side does not exist; a line always needs a front side. The
// vertexes and sides are read from the loaded fields, or from their components where the fields
// do not match the lists.
framework::Result<void> load_line_defs(
    framework::EventReader<LoadLevelLump> lumps,
    framework::ResMut<engine_core::wad_system::WadSystem> wad,
    framework::Query<const engine_core::geometry::Vertex> vertexes,
    framework::Query<const engine_core::geometry::Side> sides, framework::Commands commands,
    framework::ResMut<LevelMap> level_map, framework::ResMut<LoadedFields> fields,
    framework::Local<ListedGeometry> resolved);

struct LoadLinesPlugin {
    void build(framework::App& app) const;
};

}  // namespace zarn::level::load_level::line_defs
