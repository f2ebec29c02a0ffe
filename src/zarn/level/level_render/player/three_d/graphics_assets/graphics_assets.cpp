#include "zarn/level/level_render/player/three_d/graphics_assets/graphics_assets.hpp"

namespace zarn::level::level_render::player::three_d::graphics_assets {

void GraphicsAssetsPlugin::build(framework::App& /*app*/) const {}

}  // namespace zarn::level::level_render::player::three_d::graphics_assets
