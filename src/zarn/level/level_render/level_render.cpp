#include "zarn/level/level_render/level_render.hpp"

#include "framework/app.hpp"
#include "zarn/level/level_render/player/player.hpp"
#include "zarn/level/level_render/status_bar/status_bar.hpp"

namespace zarn::level::level_render {

void LevelRenderPlugin::build(framework::App& app) const {
    // Each builds completely before the next: the status bar, then the player's views.
    app.add_plugins(status_bar::StatusBarPlugin{}, player::PlayerPlugin{});
}

}  // namespace zarn::level::level_render
