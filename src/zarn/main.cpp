// Builds the application from the engine's plugins and hands it to the engine's runner.

#include <memory>

#include "engine_core/app/app.hpp"
#include "engine_core/command_line/command_line.hpp"
#include "framework/app.hpp"

int main() {
    framework::App app;
    // Stands in for the parsed command line until the engine parses its own.
    app.insert_main_thread_resource(engine_core::command_line::SharedCommandLine(
        std::make_shared<const engine_core::command_line::CommandLine>()));
    app.add_plugins(engine_core::app::EnginePlugin{});
    return app.run();
}
