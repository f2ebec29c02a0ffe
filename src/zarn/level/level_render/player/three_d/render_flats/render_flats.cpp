#include "zarn/level/level_render/player/three_d/render_flats/render_flats.hpp"

namespace zarn::level::level_render::player::three_d::render_flats {

void RenderFlatsPlugin::build(framework::App& /*app*/) const {
    // The visible planes and their systems (in ThreeDSet Prepare and Flats) are added here.
}

}  // namespace zarn::level::level_render::player::three_d::render_flats
