#pragma once
// The last stage of the wall pipeline: the visible columns of a wall drawn into the screen.

#include "framework/app.hpp"

namespace zarn::level::level_render::player::three_d::render_walls::draw_columns {

struct DrawColumnsPlugin {
    void build(framework::App& app) const;
};

}  // namespace zarn::level::level_render::player::three_d::render_walls::draw_columns
