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

namespace detail {
// A child met on the tree walk: a sub-sector by its list index, or a finished node by its place
// in the walk's post-order, whose entity is spawned once the walk ends.
struct Child {
    bool is_node = false;
    std::uint32_t at = 0;
};

// A node record on the walk's stack, with its right subtree once that is finished.
struct Frame {
    std::uint16_t record = 0;
    bool right_done = false;
    Child right;
};

// A node record finished by the walk, with its children.
struct Finished {
    std::uint16_t record = 0;
    Child right;
    Child left;
};

// The child numbers of one node record, right then left.
struct Children {
    std::uint16_t right = 0;
    std::uint16_t left = 0;
};
}  // namespace detail

// The memory of the tree walk, kept between loads so that it serves the next level.
struct NodeWalk {
    // Per node record: its child numbers, read from the lump in one pass in record order, which
    // the walk then follows from record to record in a list a seventh of the lump's size.
    std::vector<detail::Children, framework::UnsetOnResize<detail::Children>> children;
    std::vector<std::uint8_t> reached;       // per node record: reached by the walk
    std::vector<detail::Frame> stack;        // the node records whose subtrees are under way
    std::vector<detail::Finished> finished;  // the finished node records, in post-order
};

// Spawns the BranchNode of every node record that `child` reaches and lists them in `nodes`,
// each after both its subtrees. `records` are the bytes of the NODES lump, a whole number of
// records. The walk keeps its own stack, as deep as the tree; child numbers that do not form a
// tree (a record reached a second time, which a cycle also does, or a node or sub-sector that
// does not exist) end it with a text naming the child. The nodes finished before that stay
// spawned and listed. Gives the BspChild for `child`.
framework::Result<engine_core::geometry::BspChild> build_bsp_node(
    std::uint16_t child, std::span<const std::uint8_t> records, framework::Commands& commands,
    LevelMap& level_map, NodeWalk& memory);

// Builds the tree from the last NODES record; fails on a lump of no records or of more than
// 32,768 (whose last record number would read as a sub-sector's).
framework::Result<void> load_nodes(framework::EventReader<LoadLevelLump> lumps,
                                   framework::ResMut<engine_core::wad_system::WadSystem> wad,
                                   framework::Commands commands,
                                   framework::ResMut<LevelMap> level_map,
                                   framework::Local<NodeWalk> memory);

struct LoadNodesPlugin {
    void build(framework::App& app) const;
};

}  // namespace zarn::level::load_level::nodes
