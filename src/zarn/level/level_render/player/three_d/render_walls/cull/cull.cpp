#include "zarn/level/level_render/player/three_d/render_walls/cull/cull.hpp"

namespace zarn::level::level_render::player::three_d::render_walls::cull {

void CullPlugin::build(framework::App& /*app*/) const {
    // CullSegments and cull_segments, in RenderWallsSet Cull, are added here.
}

}  // namespace zarn::level::level_render::player::three_d::render_walls::cull
