#pragma once
// The second stage of the wall pipeline: which segments face the viewer, and the columns they
// cover.

#include "framework/app.hpp"

namespace zarn::level::level_render::player::three_d::render_walls::cull {

struct CullPlugin {
    void build(framework::App& app) const;
};

}  // namespace zarn::level::level_render::player::three_d::render_walls::cull
