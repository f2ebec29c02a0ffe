/*
 * Sets up the player's view in the app: the view mode state comes first, starting in ThreeD, then
 * the plugins of both views.
 */
#include "zarn/level/level_render/player/player.hpp"

#include "framework/app.hpp"
#include "zarn/level/level_render/player/auto_map/auto_map.hpp"
#include "zarn/level/level_render/player/three_d/three_d.hpp"

namespace zarn::level::level_render::player {

void PlayerPlugin::build(framework::App& app) const {
    app.init_state(PlayerViewMode::ThreeD);
    app.add_plugins(auto_map::AutoMapPlugin{}, three_d::ThreeDPlugin{});
}

}  // namespace zarn::level::level_render::player
