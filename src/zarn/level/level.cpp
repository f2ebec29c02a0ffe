/*
 * Assembles the level from three plugins, handed to the app in one call: map objects first, then
 * loading, then rendering.
 */
#include "zarn/level/level.hpp"

#include "framework/app.hpp"
#include "zarn/level/level_render/level_render.hpp"
#include "zarn/level/load_level/load_level.hpp"
#include "zarn/level/map_object/map_object.hpp"

namespace zarn::level {

void LevelPlugin::build(framework::App& app) const {
    app.add_plugins(map_object::MapObjectPlugin{}, load_level::LoadLevelPlugin{},
                    level_render::LevelRenderPlugin{});
}

}  // namespace zarn::level
