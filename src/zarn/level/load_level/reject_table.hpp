#pragma once
// The REJECT lump of a level, kept in the level map by load_reject_table.

#include "framework/forward.hpp"
#include "zarn/level/load_level/load_level.hpp"

namespace zarn::level::load_level::reject_table {

// Keeps the REJECT lump in `reject_table`, with the number of sectors loaded.
framework::Result<void> load_reject_table(framework::EventReader<LoadLevelLump> lumps,
                                          framework::ResMut<engine_core::wad_system::WadSystem> wad,
                                          framework::ResMut<LevelMap> level_map);

struct LoadRejectTablePlugin {
    void build(framework::App& app) const;
};

}  // namespace zarn::level::load_level::reject_table
