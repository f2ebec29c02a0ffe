#pragma once
// The player's view of the level: the automap or the 3D view, as PlayerViewMode says.

#include "framework/forward.hpp"
#include "zarn/level/level_render/player/view_mode.hpp"

namespace zarn::level::level_render::player {

// Creates the state PlayerViewMode (ThreeD), then adds the automap's plugin and ThreeDPlugin.
struct PlayerPlugin {
    void build(framework::App& app) const;
};

}  // namespace zarn::level::level_render::player
