#pragma once
// The game's screen for tests, tools and benchmarks: a VideoSystem on SDL's dummy video driver,
// so that nothing opens a window (unless the caller chose another driver before).

#include "engine_core/video_system/video_system.hpp"

namespace testing_support {

// Stops the program when SDL cannot start even its dummy driver.
engine_core::video_system::VideoSystem headless_video();

}  // namespace testing_support
