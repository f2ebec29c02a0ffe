#pragma once
// The engine's frame: the plugin that builds the engine, the runner that owns the main loop, and
// the exit events through which the program ends — always by returning from the runner, never
// from inside a system.

#include <string>
#include <string_view>
#include <vector>

#include "engine_core/exit_events/exit_events.hpp"
#include "framework/forward.hpp"
#include "framework/result.hpp"

namespace engine_core::app {

inline constexpr std::string_view PROGRAM_TITLE = "Brem Zarn 1.0.0";

// The exit events, by the names the rest of the program uses.
using exit_events::EngineExit;
using exit_events::EngineExitError;

// The second half of every fallible system's pipe: an error becomes an EngineExitError.
void exit_error(framework::In<framework::Result<void>> result,
                framework::EventWriter<EngineExitError> errors);

// Builds the engine's services and plugins, the 35 Hz step and the exit events, and installs
// engine_runner. Added by the program before any game plugin.
struct EnginePlugin {
    std::vector<std::string> arguments;  // the process's arguments, for the command line

    void build(framework::App& app) const;
};

// Loops until a quit or an error: drain SDL's events, complete the plugins once, run one update,
// then end on a pending error (reported) or else on a pending quit. Returns 0.
int engine_runner(framework::App& app);

// The first pending error: the older buffer's first, else the newer buffer's first.
const EngineExitError* pending_exit_error(framework::World& world);

bool exit_requested(framework::World& world);

// A console, or the pipe of an MSYS or Cygwin pseudo-terminal on Windows; isatty elsewhere.
bool stdout_is_terminal();

// Prints the text and an empty line on standard error, then shows it in the error box unless
// `disable_gui` is set or standard output is a terminal.
void report_error(std::string_view text, bool disable_gui);

}  // namespace engine_core::app
