#pragma once
// The graphics of the 3D view: the wall textures, composed once at start-up, and the flat names.

#include "framework/app.hpp"

namespace zarn::level::level_render::player::three_d::graphics_assets {

struct GraphicsAssetsPlugin {
    void build(framework::App& app) const;
};

}  // namespace zarn::level::level_render::player::three_d::graphics_assets
