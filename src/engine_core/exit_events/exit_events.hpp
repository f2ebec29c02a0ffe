#pragma once
// The two events through which the program ends. They sit below the video layer, which sends the
// quit request, and below the app, whose runner ends the program on either.

#include <string>

namespace engine_core::exit_events {

// A quit request (the window was closed, or the platform asked the program to end).
struct EngineExit {};

// A failed system's error text; the runner reports the first one and ends the program.
struct EngineExitError {
    std::string text;
};

}  // namespace engine_core::exit_events
