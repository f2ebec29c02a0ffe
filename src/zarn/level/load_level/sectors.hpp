#pragma once
// The SECTORS lump of a level: clear_sectors empties the level map's `sectors` list before
// load_sectors fills it anew.

#include "framework/forward.hpp"
#include "zarn/level/load_level/load_level.hpp"

namespace zarn::level::load_level::sectors {

// Despawns every entity of the `sectors` list and empties it.
void clear_sectors(framework::Commands commands, framework::ResMut<LevelMap> level_map);

// Spawns one Sector per SECTORS record, in record order, and lists it in `sectors`.
framework::Result<void> load_sectors(framework::EventReader<LoadLevelLump> lumps,
                                     framework::ResMut<engine_core::wad_system::WadSystem> wad,
                                     framework::Commands commands,
                                     framework::ResMut<LevelMap> level_map);

struct LoadSectorsPlugin {
    void build(framework::App& app) const;
};

}  // namespace zarn::level::load_level::sectors
