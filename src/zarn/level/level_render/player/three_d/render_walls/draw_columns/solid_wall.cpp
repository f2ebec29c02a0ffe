#include "zarn/level/level_render/player/three_d/render_walls/draw_columns/solid_wall.hpp"

#include <algorithm>

namespace zarn::level::level_render::player::three_d::render_walls::draw_columns::solid_wall {

using engine_core::geometry::Fixed;
using engine_core::geometry::to_fixed;
using engine_core::geometry::wrapping_add;
using engine_core::geometry::wrapping_sub;

framework::Result<void> draw_solid_wall(DrawTarget& target, const Wall& wall,
                                        const horizontal_clip::ColumnRanges& ranges) {
    const Viewer& viewer = target.viewer;
    auto found = graphics_assets::wall_texture(target.assets, wall.side.middle_texture);
    const graphics_assets::WallTexture* texture = found ? *found : nullptr;

    const Fixed top = wrapping_sub(wall.front.ceiling_height, viewer.z);
    const Fixed bottom = wrapping_sub(wall.front.floor_height, viewer.z);
    Fixed middle = top;
    if (wall.line.flags & LOWER_UNPEGGED)
        middle = wrapping_add(bottom, texture ? to_fixed(texture->height) : 0);
    middle = wrapping_add(middle, wall.side.y_offset);
    PlaneMarks marks;
    marks.floor = wall.front.floor_height < viewer.z;
    marks.ceiling = wall.front.ceiling_height > viewer.z || is_sky(wall.front.ceiling_texture);
    const Fixed texture_offset =
        wrapping_add(wrapping_add(wall.side.x_offset, wall.segment.offset), wall.placement.offset);

    auto& planes = target.planes;
    const ClipColumns clip(target.clip);
    const WallColumns columns(target.screen, target.angles, viewer.angle, wall.segment.angle,
                              wall.placement.distance, texture_offset);
    const TextureColumns texels(texture);
    for (const horizontal_clip::ColumnRange range : ranges) {
        auto [scale, step] = scale_across(target.angles, range, viewer.angle, wall.segment.angle,
                                          wall.placement.distance);
        const MarkedPlanes marked = extend_marked_planes(planes, marks, range);
        std::int32_t top_edge = edge_at(top, scale);
        std::int32_t bottom_edge = edge_at(bottom, scale);
        const std::int32_t top_step = edge_step(top, step);
        const std::int32_t bottom_step = edge_step(bottom, step);

        for (std::uint32_t x = range.first; x <= range.last; ++x) {
            const auto [from, to] = open_wall_rows(clip, marked, x, top_edge, bottom_edge);
            if (to >= from) {
                if (const std::uint8_t* column = texels.at(columns.texture_column(x)))
                    columns.draw(x, from, to, column, texels.length, middle,
                                 0xFFFFFFFFu / static_cast<std::uint32_t>(scale));
            }
            clip.top_limits[x] = VIEW_ROWS;
            clip.bottom_limits[x] = -1;
            scale = wrapping_add(scale, step);
            top_edge = wrapping_sub(top_edge, top_step);
            bottom_edge = wrapping_sub(bottom_edge, bottom_step);
        }
    }
    FRAMEWORK_TRY(found);
    return {};
}

}  // namespace zarn::level::level_render::player::three_d::render_walls::draw_columns::solid_wall
