#pragma once
// One-sided walls: every drawn column is closed completely.

#include "framework/result.hpp"
#include "zarn/level/level_render/player/three_d/render_walls/draw_columns/draw_columns.hpp"

namespace zarn::level::level_render::player::three_d::render_walls::draw_columns::solid_wall {

// Draws the wall's middle texture over each range, marks the floor and ceiling rows left open
// above and below it, and closes the columns. When the middle texture does not exist the
// columns are closed and the planes marked all the same, and the lookup's error is the result.
framework::Result<void> draw_solid_wall(DrawTarget& target, const Wall& wall,
                                        const horizontal_clip::ColumnRanges& ranges);

}  // namespace zarn::level::level_render::player::three_d::render_walls::draw_columns::solid_wall
