// Prints the program's schedules as the program builds them: each stage and named schedule, its
// systems in the order they run, the sets each is in and the conditions that decide whether it
// runs. Arguments after the program's name are the program's own options (for example
// --iwad FILE); the window opens on SDL's dummy driver unless SDL_VIDEODRIVER says otherwise.

#include <fmt/format.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "framework/app.hpp"
#include "testing/environment.hpp"
#include "zarn/zarn.hpp"

namespace {

std::string joined(const std::vector<std::string>& items, const char* separator) {
    std::string text;
    for (const std::string& item : items) {
        if (!text.empty()) text += separator;
        text += item;
    }
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    testing_support::set_environment("SDL_VIDEODRIVER", "dummy", false);
    std::vector<std::string> arguments{"brem-zarn", "--nogui"};
    for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
    framework::App app;
    zarn::build_app(app, std::move(arguments));
    framework::World& world = app.world();
    for (framework::Schedule* schedule : world.schedules()) {
        const auto systems = schedule->describe(world);
        fmt::print("{}{}\n", schedule->name(), systems.empty() ? " (no systems)" : "");
        for (const auto& system : systems) {
            std::string line = "  " + system.name;
            if (!system.sets.empty()) line += "  in " + joined(system.sets, ", ");
            if (!system.conditions.empty()) line += "  if " + joined(system.conditions, " and ");
            fmt::print("{}\n", line);
        }
    }
    return 0;
}
