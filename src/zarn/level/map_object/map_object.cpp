/*
 * Adds the input plugin for the player's actions together with the movement plugin, whose systems
 * read the resulting action state to move the player.
 */
#include "zarn/level/map_object/map_object.hpp"

#include "framework/app.hpp"
#include "input_actions/plugin.hpp"
#include "zarn/level/map_object/controls.hpp"
#include "zarn/level/map_object/movement.hpp"

namespace zarn::level::map_object {

void MapObjectPlugin::build(framework::App& app) const {
    app.add_plugins(input_actions::InputActionPlugin<controls::PlayerAction>{},
                    movement::PlayerMovementPlugin{});
}

}  // namespace zarn::level::map_object
