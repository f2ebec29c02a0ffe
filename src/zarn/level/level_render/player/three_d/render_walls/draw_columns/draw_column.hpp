#pragma once
// The event that hands one wall's visible column ranges from the horizontal clip to the wall
// drawers.

#include "engine_core/geometry/fixed.hpp"
#include "framework/entity.hpp"
#include "zarn/level/level_render/player/three_d/render_walls/horizontal_clip/horizontal_clip.hpp"

namespace zarn::level::level_render::player::three_d::render_walls::draw_columns {

struct DrawColumn {
    horizontal_clip::ColumnRanges ranges;  // left to right, never empty
    framework::Entity segment;
    engine_core::geometry::Angle start_angle = 0;  // viewer to the segment's start, unclipped
};

}  // namespace zarn::level::level_render::player::three_d::render_walls::draw_columns
