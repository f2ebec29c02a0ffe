#include "zarn/level/level_render/player/player.hpp"

#include "zarn/level/level_render/player/three_d/three_d.hpp"

namespace zarn::level::level_render::player {

void PlayerPlugin::build(framework::App& app) const {
    app.init_state(PlayerViewMode::ThreeD);
    // The automap's plugin comes here, before the 3D view.
    app.add_plugins(three_d::ThreeDPlugin{});
}

}  // namespace zarn::level::level_render::player
