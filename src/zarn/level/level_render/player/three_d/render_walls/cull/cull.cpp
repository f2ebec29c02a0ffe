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

// Sends the segment when it faces the viewer and covers a column of the view, its ends lying in
// the map directions angle1 and angle2 from the viewer (as clip_to_view, kept in registers).
[[gnu::always_inline]] inline void cull_one(
    const level_arrays::SegmentEnds& segment, WallKind kind, Angle angle1, Angle angle2,
    Angle view_angle, const std::uint32_t* columns,
    framework::EventWriter<horizontal_clip::HorizontalClipSegment>& solid,
    framework::EventWriter<horizontal_clip::HorizontalClipPassSegment>& open) {
    const Angle span = angle1 - angle2;
    if (static_cast<std::int32_t>(span) < 0) return;  // faces away
    Angle left = angle1 - view_angle;
    if (left + CLIP_ANGLE > 2 * CLIP_ANGLE) [[unlikely]] {
        if (left - CLIP_ANGLE >= span) return;  // wholly left of the view
        left = CLIP_ANGLE;
    }
    Angle right = angle2 - view_angle;
    if (CLIP_ANGLE - right > 2 * CLIP_ANGLE) [[unlikely]] {
        if (0u - right - CLIP_ANGLE >= span) return;  // wholly right of the view
        right = 0u - CLIP_ANGLE;
    }
    // Both lie within the clip angles either way: no fold through the tangent's quarter turns,
    // and no end of the table, can be reached.
    const std::uint32_t x1 = columns[(left + 0x40000000u) >> engine_core::geometry::FINE_SHIFT];
    const std::uint32_t x2 = columns[(right + 0x40000000u) >> engine_core::geometry::FINE_SHIFT];
    if (x1 == x2) return;
    if (kind == WallKind::Solid)
        solid.send({segment.segment, x1, x2 - 1, angle1});
    else if (kind == WallKind::Open)
        open.send({segment.segment, x1, x2 - 1, angle1});
}

// Measures the direction to (x, y) from the viewer and keeps it as this walk's; out of line, so
// that the loop around it keeps its values in registers the call leaves alone.
[[gnu::noinline, gnu::flatten]] Angle keep_angle(level_arrays::VertexAngles::Measured& m,
                                                 Fixed view_x, Fixed view_y, Fixed x, Fixed y,
                                                 std::uint64_t walk_word) {
    const Angle angle = angle_to_point(view_x, view_y, x, y);
    level_arrays::keep_measured(m, angle, walk_word);
    return angle;
}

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

    // Without a list that holds every end of this level's segments, every end is measured.
    if (!level_arrays::keeps_every_end(vertex_angles, arrays)) [[unlikely]] {
        for (std::size_t i = 0; i < count; ++i) {
            const level_arrays::SegmentEnds& s = ends[i];
            cull_one(s, kinds[i], angle_to_point(view_x, view_y, s.x1, s.y1),
                     angle_to_point(view_x, view_y, s.x2, s.y2), view_angle, columns, solid, open);
        }
        return;
    }
    // The angle of each vertex is measured once a walk, and kept for the other segments that
    // end there: first every end not yet measured in this walk is, then each segment reads its
    // two. Apart, neither loop holds more than a few values. A segment that starts where the one
    // before it ended has its start measured already.
    level_arrays::VertexAngles::Measured* const measured = vertex_angles.by_vertex.data();
    const std::uint32_t walk = vertex_angles.walk;
    const std::uint64_t walk_word = level_arrays::walk_word(walk);
    const level_arrays::SegmentEnds* const last = ends + count;
    std::uint32_t previous_end = level_arrays::NONE;
    for (const level_arrays::SegmentEnds* s = ends; s != last; ++s) {
        if (s->vertex1 != previous_end && measured[s->vertex1].walk != walk)
            keep_angle(measured[s->vertex1], view_x, view_y, s->x1, s->y1, walk_word);
        previous_end = s->vertex2;
        if (measured[previous_end].walk != walk)
            keep_angle(measured[previous_end], view_x, view_y, s->x2, s->y2, walk_word);
    }
    for (std::size_t i = 0; i < count; ++i) {
        const level_arrays::SegmentEnds& s = ends[i];
        cull_one(s, kinds[i], measured[s.vertex1].angle, measured[s.vertex2].angle, view_angle,
                 columns, solid, open);
    }
}

