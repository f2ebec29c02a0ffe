#pragma once
// The BLOCKMAP lump of a level, kept in the level map by load_block_map.

#include "framework/app.hpp"
#include "zarn/level/load_level/load_level.hpp"

namespace zarn::level::load_level::block_map {

struct LoadBlockMapPlugin {
    void build(framework::App& app) const;
};

}  // namespace zarn::level::load_level::block_map
