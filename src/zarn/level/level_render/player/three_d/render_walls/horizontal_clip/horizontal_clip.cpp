#include "zarn/level/level_render/player/three_d/render_walls/horizontal_clip/horizontal_clip.hpp"

namespace zarn::level::level_render::player::three_d::render_walls::horizontal_clip {

void HorizontalClipPlugin::build(framework::App& /*app*/) const {
    // The clip events and the two clip systems, in RenderWallsSet HorizontalClip, are added here.
}

}  // namespace zarn::level::level_render::player::three_d::render_walls::horizontal_clip
