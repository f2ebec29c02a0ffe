#include "zarn/level/load_level/nodes.hpp"

#include <fmt/format.h>

#include <string>
#include <vector>

#include "engine_core/app/app.hpp"
#include "framework/app.hpp"

namespace zarn::level::load_level::nodes {

namespace geometry = engine_core::geometry;
namespace defs = engine_core::wad_system::defs;
using geometry::BspChild;

void clear_nodes(framework::Commands commands, framework::ResMut<LevelMap> level_map) {
    std::vector<framework::Entity> despawned;
    despawned.reserve(level_map->nodes.size());
    for (const engine_core::geometry::BspChild& child : level_map->nodes) {
        if (child.is_node()) despawned.push_back(child.entity);
    }
    commands.despawn_batch(std::move(despawned));
    level_map->nodes.clear();
}

namespace {

// Where a child number leads: to a sub-sector, which is a finished child, or into a node record.
struct Step {
    std::optional<BspChild> leaf;
    std::uint16_t record = 0;
};

std::string child_text(std::uint16_t child, std::optional<std::uint16_t> parent) {
    return parent ? fmt::format("load_nodes: child {} of node {}", child, *parent)
                  : fmt::format("load_nodes: child {}", child);
}

framework::Result<Step> resolve(std::uint16_t child, std::optional<std::uint16_t> parent,
                                std::size_t record_count, const LevelMap& level_map,
                                std::vector<std::uint8_t>& reached) {
    if ((child & defs::WadNode::sub_sector_flag) != 0) {
        const std::uint16_t index = child & 0x7FFF;
        if (index >= level_map.sub_sectors.size())
            return framework::fail(fmt::format("{} names sub-sector {}, which does not exist",
                                               child_text(child, parent), index));
        return Step{BspChild::sub_sector(level_map.sub_sectors[index])};
    }
    if (child >= record_count)
        return framework::fail(fmt::format("{} names node {}, which does not exist",
                                           child_text(child, parent), child));
    // In a tree every node has one parent: a node reached again closes a cycle or is shared.
    if (reached[child] != 0)
        return framework::fail(
            fmt::format("{} reaches node {} a second time", child_text(child, parent), child));
    reached[child] = 1;
    return Step{std::nullopt, child};
}

std::array<geometry::Fixed, 4> node_box(const defs::WadNodeBox& box) {
    return {box.top, box.bottom, box.left, box.right};
}

}  // namespace

framework::Result<BspChild> build_bsp_node(std::uint16_t child,
                                           std::span<const defs::WadNode> records,
                                           framework::Commands& commands, LevelMap& level_map) {
    std::vector<std::uint8_t> reached(records.size(), 0);
    FRAMEWORK_TRY_ASSIGN(auto first,
                         resolve(child, std::nullopt, records.size(), level_map, reached));
    if (first.leaf) return *first.leaf;

    // A node record being walked: its right child first, then its left, then the node itself.
    struct Frame {
        std::uint16_t record = 0;
        bool right_done = false;
        BspChild right;
    };
    std::vector<Frame> stack;
    stack.push_back({first.record, false, {}});
    std::vector<framework::Entity> entities;
    entities.reserve(records.size());
    std::vector<geometry::BranchNode> branch_nodes =
        commands.batch_values<geometry::BranchNode>(records.size());
    // The subtree just finished, to hand to the frame on top of the stack.
    std::optional<BspChild> finished;
    framework::Result<void> failed;
    while (!stack.empty()) {
        Frame& top = stack.back();
        const defs::WadNode& record = records[top.record];
        if (finished && !top.right_done) {
            top.right = *finished;
            top.right_done = true;
            finished.reset();
        } else if (finished) {
            const framework::Entity entity = commands.spawn();
            entities.push_back(entity);
            branch_nodes.push_back({.right = top.right,
                                    .left = *finished,
                                    .right_box = node_box(record.right_box),
                                    .left_box = node_box(record.left_box),
                                    .x = geometry::to_fixed(record.x),
                                    .y = geometry::to_fixed(record.y),
                                    .dx = geometry::to_fixed(record.dx),
                                    .dy = geometry::to_fixed(record.dy)});
            level_map.nodes.push_back(BspChild::node(entity));
            finished = BspChild::node(entity);
            stack.pop_back();
            continue;
        }
        const std::uint16_t next = top.right_done ? record.left_child : record.right_child;
        auto step = resolve(next, top.record, records.size(), level_map, reached);
        if (!step) {
            failed = framework::fail(std::move(step.error()));
            break;
        }
        if (step->leaf) {
            finished = step->leaf;
        } else {
            stack.push_back({step->record, false, {}});
        }
    }
    commands.insert_batch(std::move(entities), std::move(branch_nodes));
    FRAMEWORK_TRY(failed);
    return *finished;
}

framework::Result<void> load_nodes(framework::EventReader<LoadLevelLump> lumps,
                                   framework::ResMut<engine_core::wad_system::WadSystem> wad,
                                   framework::Commands commands,
                                   framework::ResMut<LevelMap> level_map) {
    const LoadLevelLump* lump = lumps.last();
    if (lump == nullptr) return {};
    FRAMEWORK_TRY_ASSIGN(auto records, read_level_lump<defs::WadNodes>(*wad, *lump, NODES_OFFSET));
    // The root is named by its record number as a child number, and a child number with bit 15
    // set names a sub-sector: past 32,768 records the root could not be a node.
    const std::size_t count = records.records.size();
    if (count == 0 || count > defs::WadNode::sub_sector_flag)
        return framework::fail("load_nodes: incorrect node_num!");
    FRAMEWORK_TRY(build_bsp_node(static_cast<std::uint16_t>(count - 1), records.records, commands,
                                 *level_map));
    return {};
}

void LoadNodesPlugin::build(framework::App& app) const {
    add_loader_systems(
        app, LoaderSet::Nodes,
        framework::chain(framework::system<&clear_nodes>(),
                         framework::pipe(framework::system<&load_nodes>(),
                                         framework::system<&engine_core::app::exit_error>())));
    order_loader_after(app, LoaderSet::Nodes, LoaderSet::SubSectors);
}

}  // namespace zarn::level::load_level::nodes
