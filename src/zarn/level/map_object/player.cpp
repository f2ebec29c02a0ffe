/*
 * Builds the player entity in two stages: a tuple of start values is plain data, and the returned
 * command unpacks it into one spawn, adding the input components, once it runs against the world.
 */
#include "zarn/level/map_object/player.hpp"

#include <utility>

#include "input_actions/action_state.hpp"
#include "zarn/level/map_object/controls.hpp"

namespace zarn::level::map_object {

PlayerBundle player_bundle(engine_core::geometry::Fixed x, engine_core::geometry::Fixed y,
                           engine_core::geometry::Angle angle) {
    // z and the eye height are both 41.0, so the feet start at 0 whatever the floor height at (x,
    // y) is.
    return PlayerBundle{Player{},   Position{x, y, VIEW_HEIGHT}, PlayerAngle{angle},
                        Momentum{}, PlayerSubSector{},           PlayerView{VIEW_HEIGHT, 0}};
}

namespace {

// Every player starts with the same bindings; the map, with the bindings that overrule each
// other, is built once and copied.
const input_actions::InputMap<controls::PlayerAction>& default_input_map() {
    static const input_actions::InputMap<controls::PlayerAction> map = controls::player_input_map();
    return map;
}

}  // namespace

framework::Command spawn_player(engine_core::geometry::Fixed x, engine_core::geometry::Fixed y,
                                engine_core::geometry::Angle angle) {
    // Captures by value, because the command runs after this call has returned and its parameters
    // are gone.
    return [x, y, angle](framework::World& world) {
        std::apply(
            [&](auto&&... components) {
                world.spawn(std::move(components)...,
                            input_actions::ActionState<controls::PlayerAction>{},
                            default_input_map());
            },
            player_bundle(x, y, angle));
    };
}

}  // namespace zarn::level::map_object
