#include "zarn/level/level_render/player/three_d/render_walls/cull/cull.hpp"

#include <fmt/format.h>

#include <functional>

#include "engine_core/geometry/tables.hpp"
#include "framework/app.hpp"
#include "framework/fatal.hpp"
#include "zarn/level/level_render/player/three_d/render_walls/sub_sector_schedule.hpp"

namespace zarn::level::level_render::player::three_d::render_walls::cull {

using engine_core::geometry::Angle;
using engine_core::geometry::Fixed;

WallKind wall_kind(const engine_core::geometry::Sector& front,
                   const engine_core::geometry::Sector* back,
                   const engine_core::geometry::Side& side) {
    if (!back) return WallKind::Solid;
    if (back->ceiling_height <= front.floor_height || back->floor_height >= front.ceiling_height)
        return WallKind::Solid;
    const bool looks_the_same =
        back->floor_height == front.floor_height && back->ceiling_height == front.ceiling_height &&
        back->floor_texture == front.floor_texture &&
        back->ceiling_texture == front.ceiling_texture && back->light_level == front.light_level;
    if (looks_the_same && (side.middle_texture == "-" || side.middle_texture == "AASTINKY"))
        return WallKind::Nothing;
    return WallKind::Open;
}

WallKind wall_kind(const level_arrays::LevelArrays& arrays,
                   const level_arrays::SegmentSides& sides) {
    if (sides.back_sector == level_arrays::NONE) return WallKind::Solid;
    const level_arrays::SectorRecord& front = arrays.sectors[sides.front_sector];
    const level_arrays::SectorRecord& back = arrays.sectors[sides.back_sector];
    if (back.ceiling_height <= front.floor_height || back.floor_height >= front.ceiling_height)
        return WallKind::Solid;
    const bool looks_the_same =
        back.floor_height == front.floor_height && back.ceiling_height == front.ceiling_height &&
        back.floor_flat == front.floor_flat && back.ceiling_flat == front.ceiling_flat &&
        back.light_level == front.light_level;
    return looks_the_same && sides.blank_middle ? WallKind::Nothing : WallKind::Open;
}

void missing_component(const char* what, framework::Entity entity) {
    framework::fatal(fmt::format("the 3D view found no {} for entity {}v{}", what, entity.index,
                                 entity.generation));
}

void CullPlugin::build(framework::App& app) const {
    app.add_event<CullSegments>();
    app.add_systems(RenderSubSectorSchedule{},
                    framework::system<&cull_segments>()
                        .in_set(RenderWallsSet::Cull)
                        .run_if(framework::event_pending<CullSegments>()));
}

void cull_segments(framework::EventReader<CullSegments> requests,
                   framework::Res<horizontal_screen::ScreenLUT> lut,
                   framework::Res<load_level::LevelMap> map,
                   framework::Res<level_arrays::LevelArrays> arrays,
                   framework::Res<level_arrays::FrameViewer> frame_viewer, PlayerView player,
                   framework::Query<const engine_core::geometry::Segment> segments,
                   framework::Query<const engine_core::geometry::Vertex> vertexes,
                   framework::Query<const engine_core::geometry::Sector> sectors,
                   framework::Query<const engine_core::geometry::Side> sides,
                   framework::EventWriter<horizontal_clip::HorizontalClipSegment> solid,
                   framework::EventWriter<horizontal_clip::HorizontalClipPassSegment> open) {
    const CullSegments* request = requests.last();
    if (!request) return;
    Fixed view_x = frame_viewer->x, view_y = frame_viewer->y;
    Angle view_angle = frame_viewer->angle;
    if (!frame_viewer->walking) {
        const auto viewer = player.single();
        if (!viewer) return;
        view_x = std::get<1>(*viewer).x;
        view_y = std::get<1>(*viewer).y;
        view_angle = std::get<2>(*viewer).angle;
    }

    // Where the list lies in the level's segment list, when it lies there and the level's
    // arrays were laid out from that list.
    const std::span<const framework::Entity> all(map->segments);
    const std::span<const framework::Entity> listed = request->segments;
    const std::less<const framework::Entity*> before;
    const bool in_map = !listed.empty() && arrays->segment_ends.size() == all.size() &&
                        !before(listed.data(), all.data()) &&
                        !before(all.data() + all.size(), listed.data() + listed.size());
    const std::size_t first = in_map ? static_cast<std::size_t>(listed.data() - all.data()) : 0;
    const level_arrays::SegmentEnds* laid_out = in_map ? &arrays->segment_ends[first] : nullptr;

    // The list of the laid-out sub-sector just extracted: its segments are the laid-out ones,
    // and none shows when its box lies outside the view.
    bool extracted = false;
    if (in_map && frame_viewer->extracted != level_arrays::NONE) {
        const level_arrays::SubSectorRecord& sub = arrays->sub_sectors[frame_viewer->extracted];
        extracted = first == sub.first_segment && listed.size() == sub.segment_count;
        if (extracted && level_arrays::box_outside_view(*frame_viewer, sub.box)) return;
    }

    // A sub-sector's segments mostly run end to start, so each start is usually the end just
    // measured: its angle is taken from there.
    Fixed previous_x = 0, previous_y = 0;
    Angle previous_angle = 0;
    bool have_previous = false;
    for (std::size_t i = 0; i < listed.size(); ++i) {
        const bool known = extracted ? laid_out[i].segment != framework::Entity::placeholder()
                                     : laid_out && laid_out[i].segment == listed[i];
        const framework::Entity entity = known ? laid_out[i].segment : listed[i];
        level_arrays::SegmentEnds ends;
        if (known) {
            ends = laid_out[i];
        } else {
            const auto& segment = level_component(segments, entity, "Segment");
            const auto& start = level_component(vertexes, segment.start_vertex, "Vertex");
            const auto& end = level_component(vertexes, segment.end_vertex, "Vertex");
            ends = {entity, start.x, start.y, end.x, end.y};
        }
        const Angle angle1 = have_previous && ends.x1 == previous_x && ends.y1 == previous_y
                                 ? previous_angle
                                 : angle_to_point(view_x, view_y, ends.x1, ends.y1);
        const Angle angle2 = angle_to_point(view_x, view_y, ends.x2, ends.y2);
        previous_x = ends.x2;
        previous_y = ends.y2;
        previous_angle = angle2;
        have_previous = true;
        const auto span = clip_to_view(angle1, angle2, view_angle);
        if (!span) continue;
        const std::uint32_t x1 = horizontal_screen::angle_to_x(*lut, span->left);
        const std::uint32_t x2 = horizontal_screen::angle_to_x(*lut, span->right);
        if (x1 == x2) continue;

        WallKind kind = WallKind::Solid;
        if (known) {
            kind = wall_kind(*arrays, arrays->segment_sides[first + i]);
        } else {
            const auto& segment = level_component(segments, entity, "Segment");
            if (segment.back_sector) {
                const auto& front = level_component(sectors, segment.front_sector, "Sector");
                const auto& back = level_component(sectors, *segment.back_sector, "Sector");
                const auto& side = level_component(sides, segment.side, "Side");
                kind = wall_kind(front, &back, side);
            }
        }
        if (kind == WallKind::Solid)
            solid.send({entity, x1, x2 - 1, angle1});
        else if (kind == WallKind::Open)
            open.send({entity, x1, x2 - 1, angle1});
    }
}

}  // namespace zarn::level::level_render::player::three_d::render_walls::cull
