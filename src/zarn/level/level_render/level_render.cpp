#include "zarn/level/level_render/level_render.hpp"

namespace zarn::level::level_render {

void LevelRenderPlugin::build(framework::App& /*app*/) const {
    // The 3D view, automap and status-bar plugins are added here.
}

}  // namespace zarn::level::level_render
