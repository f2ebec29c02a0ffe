#pragma once
// First start-up step: the game options copied into the game parameters.

#include "engine_core/command_line/command_line.hpp"
#include "framework/system.hpp"
#include "zarn/setup/setup.hpp"

namespace zarn::setup::game_params {

// deathmatch from death_match (1) or alt_death (2); the flags dev_mode, fast, disable_monsters and
// respawn as given. Prints "Development mode ON." in development mode.
void setup(framework::Res<engine_core::command_line::SharedCommandLine> command_line,
           framework::ResMut<Zarn> zarn);

}  // namespace zarn::setup::game_params