// The run's segments, each one that faces the viewer and covers a column of the view sent as a
// solid or an open wall, as cull_listed sends them. Each end is read once, as the segment that
// starts there takes it from the one that ends there. Inline in cull_visited, so that a
// sub-sector's culling takes one call's set-up.
[[gnu::always_inline]] inline void cull_run(
    const level_arrays::LevelArrays& arrays, level_arrays::EndRun run,
    const level_arrays::FrameViewer& viewer, const horizontal_screen::ScreenLUT& lut,
    level_arrays::VertexAngles& vertex_angles,
    framework::EventWriter<horizontal_clip::HorizontalClipSegment>& solid,
    framework::EventWriter<horizontal_clip::HorizontalClipPassSegment>& open) {
    const Fixed view_x = viewer.x, view_y = viewer.y;
    const Angle view_angle = viewer.angle;
    level_arrays::VertexAngles::Measured* const measured = vertex_angles.by_vertex.data();
    const std::uint32_t walk = vertex_angles.walk;
    const std::uint64_t walk_word = level_arrays::walk_word(walk);
    const std::uint32_t* const columns = lut.angle_to_x_lut.data();
    // The direction to a slot's end, measured when this walk has not measured it yet.
    const auto angle_to = [&](const level_arrays::EndSlot& end) {
        level_arrays::VertexAngles::Measured& m = measured[end.vertex];
        return m.walk == walk ? m.angle : keep_angle(m, view_x, view_y, end.x, end.y, walk_word);
    };

    // A run holds at least two slots: the sub-sector has segments.
    const level_arrays::EndSlot* slot = arrays.end_slots.data() + run.first;
    Angle angle1 = angle_to(*slot);
    do {
        // The segment from this slot to the next, as cull_one culls it.
        const Angle angle2 = angle_to(slot[1]);
        const Angle start = angle1;
        angle1 = angle2;
        const Angle span = start - angle2;
        if (static_cast<std::int32_t>(span) < 0) continue;  // faces away
        Angle left = start - view_angle;
        if (left + CLIP_ANGLE > 2 * CLIP_ANGLE) [[unlikely]] {
            if (left - CLIP_ANGLE >= span) continue;  // wholly left of the view
            left = CLIP_ANGLE;
        }
        Angle right = angle2 - view_angle;
        if (CLIP_ANGLE - right > 2 * CLIP_ANGLE) [[unlikely]] {
            if (0u - right - CLIP_ANGLE >= span) continue;  // wholly right of the view
            right = 0u - CLIP_ANGLE;
        }
        const std::uint32_t x1 = columns[(left + 0x40000000u) >> engine_core::geometry::FINE_SHIFT];
        const std::uint32_t x2 =
            columns[(right + 0x40000000u) >> engine_core::geometry::FINE_SHIFT];
        if (x1 == x2) continue;
        // Where no segment starts, the kind is Nothing.
        if (slot->kind == WallKind::Solid)
            solid.send({slot->segment, x1, x2 - 1, start});
        else if (slot->kind == WallKind::Open)
            open.send({slot->segment, x1, x2 - 1, start});
    } while (!(++slot)->ends_run);
}

}  // namespace

void detail::cull_visited(const level_arrays::LevelArrays& arrays,
                          const level_arrays::FrameViewer& viewer,
                          const horizontal_screen::ScreenLUT& lut,
                          level_arrays::VertexAngles& vertex_angles,
                          framework::EventWriter<horizontal_clip::HorizontalClipSegment> solid,
                          framework::EventWriter<horizontal_clip::HorizontalClipPassSegment> open) {
    const level_arrays::EndRun run = arrays.end_runs[viewer.visiting];
    if (!level_arrays::keeps_every_end(vertex_angles, arrays)) [[unlikely]] {
        const level_arrays::SubSectorRecord& visited = *viewer.visiting_record;
        return cull_listed(arrays, viewer, lut, vertex_angles, visited.first_segment,
                           visited.segment_count, solid, open);
    }
    cull_run(arrays, run, viewer, lut, vertex_angles, solid, open);
}

void detail::cull_other(const OtherList& other) {
    const std::span<const framework::Entity> listed = other.listed;
    const level_arrays::LevelArrays& arrays = *other.arrays;
    const level_arrays::FrameViewer& viewer = *other.viewer;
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
    cull_listed(arrays, viewer, *other.lut, *other.vertex_angles, first, listed.size(), other.solid,
                other.open);
}

}  // namespace zarn::level::level_render::player::three_d::render_walls::cull
