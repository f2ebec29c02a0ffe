#pragma once
// The 3D view: the screen angle tables, the graphics assets, the walls and the flats.

#include "framework/forward.hpp"
#include "zarn/level/level_render/player/three_d/three_d_set.hpp"

namespace zarn::level::level_render::player::three_d {

// Creates ScreenLUT unless it exists, chains the ThreeDSet sets in the drawing stage under the
// conditions GameState Level and PlayerViewMode ThreeD, then adds GraphicsAssetsPlugin,
// RenderWallsPlugin and RenderFlatsPlugin.
struct ThreeDPlugin {
    void build(framework::App& app) const;
};

}  // namespace zarn::level::level_render::player::three_d
