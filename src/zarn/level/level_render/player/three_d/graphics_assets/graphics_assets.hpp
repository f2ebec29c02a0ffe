#pragma once
// The graphics of the 3D view: the wall textures, composed once at start-up, and the flat names.

#include "framework/forward.hpp"
#include "zarn/level/level_render/player/three_d/graphics_assets/assets.hpp"

namespace zarn::level::level_render::player::three_d::graphics_assets {

// Registers GraphicsAssets (both maps empty) and adds flats::load and wall_textures::load to the
// start-up stage, each piped into exit_error, after the main data file has been added.
struct GraphicsAssetsPlugin {
    void build(framework::App& app) const;
};

}  // namespace zarn::level::level_render::player::three_d::graphics_assets
