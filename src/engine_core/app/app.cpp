#include "engine_core/app/app.hpp"

#include <SDL.h>
#include <fmt/format.h>

#include <cstdio>
#include <string>

#include "engine_core/command_line/command_line.hpp"
#include "engine_core/file_system/file_system.hpp"
#include "engine_core/random/random.hpp"
#include "engine_core/video_system/video_imp/input_system.hpp"
#include "engine_core/video_system/video_system.hpp"
#include "engine_core/wad_system/wad_system.hpp"
#include "framework/app.hpp"
#include "framework/fatal.hpp"

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace engine_core::app {

void exit_error(framework::In<framework::Result<void>> result,
                framework::EventWriter<EngineExitError> errors) {
    if (!result.value) errors.send(EngineExitError{std::move(result.value.error())});
}

void EnginePlugin::build(framework::App& app) const {
    // The engine's plugins in their order, each built completely before the next, so the window
    // is open before any game plugin builds.
    // clang-format off
    app.add_plugins(framework::MinimalPlugins{.loop_runner = false},
                    framework::InputPlugin{},
                    framework::StatesPlugin{},
                    command_line::CommandLinePlugin{arguments},
                    video_system::VideoPlugin{},
                    file_system::FileSystemPlugin{},
                    wad_system::WadPlugin{},
                    random::RandomNumberPlugin{});
    // clang-format on
    app.set_fixed_step_hz(35.0);
    app.add_event<EngineExit>();
    app.add_event<EngineExitError>();
    // A deferred command that fails (a resource made from the world) reports like a failed system.
    app.world().set_command_error_handler([](framework::World& world, std::string text) {
        world.send_event(EngineExitError{std::move(text)});
    });
    app.set_runner(engine_runner);
}

const EngineExitError* pending_exit_error(framework::World& world) {
    return world.events<EngineExitError>().first();
}

bool exit_requested(framework::World& world) {
    return !world.events<EngineExit>().empty();
}

#ifdef _WIN32
bool stdout_is_terminal() {
    const HANDLE handle = GetStdHandle(STD_OUTPUT_HANDLE);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return false;
    DWORD mode = 0;
    if (GetFileType(handle) == FILE_TYPE_CHAR && GetConsoleMode(handle, &mode)) return true;
    if (GetFileType(handle) != FILE_TYPE_PIPE) return false;
    // MSYS and Cygwin terminals are named pipes such as \msys-1888ae32e00d56aa-pty0-to-master.
    constexpr DWORD buffer_size = sizeof(FILE_NAME_INFO) + MAX_PATH * sizeof(WCHAR);
    alignas(FILE_NAME_INFO) unsigned char buffer[buffer_size];
    if (!GetFileInformationByHandleEx(handle, FileNameInfo, buffer, buffer_size)) return false;
    const auto* info = reinterpret_cast<const FILE_NAME_INFO*>(buffer);
    const std::wstring_view name(info->FileName, info->FileNameLength / sizeof(WCHAR));
    const bool terminal_pipe = name.starts_with(L"\\msys-") || name.starts_with(L"\\cygwin-");
    return terminal_pipe && name.find(L"-pty") != std::wstring_view::npos;
}
#else
bool stdout_is_terminal() {
    return isatty(STDOUT_FILENO) == 1;
}
#endif

void report_error(std::string_view text, bool disable_gui) {
    std::fflush(stdout);
    fmt::print(stderr, "{}\n\n", text);
    std::fflush(stderr);
    if (disable_gui || stdout_is_terminal()) return;
    const std::string title(PROGRAM_TITLE);
    const std::string message(text);
    if (SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title.c_str(), message.c_str(), nullptr) !=
        0) {
        framework::fatal(fmt::format("Could not show the error box: {}", SDL_GetError()));
    }
}

int engine_runner(framework::App& app) {
    auto input = video_system::video_imp::InputSystem::create();
    if (!input)
        framework::fatal(fmt::format("Failed to initialize InputSystem: {}", input.error()));

    framework::World& world = app.world();
    bool plugins_completed = false;
    for (;;) {
        video_system::video_imp::poll_events(*input, world);
        // Once, as soon as every plugin reports ready (all of ours are at once, so in the first
        // turn, before the first update). The framework has no task pools to tick meanwhile.
        if (!plugins_completed && app.plugins_ready()) {
            app.finish_plugins();
            app.cleanup_plugins();
            plugins_completed = true;
        }
        app.update();
        if (const EngineExitError* error = pending_exit_error(world)) {
            report_error(error->text,
                         world.resource<command_line::SharedCommandLine>()->disable_gui);
            return 0;
        }
        if (exit_requested(world)) return 0;
    }
}

}  // namespace engine_core::app
