#pragma once
// Culling: which segments of a sub-sector face the viewer, which screen columns each covers, and
// whether it is a solid wall, an open two-sided wall, or a line with nothing to draw.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "engine_core/geometry/components.hpp"
#include "engine_core/geometry/fixed.hpp"
#include "engine_core/geometry/tables.hpp"
#include "framework/entity.hpp"
#include "framework/function_system.hpp"
#include "zarn/level/level_render/player/three_d/horizontal_screen.hpp"
#include "zarn/level/level_render/player/three_d/level_arrays.hpp"
#include "zarn/level/level_render/player/three_d/render_walls/horizontal_clip/horizontal_clip.hpp"
#include "zarn/level/load_level/load_level.hpp"
#include "zarn/level/map_object/player.hpp"

namespace zarn::level::level_render::player::three_d::render_walls::cull {

// The segments of one sub-sector, a view into the level map's segment list.
struct CullSegments {
    std::span<const framework::Entity> segments;
};

// Half the field of view plus one fine step: the angle of column 0.
inline constexpr engine_core::geometry::Angle CLIP_ANGLE = 0x20080000;

// The direction from the first point to the second (0 along +x, a quarter turn along +y); 0
// when the points are the same.
inline engine_core::geometry::Angle angle_to_point(engine_core::geometry::Fixed from_x,
                                                   engine_core::geometry::Fixed from_y,
                                                   engine_core::geometry::Fixed to_x,
                                                   engine_core::geometry::Fixed to_y) {
    using engine_core::geometry::Fixed;
    using engine_core::geometry::wrapping_neg;
    using engine_core::geometry::wrapping_sub;
    const auto slope = [](Fixed num, Fixed den) {
        return engine_core::geometry::slope_to_angle(static_cast<std::uint32_t>(num),
                                                     static_cast<std::uint32_t>(den));
    };
    const Fixed dx = wrapping_sub(to_x, from_x);
    const Fixed dy = wrapping_sub(to_y, from_y);
    if (dx == 0 && dy == 0) return 0;
    const Fixed ndx = wrapping_neg(dx);
    const Fixed ndy = wrapping_neg(dy);
    if (dx >= 0) {
        if (dy >= 0) return dx > dy ? slope(dy, dx) : 0x3FFFFFFFu - slope(dx, dy);
        return dx > ndy ? 0u - slope(ndy, dx) : 0xC0000000u + slope(dx, ndy);
    }
    if (dy >= 0) return ndx > dy ? 0x7FFFFFFFu - slope(dy, ndx) : 0x40000000u + slope(ndx, dy);
    return ndx > ndy ? 0x80000000u + slope(ndy, ndx) : 0xBFFFFFFFu - slope(ndx, ndy);
}

// A segment's ends relative to the view direction, each limited to the field of view.
struct ViewSpan {
    engine_core::geometry::Angle left = 0;   // the first vertex's end
    engine_core::geometry::Angle right = 0;  // the second vertex's end
    friend bool operator==(ViewSpan, ViewSpan) = default;
};

// The span of a segment whose ends lie in the map directions angle1 and angle2 from the viewer,
// or nothing when the segment faces away (angle1 - angle2 of half a turn or more) or lies wholly
// left or right of the view.
inline std::optional<ViewSpan> clip_to_view(engine_core::geometry::Angle angle1,
                                            engine_core::geometry::Angle angle2,
                                            engine_core::geometry::Angle view_angle) {
    using engine_core::geometry::Angle;
    const Angle span = angle1 - angle2;
    if (static_cast<std::int32_t>(span) < 0) return std::nullopt;  // faces away
    Angle left = angle1 - view_angle;
    if (left + CLIP_ANGLE > 2 * CLIP_ANGLE) {
        if (left - CLIP_ANGLE >= span) return std::nullopt;  // wholly left of the view
        left = CLIP_ANGLE;
    }
    Angle right = angle2 - view_angle;
    if (CLIP_ANGLE - right > 2 * CLIP_ANGLE) {
        if (0u - right - CLIP_ANGLE >= span) return std::nullopt;  // wholly right of the view
        right = 0u - CLIP_ANGLE;
    }
    return ViewSpan{left, right};
}

using level_arrays::WallKind;

// Registers CullSegments (unless registered) and adds cull_segments to RenderSubSectorSchedule's
// Cull set, run while a CullSegments is pending.
struct CullPlugin {
    void build(framework::App& app) const;
};

using PlayerView = framework::Query<framework::With<map_object::Player>, const map_object::Position,
                                    const map_object::PlayerAngle>;

namespace detail {
// The segments of the visited sub-sector (viewer.visiting_record), culled; and any other list.
// Both out of line.
[[gnu::noinline]] void cull_visited(
    const level_arrays::LevelArrays& arrays, const level_arrays::FrameViewer& viewer,
    const horizontal_screen::ScreenLUT& lut, level_arrays::VertexAngles& vertex_angles,
    framework::EventWriter<horizontal_clip::HorizontalClipSegment> solid,
    framework::EventWriter<horizontal_clip::HorizontalClipPassSegment> open);
// What the culling of any other list reads, handed over as one record: the common way in then
// keeps nothing of it in registers and needs no stack of its own.
struct OtherList {
    std::span<const framework::Entity> listed;
    const level_arrays::LevelArrays* arrays;
    const level_arrays::FrameViewer* viewer;
    const horizontal_screen::ScreenLUT* lut;
    level_arrays::VertexAngles* vertex_angles;
    framework::EventWriter<horizontal_clip::HorizontalClipSegment> solid;
    framework::EventWriter<horizontal_clip::HorizontalClipPassSegment> open;
};
[[gnu::noinline, gnu::cold]] void cull_other(const OtherList& other);
}  // namespace detail

// The last unread CullSegments (all count as read): each segment that faces the viewer and
// covers at least one column of the view becomes a solid or an open clip event, in list order.
// It reads the viewer that the walk of the BSP tree read and the segments from the level's
// arrays; a sub-sector that the walk found below a box wholly outside the view (and a list of
// any other sub-sector whose own box lies outside it) sends nothing without measuring its
// segments, as none of them could pass. A vertex's angle is measured once a walk and kept
// in VertexAngles for the other segments that end there. Outside a walk it does nothing; a list
// that is not part of the laid-out level's segment list (as extraction sends it) stops the
// program.
//
// It runs once per visited sub-sector, so its way in is here, inline, where the schedule's entry
// for it holds it whole; the culling itself is out of line.
[[gnu::always_inline]] inline void cull_segments(
    framework::EventReader<CullSegments> requests, framework::Res<horizontal_screen::ScreenLUT> lut,
    framework::Res<level_arrays::LevelArrays> arrays,
    framework::Res<level_arrays::FrameViewer> frame_viewer,
    framework::ResMut<level_arrays::VertexAngles> vertex_angles,
    framework::EventWriter<horizontal_clip::HorizontalClipSegment> solid,
    framework::EventWriter<horizontal_clip::HorizontalClipPassSegment> open) {
    const CullSegments* request = requests.last();
    if (!request) return;
    const level_arrays::FrameViewer& viewer = *frame_viewer;
    const std::span<const framework::Entity> listed = request->segments;

    // Mostly the list is the one of the sub-sector that the walk visits (it has a record only
    // while it walks): none of its segments shows when the walk found a box around it outside
    // the view. Its own box is not tested again: of the sub-sectors below no such box, hardly
    // any has its own box outside, so the test would cost more than the segments it saves.
    if (const level_arrays::SubSectorRecord* visited = viewer.visiting_record;
        visited && listed.data() == arrays->segments.data() + visited->first_segment &&
        listed.size() == visited->segment_count) [[likely]] {
        if (viewer.visiting_outside || listed.empty()) return;
        return detail::cull_visited(*arrays, viewer, *lut, *vertex_angles, solid, open);
    }
    detail::cull_other({listed, &*arrays, &viewer, &*lut, &*vertex_angles, solid, open});
}

// The component of a level entity that the view reads, or an internal failure naming what is
// missing.
template <class C>
const C& level_component(framework::Query<const C>& query, framework::Entity entity,
                         const char* what);
[[noreturn]] void missing_component(const char* what, framework::Entity entity);

template <class C>
const C& level_component(framework::Query<const C>& query, framework::Entity entity,
                         const char* what) {
    auto found = query.get(entity);
    if (!found) missing_component(what, entity);
    return std::get<0>(*found);
}

}  // namespace zarn::level::level_render::player::three_d::render_walls::cull
