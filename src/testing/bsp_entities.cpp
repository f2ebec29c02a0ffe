/*
 * Spawns the sub-sectors and nodes of a built level as entities and lists them in the level map.
 * One sector is spawned first and shared by all the sub-sectors; the nodes come last, since each
 * refers to children that must already be entities. The builder's numbers serve as indexes into
 * the lists filled here.
 */
#include "testing/bsp_entities.hpp"

#include "framework/fatal.hpp"

namespace testing_support {

using engine_core::geometry::BranchNode;
using engine_core::geometry::BspChild;
using engine_core::geometry::SubSector;

namespace {

// The record's box values are 16.16 already.
std::array<engine_core::geometry::Fixed, 4> box_of(const WadNodeBox& box) {
    return {box.top, box.bottom, box.left, box.right};
}

}  // namespace

void spawn_bsp_tree(framework::World& world, const BuiltLevel& level,
                    zarn::level::load_level::LevelMap& map) {
    // Emptied first because child indexes from 0: entries left over would shift the sub-sector
    // numbers.
    map.sub_sectors.clear();
    map.nodes.clear();
    map.sectors = {
        world.spawn(engine_core::geometry::Sector{"FLOOR", "CEILING", 0, 128 * 65536, 160, 0, 0})};
    for (const WadSubSector& s : level.sub_sectors)
        map.sub_sectors.push_back(
            world.spawn(SubSector{map.sectors.front(), s.segment_count, s.first_segment}));
    // The builder lists every node after its children, so each child exists when it is needed.
    std::vector<framework::Entity> node_entities;
    auto child = [&](std::uint16_t number) {
        if (number & WadNode::sub_sector_flag) {
            const std::size_t k = number & ~WadNode::sub_sector_flag;
            if (k >= map.sub_sectors.size()) framework::fatal("spawn_bsp_tree: no such sub-sector");
            return BspChild::sub_sector(map.sub_sectors[k]);
        }
        // Node 3 may refer only to nodes 0 to 2; its own number or a later one stops here.
        if (number >= node_entities.size()) framework::fatal("spawn_bsp_tree: nodes out of order");
        return BspChild::node(node_entities[number]);
    };
    for (const WadNode& n : level.nodes) {
        // The node's line is in whole units and becomes 16.16 here, so an x of 64 turns into
        // 4194304.
        BranchNode node{child(n.right_child), child(n.left_child), box_of(n.right_box),
                        box_of(n.left_box),   n.x * 65536,         n.y * 65536,
                        n.dx * 65536,         n.dy * 65536};
        node_entities.push_back(world.spawn(node));
        map.nodes.push_back(BspChild::node(node_entities.back()));
    }
}

}  // namespace testing_support
