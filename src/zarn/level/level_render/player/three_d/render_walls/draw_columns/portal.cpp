/*
 * Draws a wall between two sectors range by range, leaving its opening free for what lies behind.
 * Once per wall, the heights, flats and light levels settle which parts show and which planes are
 * marked, and these choices pick one of sixteen compiled rows passes. Each range then turns
 * heights into screen edges, runs the pass, measures the columns and draws the parts. The pass
 * narrows the clip before anything is drawn, so drawing relies on the row arrays it filled and not
 * on the clip.
 */
#include "zarn/level/level_render/player/three_d/render_walls/draw_columns/portal.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <utility>

namespace zarn::level::level_render::player::three_d::render_walls::draw_columns::portal {

using engine_core::geometry::Fixed;
using engine_core::geometry::to_fixed;
using engine_core::geometry::wrapping_add;
using engine_core::geometry::wrapping_sub;

namespace {

// A range's columns and the edges at its first column, with their decrements per column: the
// wall's top and bottom, and the opening's top (upper) and bottom (lower).
struct RangeEdges {
    std::uint32_t first;
    std::uint32_t count;
    std::int32_t top, top_step;
    std::int32_t bottom, bottom_step;
    std::int32_t upper, upper_step;
    std::int32_t lower, lower_step;
};

// The rows pass of one range: per column the rows of the upper and lower parts, the clip narrowed
// around them and the plane rows marked. Which parts show (`Upper`, `Lower`) and which planes are
// marked (`Ceiling`, `Floor`) are known when compiling, so that the column loop tests none of them
// and, a function of its own, keeps its values in registers.
template <bool Upper, bool Lower, bool Ceiling, bool Floor>
[[gnu::noinline]] void portal_rows(const RangeEdges& range, ClipColumns clip, MarkedPlanes marked,
                                   RangeRows& upper_rows, RangeRows& lower_rows) {
    std::int32_t top_edge = range.top, bottom_edge = range.bottom;
    std::int32_t upper_edge = range.upper, lower_edge = range.lower;
    const std::int32_t top_step = range.top_step, bottom_step = range.bottom_step;
    const std::int32_t upper_step = range.upper_step, lower_step = range.lower_step;
    const std::uint32_t first = range.first, count = range.count;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t x = first + i;
        // Must run before this column's limits change, since the wall's rows and the plane marks
        // are worked out from the clip as nearer walls left it. Both `from` and `to` are
        // inclusive.
        const auto [from, to] =
            open_wall_rows<Ceiling, Floor>(clip, marked, x, top_edge, bottom_edge);
        // The column's top limit after the upper part, which the lower part starts below.
        std::int32_t top_limit = 0;
        if constexpr (Upper) {
            // Edges carry 12 fraction bits, and this one rounds down: 41000 >> 12 is row 10. The
            // bottom limit is exclusive, hence the - 1, and it has to be read here, before the
            // lower part overwrites it.
            const std::int32_t mid = std::min(upper_edge >> 12, clip.bottom_limits[x] - 1);
            if (mid >= from) {
                upper_rows[i] = {from, mid};
                top_limit = mid;
            } else {
                upper_rows[i] = NO_ROWS;
                // With no upper rows the limit still moves to just above the wall's first row, so
                // the rows before `from` are closed to walls behind.
                top_limit = from - 1;
            }
            clip.top_limits[x] = top_limit;
            upper_edge = wrapping_sub(upper_edge, upper_step);
        } else if constexpr (Ceiling) {
            top_limit = from - 1;
            clip.top_limits[x] = top_limit;
        } else {
            // Nothing narrows the top here, but the lower part below still needs the current
            // limit.
            top_limit = clip.top_limits[x];
        }

        if constexpr (Lower) {
            // Rounds up, so 41000 gives row 11 while an exact 40960 stays at row 10. Starting no
            // higher than top_limit + 1 keeps the two parts from sharing a row. With wall rows 20
            // to 100, an upper edge at row 45 and a lower one at 80, the parts get 20 to 45 and 80
            // to 100, and rows 46 to 79 stay open.
            const std::int32_t mid = std::max(wrapping_add(lower_edge, 4095) >> 12, top_limit + 1);
            if (mid <= to) {
                lower_rows[i] = {mid, to};
                clip.bottom_limits[x] = mid;
            } else {
                lower_rows[i] = NO_ROWS;
                clip.bottom_limits[x] = to + 1;
            }
            lower_edge = wrapping_sub(lower_edge, lower_step);
        } else if constexpr (Floor) {
            clip.bottom_limits[x] = to + 1;
        }
        top_edge = wrapping_sub(top_edge, top_step);
        bottom_edge = wrapping_sub(bottom_edge, bottom_step);
    }
}

using RowsPass = void (*)(const RangeEdges&, ClipColumns, MarkedPlanes, RangeRows&, RangeRows&);

// The rows passes by their choices: bit 0 the upper part, 1 the lower part, 2 the ceiling's marks,
// 3 the floor's.
template <std::size_t... Choice>
constexpr std::array<RowsPass, sizeof...(Choice)> rows_passes(std::index_sequence<Choice...>) {
    // The bits tested here must match the index built in draw_portal_wall: choice 9 is 1 + 8, the
    // upper part with the floor's marks.
    return {&portal_rows<(Choice & 1) != 0, (Choice & 2) != 0, (Choice & 4) != 0,
                         (Choice & 8) != 0>...};
}
constexpr std::array<RowsPass, 16> ROWS_PASSES = rows_passes(std::make_index_sequence<16>());

}  // namespace

