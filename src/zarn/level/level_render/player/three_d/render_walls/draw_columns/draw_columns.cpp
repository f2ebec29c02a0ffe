#include "zarn/level/level_render/player/three_d/render_walls/draw_columns/draw_columns.hpp"

namespace zarn::level::level_render::player::three_d::render_walls::draw_columns {

void DrawColumnsPlugin::build(framework::App& /*app*/) const {
    // DrawColumn and the column drawers, in RenderWallsSet DrawColumns, are added here.
}

}  // namespace zarn::level::level_render::player::three_d::render_walls::draw_columns
