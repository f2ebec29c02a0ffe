#include "zarn/level/level_render/level_render.hpp"

#include "zarn/level/level_render/status_bar/status_bar.hpp"

namespace zarn::level::level_render {

void LevelRenderPlugin::build(framework::App& app) const {
    // The status bar first; the 3D view and automap plugins follow it.
    app.add_plugins(status_bar::StatusBarPlugin{});
}

}  // namespace zarn::level::level_render
