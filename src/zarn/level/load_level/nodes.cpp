#include "zarn/level/load_level/nodes.hpp"

#include <fmt/format.h>

#include <array>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine_core/app/app.hpp"
#include "engine_core/wad_system/little_endian.hpp"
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

using detail::Child;
using detail::Finished;
using detail::Frame;

// Where a child number leads: to a sub-sector (a finished child) or a node record not reached
// before; or nowhere, for a sub-sector or node record that does not exist or a node reached
// again. Its text is made only for a child that leads nowhere.
struct Step {
    enum class Lead : std::uint8_t { SubSector, Node, MissingSubSector, MissingNode, ReachedAgain };
    Lead lead = Lead::Node;
    std::uint16_t index = 0;  // the sub-sector's list index or the node's record number

    bool failed() const { return lead > Lead::Node; }
};

// Inlined: the walk resolves two children per node.
[[gnu::always_inline]] inline Step resolve(std::uint16_t child, std::size_t record_count,
                                           std::size_t sub_sector_count, std::uint8_t* reached) {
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

// The outcome of a walk: where `child` leads, or the text of the first child number that does
// not lead into a tree. The nodes it finished are in the walk's memory.
struct Walked {
    std::optional<Child> result;
    std::optional<std::string> error;
    std::size_t finished = 0;
};

// Walks the tree from `child` with a stack of its own: a node record's right subtree first,
// then its left, then the node itself, which is then finished. The stack and the finished nodes
// are kept as long as the records (no walk is deeper or finishes more), written by index.
Walked walk_tree(std::uint16_t child, std::span<const std::uint8_t> records,
                 std::size_t record_count, std::size_t sub_sector_count, NodeWalk& memory) {
    memory.children.resize(record_count);
    detail::Children* children = memory.children.data();
    for (std::size_t r = 0; r < record_count; ++r) {
        const auto record = defs::record_bytes<defs::WadNode>(records, r);
        children[r] = {engine_core::wad_system::le_u16(record, 24),
                       engine_core::wad_system::le_u16(record, 26)};
    }
    memory.reached.assign(record_count, 0);
    if (memory.stack.size() < record_count) memory.stack.resize(record_count);
    if (memory.finished.size() < record_count) memory.finished.resize(record_count);
    std::uint8_t* reached = memory.reached.data();
    Frame* stack = memory.stack.data();
    Finished* finished = memory.finished.data();
    std::size_t finished_count = 0;
    const Step first = resolve(child, record_count, sub_sector_count, reached);
    if (first.failed()) return {std::nullopt, step_error(first, child, std::nullopt), 0};
    if (first.lead == Step::Lead::SubSector) return {Child{false, first.index}, std::nullopt, 0};
    std::size_t depth = 1;
    stack[0] = {first.index, false, {}};
    while (true) {
        Frame& top = stack[depth - 1];
        const std::uint16_t next =
            top.right_done ? children[top.record].left : children[top.record].right;
        const Step step = resolve(next, record_count, sub_sector_count, reached);
        if (step.failed()) [[unlikely]]
            return {std::nullopt, step_error(step, next, top.record), finished_count};
        if (step.lead == Step::Lead::Node) {
            stack[depth++] = {step.index, false, {}};
            continue;
        }
        // A sub-sector ends a subtree: hand it up, finishing every node whose left subtree it
        // ends.
        Child done{false, step.index};
        while (true) {
            Frame& frame = stack[depth - 1];
            if (!frame.right_done) {
                frame.right = done;
                frame.right_done = true;
                break;
            }
            finished[finished_count] = {frame.record, frame.right, done};
            done = Child{true, static_cast<std::uint32_t>(finished_count)};
            ++finished_count;
            if (--depth == 0) return {done, std::nullopt, finished_count};
        }
    }
}

// A node's child box, top, bottom, left and right, from the record's bytes at `at`. Inlined:
// every field is then read straight into the node.
[[gnu::always_inline]] inline std::array<geometry::Fixed, 4> box_at(
    std::span<const std::uint8_t, defs::WadNode::size> record, std::size_t at) {
    using engine_core::wad_system::le_i16;
    return {geometry::to_fixed(le_i16(record, at)), geometry::to_fixed(le_i16(record, at + 2)),
            geometry::to_fixed(le_i16(record, at + 4)), geometry::to_fixed(le_i16(record, at + 6))};
}

}  // namespace

framework::Result<BspChild> build_bsp_node(std::uint16_t child,
                                           std::span<const std::uint8_t> records,
                                           framework::Commands& commands, LevelMap& level_map,
                                           NodeWalk& memory) {
    using engine_core::wad_system::le_i16;
    const std::size_t record_count = records.size() / defs::WadNode::size;
    Walked walk = walk_tree(child, records, record_count, level_map.sub_sectors.size(), memory);
    // The nodes are spawned together once the walk is over: the same entities, in the same
    // order, as spawning each node when it is finished.
    const std::size_t count = walk.finished;
    const Finished* finished = memory.finished.data();
    std::vector<framework::Entity> entities = commands.entity_list();
    commands.spawn_empty_batch(count, entities);
    const framework::Entity* node_entities = entities.data();
    const framework::Entity* sub_sectors = level_map.sub_sectors.data();
    const auto to_child = [&](Child c) {
        return c.is_node ? BspChild::node(node_entities[c.at])
                         : BspChild::sub_sector(sub_sectors[c.at]);
    };
    std::vector<geometry::BranchNode> branch_nodes =
        commands.batch_values<geometry::BranchNode>(count);
    // Every field given at once, as for lines and segments: a node made empty first and then
    // filled writes its memory twice.
    for (std::size_t i = 0; i < count; ++i) {
        const Finished& node = finished[i];
        const auto record = defs::record_bytes<defs::WadNode>(records, node.record);
        branch_nodes.push_back({
            .right = to_child(node.right),
            .left = to_child(node.left),
            .right_box = box_at(record, 8),
            .left_box = box_at(record, 16),
            .x = geometry::to_fixed(le_i16(record, 0)),
            .y = geometry::to_fixed(le_i16(record, 2)),
            .dx = geometry::to_fixed(le_i16(record, 4)),
            .dy = geometry::to_fixed(le_i16(record, 6)),
        });
    }
    // Listed in one pass after the nodes, so that the list's ends stay in registers.
    const std::size_t first_listed = level_map.nodes.size();
    level_map.nodes.resize(first_listed + count);
    BspChild* listed = level_map.nodes.data() + first_listed;
    for (std::size_t i = 0; i < count; ++i) listed[i] = BspChild::node(node_entities[i]);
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
                                   framework::Local<NodeWalk> memory) {
    const LoadLevelLump* lump = lumps.last();
    if (lump == nullptr) return {};
    FRAMEWORK_TRY_ASSIGN(const auto lump_records,
                         read_lump_records<defs::WadNode>(*wad, *lump, NODES_OFFSET));
    // The root is named by its record number as a child number, and a child number with bit 15
    // set names a sub-sector: past 32,768 records the root could not be a node.
    const std::size_t count = lump_records.count;
    if (count == 0 || count > defs::WadNode::sub_sector_flag)
        return framework::fail("load_nodes: incorrect node_num!");
    FRAMEWORK_TRY(build_bsp_node(static_cast<std::uint16_t>(count - 1), lump_records.view(),
                                 commands, *level_map, *memory));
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
