#include "zarn/level/load_level/nodes.hpp"

#include <fmt/format.h>

#include <array>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine_core/app/app.hpp"
#include "framework/app.hpp"

namespace zarn::level::load_level::nodes {

namespace geometry = engine_core::geometry;
namespace defs = engine_core::wad_system::defs;
using geometry::BspChild;

void clear_nodes(framework::Commands commands, framework::ResMut<LevelMap> level_map) {
    // A spare list of the world's, so that its memory serves every load.
    std::vector<framework::Entity> despawned = commands.entity_list();
    despawned.reserve(level_map->nodes.size());
    for (const engine_core::geometry::BspChild& child : level_map->nodes) {
        if (child.is_node()) despawned.push_back(child.entity);
    }
    commands.despawn_batch(std::move(despawned));
    level_map->nodes.clear();
}

namespace {

std::string child_text(std::uint16_t child, std::optional<std::uint16_t> parent) {
    return parent ? fmt::format("load_nodes: child {} of node {}", child, *parent)
                  : fmt::format("load_nodes: child {}", child);
}

std::array<geometry::Fixed, 4> node_box(const defs::WadNodeBox& box) {
    return {box.top, box.bottom, box.left, box.right};
}

// A child met on the walk: a sub-sector by its list index, or a finished node by its place in
// the walk's post-order, whose entity is spawned once the walk ends.
struct Child {
    bool is_node = false;
    std::uint32_t at = 0;
};

// A node record finished by the walk, with its children.
struct Finished {
    std::uint16_t record = 0;
    Child right;
    Child left;
};

// The walk of the records from one child number: every node it finishes, in post-order, and the
// text of the first child number that does not lead into a tree, if any.
struct Walk {
    std::vector<Finished> finished;
    std::optional<Child> result;
    std::optional<std::string> error;
};

// Where a child number leads: to a sub-sector (a finished child) or a node record not reached
// before; or nowhere, for a sub-sector or node record that does not exist or a node reached
// again. Its text is made only for a child that leads nowhere.
struct Step {
    enum class Lead : std::uint8_t { SubSector, Node, MissingSubSector, MissingNode, ReachedAgain };
    Lead lead = Lead::Node;
    std::uint16_t index = 0;  // the sub-sector's list index or the node's record number

