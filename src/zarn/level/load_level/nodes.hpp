#pragma once
// The NODES lump of a level: clear_nodes empties the level map's `nodes` list before load_nodes
// fills it anew.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "framework/forward.hpp"
#include "zarn/level/load_level/load_level.hpp"

namespace zarn::level::load_level::nodes {

// Despawns the BranchNode entity of every `Node` entry (sub-sector entries belong to the
// sub-sector list) and empties the list.
void clear_nodes(framework::Commands commands, framework::ResMut<LevelMap> level_map);

// Spawns the BranchNode of every node record that the root (the last record) reaches and lists
// them in `nodes`, each after both its subtrees. The walk keeps its own stack, as deep as the
// tree; child numbers that do not form a tree (a record reached a second time, which a cycle
// also does, or a node or sub-sector that does not exist) end it with a text naming the child.
// The nodes finished before that stay spawned and listed. Gives the BspChild for `child`.
framework::Result<engine_core::geometry::BspChild> build_bsp_node(
    std::uint16_t child, std::span<const engine_core::wad_system::defs::WadNode> records,
    framework::Commands& commands, LevelMap& level_map);

// Builds the tree from the last NODES record; fails on a lump of no records or of more than
// 32,768 (whose last record number would read as a sub-sector's).
framework::Result<void> load_nodes(
    framework::EventReader<LoadLevelLump> lumps,
    framework::ResMut<engine_core::wad_system::WadSystem> wad, framework::Commands commands,
    framework::ResMut<LevelMap> level_map,
    framework::Local<std::vector<engine_core::wad_system::defs::WadNode>> records);

struct LoadNodesPlugin {
    void build(framework::App& app) const;
};

}  // namespace zarn::level::load_level::nodes
