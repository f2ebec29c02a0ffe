#pragma once
// The game's root module: the program's entry and its two own systems.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "engine_core/command_line/command_line.hpp"
#include "framework/forward.hpp"
#include "framework/input.hpp"
#include "framework/label.hpp"
#include "framework/result.hpp"
#include "zarn/game_state.hpp"
#include "zarn/level/load_level/load_level.hpp"

namespace zarn {

// The numeric-keypad keys that load levels, in the order they are tested.
struct LevelKey {
    framework::KeyCode key;
    std::uint32_t episode;
    std::uint32_t map;
};
inline constexpr std::array<LevelKey, 7> LEVEL_KEYS{{
    {framework::KeyCode::Numpad1, 1, 1},
    {framework::KeyCode::Numpad2, 1, 2},
    {framework::KeyCode::Numpad3, 1, 3},
    {framework::KeyCode::Numpad4, 1, 4},
    {framework::KeyCode::Numpad5, 2, 1},
    {framework::KeyCode::Numpad6, 3, 1},
    {framework::KeyCode::Numpad7, 4, 1},
}};

// Post-start-up: prints the title and the start-up lines of the options, then asks for episode 1,
// map 1. Never fails.
framework::Result<void> zarn_main(
    framework::Res<engine_core::command_line::SharedCommandLine> command_line,
    framework::EventWriter<level::load_level::LoadLevel> requests);

// Every frame: the first level key held down (not only newly pressed) asks for its level.
void change_level(framework::Res<framework::ButtonInput<framework::KeyCode>> keys,
                  framework::EventWriter<level::load_level::LoadLevel> requests);

// The whole program in the application: the engine and game plugins, the game state and the
// root systems. `arguments` are the process's, the program's path first.
void build_app(framework::App& app, std::vector<std::string> arguments);

// Builds the application and runs it until the runner returns; returns the exit status.
int main(std::vector<std::string> arguments);

}  // namespace zarn