    bool failed() const { return lead > Lead::Node; }
};

Step resolve(std::uint16_t child, std::size_t record_count, std::size_t sub_sector_count,
             std::vector<std::uint8_t>& reached) {
    using Lead = Step::Lead;
    if ((child & defs::WadNode::sub_sector_flag) != 0) {
        const std::uint16_t index = child & 0x7FFF;
        return {index < sub_sector_count ? Lead::SubSector : Lead::MissingSubSector, index};
    }
    if (child >= record_count) return {Lead::MissingNode, child};
    // In a tree every node has one parent: a node reached again closes a cycle or is shared.
    if (reached[child] != 0) return {Lead::ReachedAgain, child};
    reached[child] = 1;
    return {Lead::Node, child};
}

std::string step_error(const Step& step, std::uint16_t child, std::optional<std::uint16_t> parent) {
    switch (step.lead) {
        case Step::Lead::MissingSubSector:
            return fmt::format("{} names sub-sector {}, which does not exist",
                               child_text(child, parent), step.index);
        case Step::Lead::MissingNode:
            return fmt::format("{} names node {}, which does not exist", child_text(child, parent),
                               step.index);
        default:
            return fmt::format("{} reaches node {} a second time", child_text(child, parent),
                               step.index);
    }
}

// Walks the tree from `child` with a stack of its own: a node record's right subtree first,
// then its left, then the node itself.
Walk walk_tree(std::uint16_t child, std::span<const defs::WadNode> records,
               std::size_t sub_sector_count) {
    Walk walk;
    std::vector<std::uint8_t> reached(records.size(), 0);
    const Step first = resolve(child, records.size(), sub_sector_count, reached);
    if (first.failed()) {
        walk.error = step_error(first, child, std::nullopt);
        return walk;
    }
    if (first.lead == Step::Lead::SubSector) {
        walk.result = Child{false, first.index};
        return walk;
    }
    struct Frame {
        std::uint16_t record = 0;
        bool right_done = false;
        Child right;
    };
    std::vector<Frame> stack;
    stack.push_back({first.index, false, {}});
    walk.finished.reserve(records.size());
    // The subtree just finished, to hand to the frame on top of the stack.
    std::optional<Child> done;
    while (!stack.empty()) {
        Frame& top = stack.back();
        if (done && !top.right_done) {
            top.right = *done;
            top.right_done = true;
            done.reset();
        } else if (done) {
            walk.finished.push_back({top.record, top.right, *done});
            done = Child{true, static_cast<std::uint32_t>(walk.finished.size() - 1)};
            stack.pop_back();
            continue;
        }
        const defs::WadNode& record = records[top.record];
        const std::uint16_t next = top.right_done ? record.left_child : record.right_child;
        const Step step = resolve(next, records.size(), sub_sector_count, reached);
        if (step.failed()) {
            walk.error = step_error(step, next, top.record);
            return walk;
        }
        if (step.lead == Step::Lead::SubSector) {
            done = Child{false, step.index};
        } else {
            stack.push_back({step.index, false, {}});
        }
    }
    walk.result = done;
    return walk;
}

}  // namespace

framework::Result<BspChild> build_bsp_node(std::uint16_t child,
                                           std::span<const defs::WadNode> records,
                                           framework::Commands& commands, LevelMap& level_map) {
    Walk walk = walk_tree(child, records, level_map.sub_sectors.size());
    // The nodes are spawned together once the walk is over: the same entities, in the same
    // order, as spawning each node when it is finished.
    const std::size_t count = walk.finished.size();
    std::vector<framework::Entity> entities = commands.entity_list();
    commands.spawn_empty_batch(count, entities);
    const auto to_child = [&](Child c) {
        return c.is_node ? BspChild::node(entities[c.at])
                         : BspChild::sub_sector(level_map.sub_sectors[c.at]);
    };
    std::vector<geometry::BranchNode> branch_nodes =
        commands.batch_values<geometry::BranchNode>(count);
    // Every field given at once, as for lines and segments: a node made empty first and then
    // filled writes its memory twice.
    for (std::size_t i = 0; i < count; ++i) {
        const Finished& node = walk.finished[i];
        const defs::WadNode& record = records[node.record];
        branch_nodes.push_back({
            .right = to_child(node.right),
            .left = to_child(node.left),
            .right_box = node_box(record.right_box),
            .left_box = node_box(record.left_box),
            .x = geometry::to_fixed(record.x),
            .y = geometry::to_fixed(record.y),
            .dx = geometry::to_fixed(record.dx),
            .dy = geometry::to_fixed(record.dy),
        });
    }
    // Listed in one pass after the nodes, so that the list's ends stay in registers.
    const std::size_t first_listed = level_map.nodes.size();
    level_map.nodes.resize(first_listed + count);
    BspChild* listed = level_map.nodes.data() + first_listed;
    for (std::size_t i = 0; i < count; ++i) listed[i] = BspChild::node(entities[i]);
    const std::optional<BspChild> result =
        walk.result ? std::optional<BspChild>(to_child(*walk.result)) : std::nullopt;
    commands.insert_batch(std::move(entities), std::move(branch_nodes));
    if (walk.error) return framework::fail(std::move(*walk.error));
    return *result;
}

framework::Result<void> load_nodes(framework::EventReader<LoadLevelLump> lumps,
                                   framework::ResMut<engine_core::wad_system::WadSystem> wad,
                                   framework::Commands commands,
                                   framework::ResMut<LevelMap> level_map,
                                   framework::Local<std::vector<defs::WadNode>> records) {
    const LoadLevelLump* lump = lumps.last();
    if (lump == nullptr) return {};
    FRAMEWORK_TRY_ASSIGN(const auto lump_records,
                         read_lump_records<defs::WadNode>(*wad, *lump, NODES_OFFSET));
    // The root is named by its record number as a child number, and a child number with bit 15
    // set names a sub-sector: past 32,768 records the root could not be a node.
    const std::size_t count = lump_records.count;
    if (count == 0 || count > defs::WadNode::sub_sector_flag)
        return framework::fail("load_nodes: incorrect node_num!");
    // The records are kept between loads, so that their memory serves the next level.
    records->clear();
    records->reserve(count);
    for (std::size_t i = 0; i < count; ++i) records->push_back(lump_records[i]);
    FRAMEWORK_TRY(
        build_bsp_node(static_cast<std::uint16_t>(count - 1), *records, commands, *level_map));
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
