#pragma once
// The game's screen: the 320x200 buffer every drawer writes into, and the window that shows it.
// Drawers need only screen_buffer.hpp; the window's SDL objects are known to video_imp alone.

#include <memory>

#include "engine_core/video_system/screen_buffer.hpp"
#include "framework/forward.hpp"
#include "framework/result.hpp"

namespace engine_core::video_system {

namespace video_imp {
struct VideoImp;
// Closes the window and everything drawn through it.
struct VideoImpDeleter {
    void operator()(VideoImp* video) const;
};
}  // namespace video_imp

// A main-thread-only resource: it holds SDL objects.
struct VideoSystem {
    ScreenBuffer screen;
    std::unique_ptr<video_imp::VideoImp, video_imp::VideoImpDeleter> video;

    // Opens the window; the screen starts all 0.
    static framework::Result<VideoSystem> create();

    // Shows the screen, then clears it to palette index 0.
    void update();
};

// Creates the VideoSystem.
struct VideoPlugin {
    void build(framework::App& app) const;
};

}  // namespace engine_core::video_system
