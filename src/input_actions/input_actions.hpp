#pragma once
// Input actions: named actions held by keys, modifiers and chords, for the game's controls.
//
// Usage, for a global action state (one per program):
//
//   FRAMEWORK_ENUM(MapAction, std::uint8_t, Toggle, ZoomIn, ZoomOut)
//
//   app.add_plugins(input_actions::InputActionPlugin<MapAction>{});
//   app.init_resource<input_actions::ActionState<MapAction>>();
//   app.insert_resource(input_actions::InputMap<MapAction>{
//       {MapAction::Toggle, framework::KeyCode::Tab},
//       {MapAction::ZoomIn, framework::KeyCode::Equal},
//       {MapAction::ZoomOut, framework::KeyCode::Minus}});
//
//   // A system of the fixed update stage:
//   void toggle(framework::Res<input_actions::ActionState<MapAction>> actions) {
//       if (actions->just_pressed(MapAction::Toggle)) { ... }
//   }
//
// For an entity's own actions, put the pair on the entity instead:
//   commands.spawn(..., input_actions::ActionState<Action>{}, input_actions::InputMap<Action>{
//       {Action::Run, {input_actions::Modifier::Shift, framework::KeyCode::ArrowUp}}});
// and read it with a Query<const input_actions::ActionState<Action>, ...>.
//
// Nothing here allocates once the maps are built.

#include "input_actions/action_state.hpp"
#include "input_actions/input_map.hpp"
#include "input_actions/plugin.hpp"
