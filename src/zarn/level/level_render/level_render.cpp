#include "zarn/level/level_render/level_render.hpp"

#include "zarn/level/level_render/player/player.hpp"

namespace zarn::level::level_render {

void LevelRenderPlugin::build(framework::App& app) const {
    // The status bar's plugin comes first, in this place.
    app.add_plugins(player::PlayerPlugin{});
}

}  // namespace zarn::level::level_render
