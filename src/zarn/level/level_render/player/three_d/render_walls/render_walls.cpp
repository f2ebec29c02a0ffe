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
    // outside it. Then the pipeline runs for each sub-sector in that order, with the records it
    // reads fetched a few visits ahead.
    using level_arrays::LEAF;
    using level_arrays::OUTSIDE;
    auto& pending = stack->indexes;
    auto& visits = stack->visits;
    pending.clear();
    visits.clear();
    // Never deeper than the tree, never more visits than sub-sectors: both grow once for a new
    // level, not per frame.
    pending.reserve(arrays.nodes.size() + 1);
    visits.reserve(arrays.sub_sectors.size());
    pending.push_back(arrays.root_child);
    while (!pending.empty()) {
        std::uint32_t child = pending.back();
        pending.pop_back();
        if (child & LEAF) {
            visits.push_back(child & ~LEAF);
            continue;
        }
        const std::uint32_t outside = child & OUTSIDE;
        child &= ~OUTSIDE;
        const level_arrays::NodeRecord& node = arrays.nodes[child];
        const std::uint32_t below =
            outside || level_arrays::box_outside_view(viewer, arrays.node_boxes[child]) ? OUTSIDE
                                                                                        : 0;
        // The child on the viewer's side goes on top, so it is walked first.
        if (level_arrays::on_back_side(node, x, y)) {
            pending.push_back(node.right | below);
            pending.push_back(node.left | below);
        } else {
            pending.push_back(node.left | below);
            pending.push_back(node.right | below);
        }
    }

    if (auto* angles = world.try_resource<level_arrays::VertexAngles>())
        level_arrays::begin_walk(*angles);
    const level_arrays::SubSectorRecord* records = arrays.sub_sectors.data();
    const level_arrays::SegmentEnds* ends = arrays.segment_ends.data();
    // A record is fetched a few visits ahead, and the segment ends it names (which culling
    // reads unless the sub-sector lies outside the view) once the record has arrived.
    constexpr std::size_t RECORD_AHEAD = 4;
    constexpr std::size_t ENDS_AHEAD = 2;
    const std::size_t count = visits.size();
    for (std::size_t k = 0; k < count; ++k) {
        if (k + RECORD_AHEAD < count)
            __builtin_prefetch(&records[visits[k + RECORD_AHEAD] & ~OUTSIDE]);
        if (k + ENDS_AHEAD < count && !(visits[k + ENDS_AHEAD] & OUTSIDE)) {
            const level_arrays::SubSectorRecord& ahead = records[visits[k + ENDS_AHEAD]];
            if (ahead.segment_count != 0) __builtin_prefetch(&ends[ahead.first_segment]);
        }
        viewer.visiting = visits[k] & ~OUTSIDE;
        viewer.visiting_outside = (visits[k] & OUTSIDE) != 0;
        viewer.visiting_record = &records[viewer.visiting];
        requests.send(extract::ExtractSegments{viewer.visiting_record->sub_sector});
        schedule->run(world);
    }
    viewer.walking = false;
    viewer.visiting = level_arrays::NONE;
    viewer.visiting_record = nullptr;
    viewer.visiting_outside = false;
    viewer.extracted = level_arrays::NONE;
}

}  // namespace zarn::level::level_render::player::three_d::render_walls
