#include "zarn/level/level_render/player/three_d/render_walls/render_walls.hpp"

#include <fmt/format.h>

#include "framework/app.hpp"
#include "framework/fatal.hpp"
#include "zarn/level/level_render/player/three_d/level_arrays.hpp"
#include "zarn/level/level_render/player/three_d/render_walls/cull/cull.hpp"
#include "zarn/level/level_render/player/three_d/render_walls/draw_columns/draw_columns.hpp"
#include "zarn/level/level_render/player/three_d/render_walls/extract/extract.hpp"
#include "zarn/level/level_render/player/three_d/render_walls/horizontal_clip/horizontal_clip.hpp"
#include "zarn/level/level_render/player/three_d/three_d_set.hpp"
#include "zarn/level/load_level/load_level.hpp"
#include "zarn/level/map_object/player.hpp"

namespace zarn::level::level_render::player::three_d::render_walls {

using engine_core::geometry::BranchNode;
using engine_core::geometry::BspChild;

void RenderWallsPlugin::build(framework::App& app) const {
    app.add_schedule(RenderSubSectorSchedule{});
    app.configure_sets(RenderSubSectorSchedule{},
                       framework::sets(RenderWallsSet::Extract, RenderWallsSet::Cull,
                                       RenderWallsSet::HorizontalClip, RenderWallsSet::DrawColumns)
                           .chain()
                           .in_set(ThreeDSet::Walls));
    app.add_plugins(extract::ExtractPlugin{}, cull::CullPlugin{},
                    horizontal_clip::HorizontalClipPlugin{}, draw_columns::DrawColumnsPlugin{});
    app.add_systems(framework::Stage::PostUpdate,
                    framework::system<&traverse_bsp_tree>().in_set(ThreeDSet::Walls));
    app.init_resource<level_arrays::LevelArrays>();
    app.init_resource<level_arrays::FrameViewer>();
    app.add_systems(framework::Stage::Update,
                    framework::group(framework::system<&reserve_pipeline_events>(),
                                     framework::system<&level_arrays::lay_out_level_arrays>())
                        .run_if(framework::event_pending<load_level::LoadLevelDone>()));
}

void reserve_pipeline_events(framework::World& world) {
    const auto& map = world.resource<load_level::LevelMap>();
    world.events<extract::ExtractSegments>().reserve(map.sub_sectors.size());
    world.events<cull::CullSegments>().reserve(map.sub_sectors.size());
    world.events<horizontal_clip::HorizontalClipSegment>().reserve(map.segments.size());
    world.events<horizontal_clip::HorizontalClipPassSegment>().reserve(map.segments.size());
    world.events<draw_columns::DrawColumn>().reserve(map.segments.size());
}

void traverse_bsp_tree(framework::World& world, framework::Local<BspStack> stack) {
    using map_object::Player;
    using map_object::Position;
    auto player = framework::Query<framework::With<Player>, const Position>(&world, 0, 0).single();
    if (!player) return;
    // Copied: the pipeline's systems may add components, which can move the stores.
    const Position position = std::get<1>(*player);
    const engine_core::geometry::Fixed x = position.x;
    const engine_core::geometry::Fixed y = position.y;
    const auto root = world.resource<load_level::LevelMap>().root_bsp_node();
    if (!root) return;
    // The viewer, read once for the whole walk (the pipeline's systems read it from here).
    auto& viewer = world.resource<level_arrays::FrameViewer>();
    viewer.walking = false;
    if (const auto* angle = world.get<map_object::PlayerAngle>(std::get<0>(*player)))
        viewer = level_arrays::frame_viewer(x, y, position.z, angle->angle);

    auto& requests = world.events<extract::ExtractSegments>();
    auto* schedule = world.find_schedule(framework::schedule_id(RenderSubSectorSchedule{}));
    if (schedule == nullptr) framework::fatal("RenderSubSectorSchedule was never added");
    auto* nodes = world.try_store<BranchNode>();

    const auto& arrays = world.resource<level_arrays::LevelArrays>();
    if (!arrays.nodes.empty() &&
        arrays.nodes.size() == world.resource<load_level::LevelMap>().nodes.size() &&
        root->entity == arrays.root) {
        // The laid-out tree, in the same order.
        const auto& sub_sectors = world.resource<load_level::LevelMap>().sub_sectors;
        auto& viewer_now = world.resource<level_arrays::FrameViewer>();
        auto& indexes = stack->indexes;
        indexes.clear();
        indexes.reserve(arrays.nodes.size() + 1);
        indexes.push_back(static_cast<std::uint32_t>(arrays.nodes.size() - 1));
        while (!indexes.empty()) {
            const std::uint32_t child = indexes.back();
            indexes.pop_back();
            if (child & level_arrays::LEAF) {
                viewer_now.visiting = child & ~level_arrays::LEAF;
                requests.send(extract::ExtractSegments{sub_sectors[viewer_now.visiting]});
                schedule->run(world);
                continue;
            }
            const level_arrays::NodeRecord& node = arrays.nodes[child];
            BranchNode partition;
            partition.x = node.x;
            partition.y = node.y;
            partition.dx = node.dx;
            partition.dy = node.dy;
            if (engine_core::geometry::point_on_back_side(partition, x, y)) {
                indexes.push_back(node.right);
                indexes.push_back(node.left);
            } else {
                indexes.push_back(node.left);
                indexes.push_back(node.right);
            }
        }
        viewer_now.walking = false;
        viewer_now.visiting = level_arrays::NONE;
        return;
    }

    BspStack::Children& pending = stack->children;
    pending.clear();
    // Never deeper than the tree: grows once for a new level, not per frame.
    pending.reserve(world.resource<load_level::LevelMap>().nodes.size() + 1);
    pending.push_back(*root);
    while (!pending.empty()) {
        const BspChild child = pending.back();
        pending.pop_back();
        if (child.is_node()) {
            const BranchNode* node = nodes ? nodes->get(child.entity) : nullptr;
            if (node == nullptr)
                framework::fatal(fmt::format("the BSP node {}v{} has no BranchNode",
                                             child.entity.index, child.entity.generation));
            // The child on the viewer's side goes on top, so it is walked first.
            if (engine_core::geometry::point_on_back_side(*node, x, y)) {
                pending.push_back(node->right);
                pending.push_back(node->left);
            } else {
                pending.push_back(node->left);
                pending.push_back(node->right);
            }
        } else {
            requests.send(extract::ExtractSegments{child.entity});
            schedule->run(world);
        }
    }
    world.resource<level_arrays::FrameViewer>().walking = false;
}

}  // namespace zarn::level::level_render::player::three_d::render_walls