void draw_portal_wall(DrawTarget& target, const Wall& wall,
                      const horizontal_clip::ColumnRanges& ranges) {
    const Viewer& viewer = target.viewer;
    const auto& front = wall.front;
    // Dereferenced without a test, so callers must pass only walls that have a back sector.
    const auto& back = *wall.back;
    Fixed top = wrapping_sub(front.ceiling_height, viewer.z);
    const Fixed bottom = wrapping_sub(front.floor_height, viewer.z);
    const Fixed back_top = wrapping_sub(back.ceiling_height, viewer.z);
    const Fixed back_bottom = wrapping_sub(back.floor_height, viewer.z);
    // Neighbouring skies show one sky, whatever their heights.
    if (is_sky(front.ceiling_flat) && is_sky(back.ceiling_flat)) top = back_top;

    const bool same_light = front.light_level == back.light_level;
    bool mark_floor = front.floor_height != back.floor_height ||
                      front.floor_flat != back.floor_flat || !same_light;
    // Compares the adjusted `top`, so two skies of different heights do not count as a difference;
    // a change of flat or light level still does.
    bool mark_ceiling = back_top != top || front.ceiling_flat != back.ceiling_flat || !same_light;
    if (back.ceiling_height <= front.floor_height || back.floor_height >= front.ceiling_height)
        mark_floor = mark_ceiling = true;  // a shut opening

    const graphics_assets::WallTexture* upper = nullptr;
    Fixed upper_middle = 0;
    // Between two skies `top` equals back_top by now, so no upper part is chosen.
    if (back_top < top) {
        upper = wall.upper;
        // Unpegged, the texture hangs from the front ceiling. Otherwise its bottom rests on the
        // back ceiling: a back ceiling at 72, a texture 128 high and an eye at 41 give 72 + 128 -
        // 41 = 159.
        if (wall.flags & UPPER_UNPEGGED)
            upper_middle = top;
        else
            upper_middle = wrapping_sub(
                wrapping_add(back.ceiling_height, upper ? to_fixed(upper->height) : 0), viewer.z);
    }
    const graphics_assets::WallTexture* lower = nullptr;
    Fixed lower_middle = 0;
    if (back_bottom > bottom) {
        lower = wall.lower;
        lower_middle = (wall.flags & LOWER_UNPEGGED) ? top : back_bottom;
    }
    // A floor at or above the eye, or a ceiling at or below it, cannot be seen, so this overrides
    // even the marks of a shut opening. A sky ceiling is exempt.
    mark_floor = mark_floor && front.floor_height < viewer.z;
    mark_ceiling = mark_ceiling && (front.ceiling_height > viewer.z || is_sky(front.ceiling_flat));
    const PlaneMarks marks{.floor = mark_floor, .ceiling = mark_ceiling};
    upper_middle = wrapping_add(upper_middle, wall.y_offset);
    lower_middle = wrapping_add(lower_middle, wall.y_offset);
    const Fixed texture_offset =
        wrapping_add(wrapping_add(wall.x_offset, wall.offset), wall.placement.offset);
    // Heights are compared without their low four bits, more coarsely than when the texture was
    // chosen: 165 and 161 both become 10 and count as level, and the edge and its step then stay
    // 0.
    const bool upper_opening = (back_top >> 4) < (top >> 4);
    const bool lower_opening = (back_bottom >> 4) > (bottom >> 4);

    auto& planes = target.planes;
    const ClipColumns clip(target.clip);
    const WallColumns columns(target.screen, target.angles, viewer.angle, wall.angle,
                              wall.placement.distance, texture_offset);
    const TextureColumns upper_texels(upper), lower_texels(lower);
    // Reused by each range. A pass writes an array only when its part is drawn, so the array of an
    // absent part must not be read; with one part, measure_columns gets that part's array twice.
    RangeRows upper_rows, lower_rows;
    const RowsPass rows_pass = ROWS_PASSES[(upper ? 1u : 0u) | (lower ? 2u : 0u) |
                                           (mark_ceiling ? 4u : 0u) | (mark_floor ? 8u : 0u)];
    for (const horizontal_clip::ColumnRange range : ranges) {
        const auto [scale, step] =
            scale_across(target.angles, range, viewer.angle, wall.angle, wall.placement.distance);
        const MarkedPlanes marked = extend_marked_planes(planes, marks, range);
        RangeMeasures measures(range);
        const RangeEdges edges{
            .first = range.first,
            .count = measures.count,
            .top = edge_at(top, scale),
            .top_step = edge_step(top, step),
            .bottom = edge_at(bottom, scale),
            .bottom_step = edge_step(bottom, step),
            .upper = upper_opening ? edge_at(back_top, scale) : 0,
            .upper_step = upper_opening ? edge_step(back_top, step) : 0,
            .lower = lower_opening ? edge_at(back_bottom, scale) : 0,
            .lower_step = lower_opening ? edge_step(back_bottom, step) : 0,
        };
        rows_pass(edges, clip, marked, upper_rows, lower_rows);
        // A column's texture column and row step serve both parts.
        if (upper && lower)
            measure_columns(measures, columns, scale, step, upper_rows, lower_rows);
        else if (upper || lower)
            measure_columns(measures, columns, scale, step, upper ? upper_rows : lower_rows,
                            upper ? upper_rows : lower_rows);
        if (upper) draw_part(columns, upper_texels, upper_middle, upper_rows, measures);
        if (lower) draw_part(columns, lower_texels, lower_middle, lower_rows, measures);
    }
}

}  // namespace zarn::level::level_render::player::three_d::render_walls::draw_columns::portal
