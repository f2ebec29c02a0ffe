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

namespace {

// The segments first .. first + count - 1 of the laid-out list, each one that faces the viewer
// and covers a column of the view sent as a solid or an open wall. Kept out of cull_segments so
// that a sub-sector outside the view leaves it without the loop's set-up.
[[gnu::noinline]] void cull_listed(
    const level_arrays::LevelArrays& arrays, const level_arrays::FrameViewer& viewer,
    const horizontal_screen::ScreenLUT& lut, level_arrays::VertexAngles& vertex_angles,
    std::size_t first, std::size_t count,
    framework::EventWriter<horizontal_clip::HorizontalClipSegment> solid,
    framework::EventWriter<horizontal_clip::HorizontalClipPassSegment> open) {
    const Fixed view_x = viewer.x, view_y = viewer.y;
    const Angle view_angle = viewer.angle;
    const level_arrays::SegmentEnds* const ends = arrays.segment_ends.data() + first;
    const WallKind* const kinds = arrays.wall_kinds.data() + first;
    const std::uint32_t* const columns = lut.angle_to_x_lut.data();

    // The angle of each vertex is measured once a walk; a sub-sector's segments mostly run end
    // to start, so each start is usually the end just measured. Without a list for this level's
    // vertexes every end is measured: no place is below a kept count of 0, and NONE (a vertex
    // the list lacks) is below none.
    const std::uint32_t kept = vertex_angles.by_vertex.size() == arrays.vertex_count
                                   ? static_cast<std::uint32_t>(arrays.vertex_count)
                                   : 0;
    level_arrays::VertexAngles::Measured* const measured = vertex_angles.by_vertex.data();
    const std::uint32_t walk = vertex_angles.walk;
    const auto angle_of = [&](std::uint32_t vertex, Fixed x, Fixed y) {
        if (vertex >= kept) [[unlikely]]
            return angle_to_point(view_x, view_y, x, y);
        level_arrays::VertexAngles::Measured& m = measured[vertex];
        if (m.walk == walk) return m.angle;
        const Angle angle = angle_to_point(view_x, view_y, x, y);
        m = {angle, walk};
        return angle;
    };
    // The end just measured, as a kept place; NOT_KEPT matches no segment's start.
    constexpr std::uint32_t NOT_KEPT = level_arrays::NONE - 1;
    std::uint32_t previous_vertex = NOT_KEPT;
    Angle previous_angle = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const level_arrays::SegmentEnds& segment = ends[i];
        const Angle angle1 = segment.vertex1 == previous_vertex
                                 ? previous_angle
                                 : angle_of(segment.vertex1, segment.x1, segment.y1);
        const Angle angle2 = angle_of(segment.vertex2, segment.x2, segment.y2);
        previous_vertex = segment.vertex2 < kept ? segment.vertex2 : NOT_KEPT;
        previous_angle = angle2;

        // As clip_to_view, kept in registers.
        const Angle span = angle1 - angle2;
        if (static_cast<std::int32_t>(span) < 0) continue;  // faces away
        Angle left = angle1 - view_angle;
        if (left + CLIP_ANGLE > 2 * CLIP_ANGLE) [[unlikely]] {
            if (left - CLIP_ANGLE >= span) continue;  // wholly left of the view
            left = CLIP_ANGLE;
        }
        Angle right = angle2 - view_angle;
        if (CLIP_ANGLE - right > 2 * CLIP_ANGLE) [[unlikely]] {
            if (0u - right - CLIP_ANGLE >= span) continue;  // wholly right of the view
            right = 0u - CLIP_ANGLE;
        }
        // Both lie within the clip angles either way: no fold through the tangent's quarter
        // turns, and no end of the table, can be reached.
        const std::uint32_t x1 = columns[(left + 0x40000000u) >> engine_core::geometry::FINE_SHIFT];
        const std::uint32_t x2 =
            columns[(right + 0x40000000u) >> engine_core::geometry::FINE_SHIFT];
        if (x1 == x2) continue;
        const WallKind kind = kinds[i];
        if (kind == WallKind::Solid)
            solid.send({segment.segment, x1, x2 - 1, angle1});
        else if (kind == WallKind::Open)
            open.send({segment.segment, x1, x2 - 1, angle1});
    }
}

// Any list other than the visited sub-sector's, during a walk.
void cull_other_list(std::span<const framework::Entity> listed,
                     const level_arrays::LevelArrays& arrays,
                     const level_arrays::FrameViewer& viewer,
                     const horizontal_screen::ScreenLUT& lut,
                     level_arrays::VertexAngles& vertex_angles,
                     framework::EventWriter<horizontal_clip::HorizontalClipSegment> solid,
                     framework::EventWriter<horizontal_clip::HorizontalClipPassSegment> open) {
    if (!viewer.walking || listed.empty()) return;

    // Where the list lies in the laid-out segment list.
    const std::span<const framework::Entity> all(arrays.segments);
    const std::less<const framework::Entity*> before;
    if (before(listed.data(), all.data()) ||
        before(all.data() + all.size(), listed.data() + listed.size()) ||
        arrays.segment_ends.size() != all.size())
        framework::fatal("cull_segments: the segments are not the laid-out level's");
    const auto first = static_cast<std::size_t>(listed.data() - all.data());

    // The list of the sub-sector just extracted: none of its segments shows when its box lies
    // outside the view.
    if (viewer.extracted != level_arrays::NONE) {
        const level_arrays::SubSectorRecord& sub = arrays.sub_sectors[viewer.extracted];
        const bool visited = viewer.extracted == viewer.visiting;
        if (first == sub.first_segment && listed.size() == sub.segment_count &&
            ((visited && viewer.visiting_outside) ||
             level_arrays::box_outside_view(viewer, sub.box)))
            return;
    }
    cull_listed(arrays, viewer, lut, vertex_angles, first, listed.size(), solid, open);
}

}  // namespace

void detail::cull_visited(const level_arrays::LevelArrays& arrays,
                          const level_arrays::FrameViewer& viewer,
                          const horizontal_screen::ScreenLUT& lut,
                          level_arrays::VertexAngles& vertex_angles,
                          framework::EventWriter<horizontal_clip::HorizontalClipSegment> solid,
                          framework::EventWriter<horizontal_clip::HorizontalClipPassSegment> open) {
    const level_arrays::SubSectorRecord& visited = *viewer.visiting_record;
    cull_listed(arrays, viewer, lut, vertex_angles, visited.first_segment, visited.segment_count,
                solid, open);
}

void detail::cull_other(std::span<const framework::Entity> listed,
                        const level_arrays::LevelArrays& arrays,
                        const level_arrays::FrameViewer& viewer,
                        const horizontal_screen::ScreenLUT& lut,
                        level_arrays::VertexAngles& vertex_angles,
                        framework::EventWriter<horizontal_clip::HorizontalClipSegment> solid,
                        framework::EventWriter<horizontal_clip::HorizontalClipPassSegment> open) {
    cull_other_list(listed, arrays, viewer, lut, vertex_angles, solid, open);
}

}  // namespace zarn::level::level_render::player::three_d::render_walls::cull
