/*
 * Supplies the angle table that the 3D view needs and fixes the order and the condition of its
 * four sets, inside which the nested plugins' drawing work is placed.
 */
#include "zarn/level/level_render/player/three_d/three_d.hpp"

#include "framework/app.hpp"
#include "zarn/game_state.hpp"
#include "zarn/level/level_render/player/three_d/graphics_assets/graphics_assets.hpp"
#include "zarn/level/level_render/player/three_d/horizontal_screen.hpp"
#include "zarn/level/level_render/player/three_d/render_flats/render_flats.hpp"
#include "zarn/level/level_render/player/three_d/render_walls/render_walls.hpp"
#include "zarn/level/level_render/player/view_mode.hpp"

namespace zarn::level::level_render::player::three_d {

void ThreeDPlugin::build(framework::App& app) const {
    // A table already in the world is kept, neither computed again nor replaced.
    if (!app.world().contains_resource<horizontal_screen::ScreenLUT>())
        app.insert_resource(horizontal_screen::make_screen_lut());
    // Both conditions must hold, so the automap, or a game state other than Level, switches off
    // the whole chain.
    app.configure_sets(
        framework::Stage::PostUpdate,
        framework::sets(ThreeDSet::Prepare, ThreeDSet::Walls, ThreeDSet::Flats, ThreeDSet::Sprites)
            .chain()
            .run_if(framework::and_(framework::in_state(GameState::Level),
                                    framework::in_state(PlayerViewMode::ThreeD))));
    app.add_plugins(graphics_assets::GraphicsAssetsPlugin{}, render_walls::RenderWallsPlugin{},
                    render_flats::RenderFlatsPlugin{});
}

}  // namespace zarn::level::level_render::player::three_d
