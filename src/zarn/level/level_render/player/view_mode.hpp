#pragma once
// What the player's part of the screen shows: the automap or the 3D view.

#include <cstdint>

#include "framework/label.hpp"

namespace zarn::level::level_render::player {

// A state; it starts at ThreeD, and only the automap's toggle changes it.
FRAMEWORK_ENUM(PlayerViewMode, std::uint8_t, AutoMap, ThreeD)

}  // namespace zarn::level::level_render::player
