#pragma once
// The player's input actions and their default key bindings.

#include <cstdint>

#include "framework/label.hpp"
#include "input_actions/input_map.hpp"

namespace zarn::level::map_object::controls {

FRAMEWORK_ENUM(PlayerAction, std::uint8_t, MoveForward, MoveBackward, TurnLeft, TurnRight,
               RunForward, RunBackward, FastLeftTurn, FastRightTurn, StrafeLeft, StrafeRight,
               FastStrafeLeft, FastStrafeRight)

// The arrows walk and turn; with Shift they run and turn fast; Comma and Period, or Alt with the
// side arrows, strafe; with Shift they strafe fast.
input_actions::InputMap<PlayerAction> player_input_map();

}  // namespace zarn::level::map_object::controls
