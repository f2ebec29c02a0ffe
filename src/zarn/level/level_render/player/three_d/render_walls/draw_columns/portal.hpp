#pragma once
// Two-sided walls: the upper and lower wall parts around the opening are drawn and the opening
// is left open for the walls behind it.

#include "zarn/level/level_render/player/three_d/render_walls/draw_columns/draw_columns.hpp"

namespace zarn::level::level_render::player::three_d::render_walls::draw_columns::portal {

// Draws the upper part (where the back ceiling is lower) and the lower part (where the back
// floor is higher), marks the floor and ceiling where the two sectors differ, and narrows the
// columns to the opening. A part whose texture does not exist is not drawn, but the columns are
// narrowed as if it had been.
void draw_portal_wall(DrawTarget& target, const Wall& wall,
                      const horizontal_clip::ColumnRanges& ranges);

}  // namespace zarn::level::level_render::player::three_d::render_walls::draw_columns::portal
