/*
 * Creates a video system without a window; the driver variable is set before creation, because SDL
 * reads it when its video part starts.
 */
#include "testing/headless_video.hpp"

#include <fmt/format.h>

#include <cstdlib>

#include "framework/fatal.hpp"
#include "testing/environment.hpp"

namespace testing_support {

engine_core::video_system::VideoSystem headless_video() {
    set_environment("SDL_VIDEODRIVER", "dummy", false);
    auto video = engine_core::video_system::VideoSystem::create();
    if (!video) framework::fatal(fmt::format("headless_video: {}", video.error()));
    return std::move(*video);
}

}  // namespace testing_support
