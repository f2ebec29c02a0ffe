#pragma once
// The SSECTORS lump of a level: clear_sub_sectors empties the level map's `sub_sectors` list before
// load_sub_sectors fills it anew.

#include <cstdint>
#include <optional>
#include <span>

#include "framework/forward.hpp"
#include "zarn/level/load_level/load_level.hpp"

namespace zarn::level::load_level::sub_sectors {

// Despawns every entity of the `sub_sectors` list and empties it.
void clear_sub_sectors(framework::Commands commands, framework::ResMut<LevelMap> level_map);

// The listed segment of that number.
framework::Result<framework::Entity> find_segment(std::uint16_t number, const LevelMap& level_map);

// Spawns one SubSector per SSECTORS record, in record order, in the sector of its first segment's
// side, and lists it in `sub_sectors`. Stops at the first whose first segment does not exist. The
// segments' sectors are read from the loaded fields, or from the Segment components where the
// fields do not match the list.
framework::Result<void> load_sub_sectors(
    framework::EventReader<LoadLevelLump> lumps,
    framework::ResMut<engine_core::wad_system::WadSystem> wad,
    framework::Query<const engine_core::geometry::Segment> segments, framework::Commands commands,
    framework::ResMut<LevelMap> level_map, framework::Res<LoadedFields> fields);

struct LoadSubSectorsPlugin {
    void build(framework::App& app) const;
};

}  // namespace zarn::level::load_level::sub_sectors
