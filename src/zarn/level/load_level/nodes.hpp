#pragma once
// The NODES lump of a level: clear_nodes empties the level map's `nodes` list before load_nodes
// fills it anew.

#include "framework/app.hpp"
#include "zarn/level/load_level/load_level.hpp"

namespace zarn::level::load_level::nodes {

// Despawns the BranchNode entity of every `Node` entry (sub-sector entries belong to the
// sub-sector list) and empties the list.
void clear_nodes(framework::Commands commands, framework::ResMut<LevelMap> level_map);

struct LoadNodesPlugin {
    void build(framework::App& app) const;
};

}  // namespace zarn::level::load_level::nodes
