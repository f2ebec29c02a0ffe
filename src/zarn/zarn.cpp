/*
 * Puts the program together from its plugins and two systems of its own. After the startup stage,
 * zarn_main prints the title and sends the first level request; from then on change_level sends
 * one in each frame in which a level key is down. Both only send LoadLevel events and load nothing
 * themselves.
 */
#include "zarn/zarn.hpp"

#include <fmt/format.h>

#include "engine_core/app/app.hpp"
#include "framework/app.hpp"
#include "zarn/level/level.hpp"
#include "zarn/level/load_level/load_level.hpp"
#include "zarn/render/render.hpp"
#include "zarn/setup/setup.hpp"

namespace zarn {

using level::load_level::LoadLevel;

framework::Result<void> zarn_main(
    framework::Res<engine_core::command_line::SharedCommandLine> command_line,
    framework::EventWriter<LoadLevel> requests) {
    // An empty text padded to a width of 28 puts 28 spaces before the title.
    fmt::print("{:28}{}\n", "", engine_core::app::PROGRAM_TITLE);
    fmt::print("Z_Init: Init zone memory allocation daemon. \n");
    if ((*command_line)->dedicated) fmt::print("Dedicated server mode.\n");
    if ((*command_line)->disable_autoload) fmt::print("Auto loading disabled\n");
    requests.send(LoadLevel{.episode = 1, .map = 1});
    return {};
}

void change_level(framework::Res<framework::ButtonInput<framework::KeyCode>> keys,
                  framework::EventWriter<LoadLevel> requests) {
    // The order of the table decides between keys held together: with Numpad3 and Numpad6 down,
    // the return after the first match leaves a single request, for episode 1, map 3.
    for (const LevelKey& level_key : LEVEL_KEYS) {
        if (keys->pressed(level_key.key)) {
            requests.send(LoadLevel{.episode = level_key.episode, .map = level_key.map});
            return;
        }
    }
}

void build_app(framework::App& app, std::vector<std::string> arguments) {
    // Each plugin builds completely before the next.
    app.add_plugins(engine_core::app::EnginePlugin{std::move(arguments)}, setup::SetupPlugin{},
                    render::RenderPlugin{}, level::LevelPlugin{});
    app.init_state(GameState::Setup);
    // The level frame registers it as well; registering is idempotent.
    app.add_event<LoadLevel>();
    app.add_systems(framework::Stage::PostStartup,
                    framework::pipe(framework::system<&zarn_main>(),
                                    framework::system<&engine_core::app::exit_error>()));
    app.add_systems(framework::Stage::Update, framework::system<&change_level>());
}

int main(std::vector<std::string> arguments) {
    framework::App app;
    build_app(app, std::move(arguments));
    return app.run();
}

}  // namespace zarn
