#pragma once
// The floors and ceilings of the 3D view: the frame's visible planes, drawn after the walls.

#include "framework/app.hpp"

namespace zarn::level::level_render::player::three_d::render_flats {

struct RenderFlatsPlugin {
    void build(framework::App& app) const;
};

}  // namespace zarn::level::level_render::player::three_d::render_flats
