#include "testing/headless_video.hpp"

#include <fmt/format.h>

#include <cstdlib>

#include "framework/fatal.hpp"

namespace testing_support {

engine_core::video_system::VideoSystem headless_video() {
    ::setenv("SDL_VIDEODRIVER", "dummy", 0);
    auto video = engine_core::video_system::VideoSystem::create();
    if (!video) framework::fatal(fmt::format("headless_video: {}", video.error()));
    return std::move(*video);
}

}  // namespace testing_support
