#pragma once
// The game's screen: the 320x200 buffer every drawer writes into, and the window that shows it.

#include "engine_core/command_line/command_line.hpp"
#include "engine_core/video_system/screen_buffer.hpp"
#include "engine_core/video_system/video_imp/video_imp.hpp"
#include "framework/result.hpp"

namespace framework {
class App;
}

namespace engine_core::video_system {

// A main-thread-only resource: it holds SDL objects.
struct VideoSystem {
    ScreenBuffer screen;
    video_imp::VideoImp video;
    command_line::SharedCommandLine command_line;  // kept for the system's lifetime

    // Opens the window; the screen starts all 0.
    static framework::Result<VideoSystem> create(command_line::SharedCommandLine command_line);

    // Shows the screen, then clears it to palette index 0.
    void update();
};

// Creates the VideoSystem from the shared command line, which must exist already.
struct VideoPlugin {
    void build(framework::App& app) const;
};

}  // namespace engine_core::video_system
