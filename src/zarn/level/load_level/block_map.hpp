#pragma once
// The BLOCKMAP lump of a level, kept in the level map by load_block_map.

#include "framework/forward.hpp"
#include "zarn/level/load_level/load_level.hpp"

namespace zarn::level::load_level::block_map {

// Keeps the BLOCKMAP lump, read straight from its file (not through the cache), in `block_map`.
// The lump's size is checked against its file before its buffer is made.
framework::Result<void> load_block_map(framework::EventReader<LoadLevelLump> lumps,
                                       framework::Res<engine_core::wad_system::WadSystem> wad,
                                       framework::ResMut<LevelMap> level_map,
                                       framework::Local<std::vector<std::uint8_t>> buffer);

struct LoadBlockMapPlugin {
    void build(framework::App& app) const;
};

}  // namespace zarn::level::load_level::block_map
