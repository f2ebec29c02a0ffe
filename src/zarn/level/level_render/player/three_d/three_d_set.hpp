#pragma once
// The sets that order the 3D view within the drawing stage.

#include <cstdint>

#include "framework/label.hpp"

namespace zarn::level::level_render::player::three_d {

// In the drawing stage a chain, run only in GameState Level with PlayerViewMode ThreeD: Prepare
// resets the frame's clip lists and planes, Walls walks the BSP tree, Flats draws the planes.
FRAMEWORK_ENUM(ThreeDSet, std::uint8_t, Prepare, Walls, Flats, Sprites)

}  // namespace zarn::level::level_render::player::three_d
