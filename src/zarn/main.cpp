// Builds the application from the engine's plugins and hands it to the engine's runner.

#include "engine_core/app/app.hpp"
#include "engine_core/command_line/command_line.hpp"
#include "framework/app.hpp"

int main(int argc, char** argv) {
    framework::App app;
    app.add_plugins(
        engine_core::app::EnginePlugin{engine_core::command_line::process_arguments(argc, argv)});
    return app.run();
}
