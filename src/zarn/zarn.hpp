#pragma once
// The game's root module: the game state and the program's entry.

#include <cstdint>

#include "framework/label.hpp"

namespace zarn {

// Where the game is; drawing and movement run only in Level.
FRAMEWORK_ENUM(GameState, std::uint8_t, DemoScreen, Finale, Intermission, Level, Setup)

}  // namespace zarn
