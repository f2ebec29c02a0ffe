#pragma once
// The BSP tree of a built level as world entities, the way the level loaders list it: a
// SubSector entity per sub-sector record, a BranchNode entity per node record, and the level
// map's sub-sector and node lists (each node after its subtrees, the root last). Only what a
// walk of the tree reads is made: segments are left out, and every sub-sector lies in one
// sector, the map's only one.

#include "framework/world.hpp"
#include "testing/level_builder.hpp"
#include "zarn/level/load_level/load_level.hpp"

namespace testing_support {

// Replaces the map's sub-sector, node and sector lists with new entities made from the level's
// records (and the one sector).
void spawn_bsp_tree(framework::World& world, const BuiltLevel& level,
                    zarn::level::load_level::LevelMap& map);

}  // namespace testing_support
