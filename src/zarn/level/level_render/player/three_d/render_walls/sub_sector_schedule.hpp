#pragma once
// The schedule that the BSP walk runs once per visited sub-sector, and the chained sets of the
// wall pipeline inside it.

#include <cstdint>

#include "framework/label.hpp"

namespace zarn::level::level_render::player::three_d::render_walls {

// Run only by traverse_bsp_tree, never as a stage of the frame.
struct RenderSubSectorSchedule {};

// A chain within RenderSubSectorSchedule, all four in ThreeDSet Walls there: each stage sees the
// events that the stage before it sent in the same run.
FRAMEWORK_ENUM(RenderWallsSet, std::uint8_t, Extract, Cull, HorizontalClip, DrawColumns)

}  // namespace zarn::level::level_render::player::three_d::render_walls
