#pragma once
// The SSECTORS lump of a level: clear_sub_sectors empties the level map's `sub_sectors` list before
// load_sub_sectors fills it anew.

#include "framework/app.hpp"
#include "zarn/level/load_level/load_level.hpp"

namespace zarn::level::load_level::sub_sectors {

// Despawns every entity of the `sub_sectors` list and empties it.
void clear_sub_sectors(framework::Commands commands, framework::ResMut<LevelMap> level_map);

struct LoadSubSectorsPlugin {
    void build(framework::App& app) const;
};

}  // namespace zarn::level::load_level::sub_sectors
