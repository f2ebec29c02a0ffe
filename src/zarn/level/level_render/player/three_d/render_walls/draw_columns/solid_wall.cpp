/*
 * Draws a wall with nothing visible behind it and closes each column it covers. The texture's
 * vertical anchor and the plane marks are worked out once per wall, then each range runs a rows
 * pass that records the wall's rows, marks the planes and shuts the clip. Measuring and texturing
 * follow from the recorded rows, so they can be skipped without affecting what later walls see.
 */
#include "zarn/level/level_render/player/three_d/render_walls/draw_columns/solid_wall.hpp"

#include <algorithm>
#include <array>

namespace zarn::level::level_render::player::three_d::render_walls::draw_columns::solid_wall {

using engine_core::geometry::Fixed;
using engine_core::geometry::to_fixed;
using engine_core::geometry::wrapping_add;
using engine_core::geometry::wrapping_sub;

namespace {

// The rows pass of one range from column `first`: per column the wall's rows inside the clip, the
// plane rows around them marked (the ceiling's when `Ceiling`, the floor's when `Floor`, known
// when compiling), and the column closed.
template <bool Ceiling, bool Floor>
[[gnu::noinline]] void solid_rows(std::uint32_t first, std::uint32_t count, std::int32_t top_edge,
                                  std::int32_t top_step, std::int32_t bottom_edge,
                                  std::int32_t bottom_step, ClipColumns clip, MarkedPlanes marked,
                                  RangeRows& rows) {
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t x = first + i;
        rows[i] = open_wall_rows<Ceiling, Floor>(clip, marked, x, top_edge, bottom_edge);
        // Both limits are exclusive, so crossing them leaves no row open to later walls. This has
        // to follow open_wall_rows, which needs the old limits.
        clip.top_limits[x] = VIEW_ROWS;
        clip.bottom_limits[x] = -1;
        top_edge = wrapping_sub(top_edge, top_step);
        bottom_edge = wrapping_sub(bottom_edge, bottom_step);
    }
}

using RowsPass = void (*)(std::uint32_t, std::uint32_t, std::int32_t, std::int32_t, std::int32_t,
                          std::int32_t, ClipColumns, MarkedPlanes, RangeRows&);

// By the planes marked: bit 0 the ceiling, bit 1 the floor.
constexpr std::array<RowsPass, 4> ROWS_PASSES = {&solid_rows<false, false>,
                                                 &solid_rows<true, false>, &solid_rows<false, true>,
                                                 &solid_rows<true, true>};

}  // namespace

framework::Result<void> draw_solid_wall(DrawTarget& target, const Wall& wall,
                                        const horizontal_clip::ColumnRanges& ranges) {
    const Viewer& viewer = target.viewer;
    const graphics_assets::WallTexture* texture = wall.middle;

    const Fixed top = wrapping_sub(wall.front.ceiling_height, viewer.z);
    const Fixed bottom = wrapping_sub(wall.front.floor_height, viewer.z);
    Fixed middle = top;
    // Unpegged, the texture stands on the floor, so its top lies one texture height above it: a
    // floor at 0, an eye at 41 and a height of 128 give -41 + 128 = 87. Otherwise it hangs from
    // the ceiling.
    if (wall.flags & LOWER_UNPEGGED)
        middle = wrapping_add(bottom, texture ? to_fixed(texture->height) : 0);
    middle = wrapping_add(middle, wall.y_offset);
    PlaneMarks marks;
    // With no back sector to compare, only visibility counts: the floor must lie below the eye and
    // the ceiling above it, unless the ceiling is sky.
    marks.floor = wall.front.floor_height < viewer.z;
    marks.ceiling = wall.front.ceiling_height > viewer.z || is_sky(wall.front.ceiling_flat);
    const Fixed texture_offset =
        wrapping_add(wrapping_add(wall.x_offset, wall.offset), wall.placement.offset);

    auto& planes = target.planes;
    const ClipColumns clip(target.clip);
    const WallColumns columns(target.screen, target.angles, viewer.angle, wall.angle,
                              wall.placement.distance, texture_offset);
    const TextureColumns texels(texture);
    RangeRows rows;
    // The index follows the table's bit order, so a ceiling without a floor gives 1,
    // solid_rows<true, false>.
    const RowsPass rows_pass = ROWS_PASSES[(marks.ceiling ? 1u : 0u) | (marks.floor ? 2u : 0u)];
    for (const horizontal_clip::ColumnRange range : ranges) {
        const auto [scale, step] =
            scale_across(target.angles, range, viewer.angle, wall.angle, wall.placement.distance);
        const MarkedPlanes marked = extend_marked_planes(planes, marks, range);
        RangeMeasures measures(range);
        rows_pass(range.first, measures.count, edge_at(top, scale), edge_step(top, step),
                  edge_at(bottom, scale), edge_step(bottom, step), clip, marked, rows);
        // Without texture columns there is nothing to draw, but the pass above has already closed
        // the range and marked its planes.
        if (texels.count == 0) continue;
        measure_columns(measures, columns, scale, step, rows, rows);
        draw_part(columns, texels, middle, rows, measures);
    }
    // Looked up last, because returning the error any earlier would leave the columns open and the
    // planes unmarked.
    if (!texture) FRAMEWORK_TRY(graphics_assets::wall_texture(target.assets, wall.middle_name));
    return {};
}

}  // namespace zarn::level::level_render::player::three_d::render_walls::draw_columns::solid_wall
