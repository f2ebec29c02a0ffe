#pragma once
// The SIDEDEFS lump of a level: clear_sides empties the level map's `sides` list before
// load_side_defs fills it anew.

#include "framework/forward.hpp"
#include "zarn/level/load_level/load_level.hpp"

namespace zarn::level::load_level::side_defs {

// Despawns every entity of the `sides` list and empties it.
void clear_sides(framework::Commands commands, framework::ResMut<LevelMap> level_map,
                 framework::ResMut<LoadedFields> fields);

// Spawns one Side per SIDEDEFS record, in record order, facing the listed sector its record
// names, and lists it in `sides` (and its sector in the loaded fields). Stops at the first side
// whose sector does not exist.
framework::Result<void> load_side_defs(framework::EventReader<LoadLevelLump> lumps,
                                       framework::ResMut<engine_core::wad_system::WadSystem> wad,
                                       framework::Commands commands,
                                       framework::ResMut<LevelMap> level_map,
                                       framework::ResMut<LoadedFields> fields);

struct LoadSidesPlugin {
    void build(framework::App& app) const;
};

}  // namespace zarn::level::load_level::side_defs
