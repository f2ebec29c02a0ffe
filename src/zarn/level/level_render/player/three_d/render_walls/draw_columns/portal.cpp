#include "zarn/level/level_render/player/three_d/render_walls/draw_columns/portal.hpp"

#include <algorithm>

namespace zarn::level::level_render::player::three_d::render_walls::draw_columns::portal {

using engine_core::geometry::Fixed;
using engine_core::geometry::to_fixed;
using engine_core::geometry::wrapping_add;
using engine_core::geometry::wrapping_sub;

void draw_portal_wall(DrawTarget& target, const Wall& wall,
                      const horizontal_clip::ColumnRanges& ranges) {
    const Viewer& viewer = target.viewer;
    const auto& front = wall.front;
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
    bool mark_ceiling = back_top != top || front.ceiling_flat != back.ceiling_flat || !same_light;
    if (back.ceiling_height <= front.floor_height || back.floor_height >= front.ceiling_height)
        mark_floor = mark_ceiling = true;  // a shut opening

    const graphics_assets::WallTexture* upper = nullptr;
    Fixed upper_middle = 0;
    if (back_top < top) {
        upper = wall.upper;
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
    mark_floor = mark_floor && front.floor_height < viewer.z;
    mark_ceiling = mark_ceiling && (front.ceiling_height > viewer.z || is_sky(front.ceiling_flat));
    const PlaneMarks marks{.floor = mark_floor, .ceiling = mark_ceiling};
    upper_middle = wrapping_add(upper_middle, wall.y_offset);
    lower_middle = wrapping_add(lower_middle, wall.y_offset);
    const Fixed texture_offset =
        wrapping_add(wrapping_add(wall.x_offset, wall.offset), wall.placement.offset);
    const bool upper_opening = (back_top >> 4) < (top >> 4);
    const bool lower_opening = (back_bottom >> 4) > (bottom >> 4);

    auto& planes = target.planes;
    const ClipColumns clip(target.clip);
    const WallColumns columns(target.screen, target.angles, viewer.angle, wall.angle,
                              wall.placement.distance, texture_offset);
    const TextureColumns upper_texels(upper), lower_texels(lower);
    RangeRows upper_rows, lower_rows;
    for (const horizontal_clip::ColumnRange range : ranges) {
        const auto [scale, step] =
            scale_across(target.angles, range, viewer.angle, wall.angle, wall.placement.distance);
        const MarkedPlanes marked = extend_marked_planes(planes, marks, range);
        std::int32_t top_edge = edge_at(top, scale);
        std::int32_t bottom_edge = edge_at(bottom, scale);
        const std::int32_t top_step = edge_step(top, step);
        const std::int32_t bottom_step = edge_step(bottom, step);
        std::int32_t upper_edge = upper_opening ? edge_at(back_top, scale) : 0;
        const std::int32_t upper_step = upper_opening ? edge_step(back_top, step) : 0;
        std::int32_t lower_edge = lower_opening ? edge_at(back_bottom, scale) : 0;
        const std::int32_t lower_step = lower_opening ? edge_step(back_bottom, step) : 0;

        RangeMeasures measures(range);
        for (std::uint32_t i = 0; i < measures.count; ++i) {
            const std::uint32_t x = range.first + i;
            const auto [from, to] = open_wall_rows(clip, marked, x, top_edge, bottom_edge);
            if (upper) {
                const std::int32_t mid = std::min(upper_edge >> 12, clip.bottom_limits[x] - 1);
                if (mid >= from) {
                    upper_rows[i] = {from, mid};
                    clip.top_limits[x] = mid;
                } else {
                    upper_rows[i] = NO_ROWS;
                    clip.top_limits[x] = from - 1;
                }
                upper_edge = wrapping_sub(upper_edge, upper_step);
            } else if (mark_ceiling) {
                clip.top_limits[x] = from - 1;
            }

            if (lower) {
                const std::int32_t mid =
                    std::max(wrapping_add(lower_edge, 4095) >> 12, clip.top_limits[x] + 1);
                if (mid <= to) {
                    lower_rows[i] = {mid, to};
                    clip.bottom_limits[x] = mid;
                } else {
                    lower_rows[i] = NO_ROWS;
                    clip.bottom_limits[x] = to + 1;
                }
                lower_edge = wrapping_sub(lower_edge, lower_step);
            } else if (mark_floor) {
                clip.bottom_limits[x] = to + 1;
            }
            top_edge = wrapping_sub(top_edge, top_step);
            bottom_edge = wrapping_sub(bottom_edge, bottom_step);
        }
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
