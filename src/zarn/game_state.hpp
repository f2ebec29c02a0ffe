#pragma once
// Where the game is; drawing and movement run only in Level.

#include <cstdint>

#include "framework/label.hpp"

namespace zarn {

FRAMEWORK_ENUM(GameState, std::uint8_t, DemoScreen, Finale, Intermission, Level, Setup)

}  // namespace zarn
