#pragma once
// The third stage of the wall pipeline: the columns of a wall that nothing nearer hides.

#include "framework/app.hpp"

namespace zarn::level::level_render::player::three_d::render_walls::horizontal_clip {

struct HorizontalClipPlugin {
    void build(framework::App& app) const;
};

}  // namespace zarn::level::level_render::player::three_d::render_walls::horizontal_clip
