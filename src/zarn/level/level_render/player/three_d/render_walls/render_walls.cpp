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
    app.init_resource<level_arrays::VertexAngles>();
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
    const auto& map = world.resource<load_level::LevelMap>();
    const auto& arrays = world.resource<level_arrays::LevelArrays>();
    if (!level_arrays::describes(arrays, map)) return;
    auto player =
        framework::Query<framework::With<Player>, const Position, const map_object::PlayerAngle>(
            &world, 0, 0)
            .single();
    if (!player) return;
    // The viewer, read once for the whole walk: the pipeline's systems read it from here.
    const Position& position = std::get<1>(*player);
    const engine_core::geometry::Fixed x = position.x;
    const engine_core::geometry::Fixed y = position.y;
    auto& viewer = world.resource<level_arrays::FrameViewer>();
    viewer = level_arrays::frame_viewer(x, y, position.z, std::get<2>(*player).angle);

    auto& requests = world.events<extract::ExtractSegments>();
    auto* schedule = world.find_schedule(framework::schedule_id(RenderSubSectorSchedule{}));
    if (schedule == nullptr) framework::fatal("RenderSubSectorSchedule was never added");

    // First the order of the visits, nearest first: the walk of the tree alone, which reads only
    // the nodes. Below a node whose box lies outside the view every sub-sector is marked as
    // outside it; below one whose box lies well inside it no box is tested. Then the pipeline
    // runs for each sub-sector in that order.
    using level_arrays::INSIDE;
    using level_arrays::LEAF;
    using level_arrays::OUTSIDE;
    using level_arrays::PLACE;
    // Both lists are as long as a walk of this level needs, which does not depend on the viewer:
    // they grow once for a new level, never during a walk.
    if (stack->indexes.size() < arrays.walk_depth) stack->indexes.resize(arrays.walk_depth);
    if (stack->visits.size() < arrays.walk_visits) stack->visits.resize(arrays.walk_visits);
    std::uint32_t* const bottom = stack->indexes.data();
    std::uint32_t* top = bottom;
    std::uint32_t* const visits = stack->visits.data();
    std::uint32_t* visit = visits;
    const level_arrays::NodeRecord* const nodes = arrays.nodes.data();
    const level_arrays::ViewLines& lines = viewer.lines;
    *top++ = arrays.root_child;
    do {
        const std::uint32_t child = *--top;
        if (child & LEAF) {
            *visit++ = child & (PLACE | OUTSIDE);
            continue;
        }
        const level_arrays::NodeRecord& node = nodes[child & PLACE];
        std::uint32_t below = child & (OUTSIDE | INSIDE);
        if (below == 0) below = level_arrays::walk_verdict(lines, node.box);
        // The child on the viewer's side is walked first: a sub-sector there is visited at once,
        // rather than put on the stack and taken off again.
        const bool back = level_arrays::on_back_side(node, x, y);
        const std::uint32_t near = (back ? node.left : node.right) | below;
        *top++ = (back ? node.right : node.left) | below;
        if (near & LEAF)
            *visit++ = near & (PLACE | OUTSIDE);
        else
            *top++ = near;
    } while (top != bottom);

    if (auto* angles = world.try_resource<level_arrays::VertexAngles>())
        level_arrays::begin_walk(*angles);
    const std::uint32_t* const walked = visit;
    const level_arrays::SubSectorRecord* records = arrays.sub_sectors.data();
    // The visits read the records as they come: fetching them a few visits ahead gained no time
    // and cost a dozen instructions a visit.
    for (const std::uint32_t* v = visits; v != walked; ++v) {
        const std::uint32_t visiting = *v;
        const std::uint32_t place = visiting & PLACE;
        const level_arrays::SubSectorRecord* const record = records + place;
        viewer.visiting = place;
        viewer.visiting_outside = (visiting & OUTSIDE) != 0;
        viewer.visiting_record = record;
        requests.send(extract::ExtractSegments{record->sub_sector});
        schedule->run(world);
    }
    viewer.walking = false;
    viewer.visiting = level_arrays::NONE;
    viewer.visiting_record = nullptr;
    viewer.visiting_outside = false;
    viewer.extracted = level_arrays::NONE;
}

}  // namespace zarn::level::level_render::player::three_d::render_walls
