/*
 * Builds the player's default bindings as a table of an action and the key or chord that holds it;
 * an action listed twice can be held by either binding.
 */
#include "zarn/level/map_object/controls.hpp"

namespace zarn::level::map_object::controls {

input_actions::InputMap<PlayerAction> player_input_map() {
    using framework::KeyCode;
    using input_actions::Modifier;
    using enum PlayerAction;
    // Bindings overlap: Alt, Shift and ArrowLeft also contain the keys of StrafeLeft, FastLeftTurn
    // and TurnLeft. The table relies on the longest match winning, which leaves FastStrafeLeft
    // alone.
    return input_actions::InputMap<PlayerAction>{
        {MoveForward, KeyCode::ArrowUp},
        {MoveBackward, KeyCode::ArrowDown},
        {TurnLeft, KeyCode::ArrowLeft},
        {TurnRight, KeyCode::ArrowRight},
        {RunForward, {Modifier::Shift, KeyCode::ArrowUp}},
        {RunBackward, {Modifier::Shift, KeyCode::ArrowDown}},
        {FastLeftTurn, {Modifier::Shift, KeyCode::ArrowLeft}},
        {FastRightTurn, {Modifier::Shift, KeyCode::ArrowRight}},
        {StrafeLeft, KeyCode::Comma},
        {StrafeLeft, {Modifier::Alt, KeyCode::ArrowLeft}},
        {StrafeRight, KeyCode::Period},
        {StrafeRight, {Modifier::Alt, KeyCode::ArrowRight}},
        {FastStrafeLeft, {Modifier::Shift, KeyCode::Comma}},
        {FastStrafeLeft, {Modifier::Alt, Modifier::Shift, KeyCode::ArrowLeft}},
        {FastStrafeRight, {Modifier::Shift, KeyCode::Period}},
        {FastStrafeRight, {Modifier::Alt, Modifier::Shift, KeyCode::ArrowRight}},
    };
}

}  // namespace zarn::level::map_object::controls
