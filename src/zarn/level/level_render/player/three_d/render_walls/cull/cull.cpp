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
                   framework::Res<level_arrays::LevelArrays> arrays,
                   framework::Res<level_arrays::FrameViewer> frame_viewer,
                   framework::ResMut<level_arrays::VertexAngles> vertex_angles,
                   framework::EventWriter<horizontal_clip::HorizontalClipSegment> solid,
                   framework::EventWriter<horizontal_clip::HorizontalClipPassSegment> open) {
    const CullSegments* request = requests.last();
    if (!request || !frame_viewer->walking || request->segments.empty()) return;
    const Fixed view_x = frame_viewer->x, view_y = frame_viewer->y;
    const Angle view_angle = frame_viewer->angle;

    // Where the list lies in the laid-out segment list.
    const std::span<const framework::Entity> all(arrays->segments);
    const std::span<const framework::Entity> listed = request->segments;
    const std::less<const framework::Entity*> before;
    if (before(listed.data(), all.data()) ||
        before(all.data() + all.size(), listed.data() + listed.size()) ||
        arrays->segment_ends.size() != all.size())
        framework::fatal("cull_segments: the segments are not the laid-out level's");
    const auto first = static_cast<std::size_t>(listed.data() - all.data());
    const level_arrays::SegmentEnds* ends = &arrays->segment_ends[first];
    const WallKind* kinds = &arrays->wall_kinds[first];

    // The list of the sub-sector just extracted: none of its segments shows when its box lies
    // outside the view.
    if (frame_viewer->extracted != level_arrays::NONE) {
        const level_arrays::SubSectorRecord& sub = arrays->sub_sectors[frame_viewer->extracted];
        const bool visited = frame_viewer->extracted == frame_viewer->visiting;
        if (first == sub.first_segment && listed.size() == sub.segment_count &&
            ((visited && frame_viewer->visiting_outside) ||
             level_arrays::box_outside_view(*frame_viewer, sub.box)))
            return;
    }

    // The angle of each vertex is measured once a walk; a sub-sector's segments mostly run end
    // to start, so each start is usually the end just measured.
    level_arrays::VertexAngles::Measured* measured =
        vertex_angles->by_vertex.size() == arrays->vertex_count ? vertex_angles->by_vertex.data()
                                                                : nullptr;
    const std::uint32_t walk = vertex_angles->walk;
    const auto angle_of = [&](std::uint32_t vertex, Fixed x, Fixed y) {
        if (!measured || vertex == level_arrays::NONE) return angle_to_point(view_x, view_y, x, y);
        level_arrays::VertexAngles::Measured& m = measured[vertex];
        if (m.walk != walk) m = {angle_to_point(view_x, view_y, x, y), walk};
        return m.angle;
    };
    std::uint32_t previous_vertex = level_arrays::NONE;
    Angle previous_angle = 0;
    for (std::size_t i = 0; i < listed.size(); ++i) {
        const level_arrays::SegmentEnds& segment = ends[i];
        const Angle angle1 =
            segment.vertex1 == previous_vertex && previous_vertex != level_arrays::NONE
                ? previous_angle
                : angle_of(segment.vertex1, segment.x1, segment.y1);
        const Angle angle2 = angle_of(segment.vertex2, segment.x2, segment.y2);
        previous_vertex = segment.vertex2;
        previous_angle = angle2;
        const auto span = clip_to_view(angle1, angle2, view_angle);
        if (!span) continue;
        const std::uint32_t x1 = horizontal_screen::angle_to_x(*lut, span->left);
        const std::uint32_t x2 = horizontal_screen::angle_to_x(*lut, span->right);
        if (x1 == x2) continue;
        const WallKind kind = kinds[i];
        if (kind == WallKind::Solid)
            solid.send({segment.segment, x1, x2 - 1, angle1});
        else if (kind == WallKind::Open)
            open.send({segment.segment, x1, x2 - 1, angle1});
    }
}

}  // namespace zarn::level::level_render::player::three_d::render_walls::cull
