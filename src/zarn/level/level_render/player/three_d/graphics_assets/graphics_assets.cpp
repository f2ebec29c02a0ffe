/*
 * Registers the shared graphics resource and the two start-up loaders that fill it; each loader
 * has its own error handler, so a failure in one does not keep the other from running.
 */
#include "zarn/level/level_render/player/three_d/graphics_assets/graphics_assets.hpp"

#include "engine_core/app/app.hpp"
#include "framework/app.hpp"
#include "zarn/level/level_render/player/three_d/graphics_assets/flats.hpp"
#include "zarn/level/level_render/player/three_d/graphics_assets/wall_textures.hpp"
#include "zarn/setup/setup.hpp"

namespace zarn::level::level_render::player::three_d::graphics_assets {

void GraphicsAssetsPlugin::build(framework::App& app) const {
    app.init_resource<GraphicsAssets>();
    // Both loaders look lumps up by name, so running them before the file system set would find no
    // lumps.
    app.add_systems(
        framework::Stage::Startup,
        framework::group(framework::pipe(framework::system<&flats::load>(),
                                         framework::system<&engine_core::app::exit_error>()),
                         framework::pipe(framework::system<&wall_textures::load>(),
                                         framework::system<&engine_core::app::exit_error>()))
            .after(zarn::setup::SetupSet::FileSystem));
}

}  // namespace zarn::level::level_render::player::three_d::graphics_assets
