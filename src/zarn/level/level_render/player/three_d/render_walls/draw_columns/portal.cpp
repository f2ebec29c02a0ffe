#include "zarn/level/level_render/player/three_d/render_walls/draw_columns/portal.hpp"

#include <algorithm>

namespace zarn::level::level_render::player::three_d::render_walls::draw_columns::portal {

using engine_core::geometry::Fixed;
using engine_core::geometry::to_fixed;
using engine_core::geometry::wrapping_add;
using engine_core::geometry::wrapping_sub;

namespace {

const graphics_assets::WallTexture* find_texture(const graphics_assets::GraphicsAssets& assets,
                                                 const std::string& name) {
    auto found = graphics_assets::wall_texture(assets, name);
    return found ? *found : nullptr;
}

}  // namespace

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
    if (is_sky(front.ceiling_texture) && is_sky(back.ceiling_texture)) top = back_top;

    const bool same_light = front.light_level == back.light_level;
    bool mark_floor = front.floor_height != back.floor_height ||
                      front.floor_texture != back.floor_texture || !same_light;
    bool mark_ceiling =
        back_top != top || front.ceiling_texture != back.ceiling_texture || !same_light;
    if (back.ceiling_height <= front.floor_height || back.floor_height >= front.ceiling_height)
        mark_floor = mark_ceiling = true;  // a shut opening

    const graphics_assets::WallTexture* upper = nullptr;
    Fixed upper_middle = 0;
    if (back_top < top) {
        upper = find_texture(target.assets, wall.side.upper_texture);
        if (wall.line.flags & UPPER_UNPEGGED)
            upper_middle = top;
        else
            upper_middle = wrapping_sub(
                wrapping_add(back.ceiling_height, upper ? to_fixed(upper->height) : 0), viewer.z);
    }
    const graphics_assets::WallTexture* lower = nullptr;
    Fixed lower_middle = 0;
    if (back_bottom > bottom) {
        lower = find_texture(target.assets, wall.side.lower_texture);
        lower_middle = (wall.line.flags & LOWER_UNPEGGED) ? top : back_bottom;
    }
    mark_floor = mark_floor && front.floor_height < viewer.z;
    mark_ceiling =
        mark_ceiling && (front.ceiling_height > viewer.z || is_sky(front.ceiling_texture));
    const PlaneMarks marks{.floor = mark_floor, .ceiling = mark_ceiling};
    upper_middle = wrapping_add(upper_middle, wall.side.y_offset);
    lower_middle = wrapping_add(lower_middle, wall.side.y_offset);
    const Fixed texture_offset =
        wrapping_add(wrapping_add(wall.side.x_offset, wall.segment.offset), wall.placement.offset);
    const bool upper_opening = (back_top >> 4) < (top >> 4);
    const bool lower_opening = (back_bottom >> 4) > (bottom >> 4);

    auto& planes = target.planes;
    const ClipColumns clip(target.clip);
    const WallColumns columns(target.screen, target.angles, viewer.angle, wall.segment.angle,
                              wall.placement.distance, texture_offset);
    const TextureColumns upper_texels(upper), lower_texels(lower);
    for (const horizontal_clip::ColumnRange range : ranges) {
        // Plain variables, not a structured binding: the column's lambda below reads the scale.
        const ScaleStep across = scale_across(target.angles, range, viewer.angle,
                                              wall.segment.angle, wall.placement.distance);
        engine_core::geometry::Fixed scale = across.scale;
        const engine_core::geometry::Fixed step = across.step;
        const MarkedPlanes marked = extend_marked_planes(planes, marks, range);
        std::int32_t top_edge = edge_at(top, scale);
        std::int32_t bottom_edge = edge_at(bottom, scale);
        const std::int32_t top_step = edge_step(top, step);
        const std::int32_t bottom_step = edge_step(bottom, step);
        std::int32_t upper_edge = upper_opening ? edge_at(back_top, scale) : 0;
        const std::int32_t upper_step = upper_opening ? edge_step(back_top, step) : 0;
        std::int32_t lower_edge = lower_opening ? edge_at(back_bottom, scale) : 0;
        const std::int32_t lower_step = lower_opening ? edge_step(back_bottom, step) : 0;

        for (std::uint32_t x = range.first; x <= range.last; ++x) {
            const auto [from, to] = open_wall_rows(clip, marked, x, top_edge, bottom_edge);
            // The texture column and the row step, worked out once in a column that draws.
            std::int32_t column = 0;
            std::uint32_t row_step = 0;
            bool measured = false;
            const auto measure = [&] {
                if (measured) return;
                column = columns.texture_column(x);
                row_step = 0xFFFFFFFFu / static_cast<std::uint32_t>(scale);
                measured = true;
            };

            if (upper) {
                const std::int32_t mid = std::min(upper_edge >> 12, clip.bottom_limits[x] - 1);
                if (mid >= from) {
                    measure();
                    if (const std::uint8_t* bytes = upper_texels.at(column))
                        columns.draw(x, from, mid, bytes, upper_texels.length, upper_middle,
                                     row_step);
                    clip.top_limits[x] = mid;
                } else {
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
                    measure();
                    if (const std::uint8_t* bytes = lower_texels.at(column))
                        columns.draw(x, mid, to, bytes, lower_texels.length, lower_middle,
                                     row_step);
                    clip.bottom_limits[x] = mid;
                } else {
                    clip.bottom_limits[x] = to + 1;
                }
                lower_edge = wrapping_sub(lower_edge, lower_step);
            } else if (mark_floor) {
                clip.bottom_limits[x] = to + 1;
            }
            scale = wrapping_add(scale, step);
            top_edge = wrapping_sub(top_edge, top_step);
            bottom_edge = wrapping_sub(bottom_edge, bottom_step);
        }
    }
}

}  // namespace zarn::level::level_render::player::three_d::render_walls::draw_columns::portal
