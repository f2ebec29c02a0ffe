#pragma once
// Second start-up step: the turbo option scales the move speeds.

#include "engine_core/command_line/command_line.hpp"
#include "framework/system.hpp"
#include "zarn/setup/setup.hpp"

namespace zarn::setup::game_mechanics {

// With turbo given: prints the percentage and scales the four speeds by it (truncating).
void setup(framework::Res<engine_core::command_line::SharedCommandLine> command_line,
           framework::ResMut<Zarn> zarn);

}  // namespace zarn::setup::game_mechanics
