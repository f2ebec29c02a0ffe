/*
 * Drives a small application frame by frame on a clock that the caller moves by hand. Both
 * constructors end in add_wad, which registers the lump directory, the exit error event, the clock
 * and the game state. A system in the last stage copies error texts into a resource, where load()
 * and errors() find them after the update.
 */
#include "testing/level_app.hpp"

#include <fmt/format.h>
#include <unistd.h>

#include <atomic>
#include <chrono>

#include "engine_core/app/app.hpp"
#include "engine_core/wad_system/wad_system.hpp"
#include "framework/fatal.hpp"
#include "zarn/game_state.hpp"
#include "zarn/level/load_level/load_level.hpp"

namespace testing_support {

namespace {

struct ReportedErrors {
    std::vector<std::string> texts;
};

void collect_errors(framework::EventReader<engine_core::app::EngineExitError> errors,
                    framework::ResMut<ReportedErrors> reported) {
    for (const auto& e : errors.read()) reported->texts.push_back(e.text);
}

}  // namespace

LevelApp::LevelApp(std::span<const TestLump> lumps) {
    // The process id separates test programs that run at once, and the counter separates
    // applications within one program.
    static std::atomic<int> serial = 0;
    path_ = std::filesystem::temp_directory_path() /
            fmt::format("bz_level_app_{}_{}.wad", ::getpid(), serial++);
    write_file(path_, write_wad(WadKind::Iwad, lumps));
    add_wad(path_);
}

LevelApp::LevelApp(const std::filesystem::path& wad_file) {
    add_wad(wad_file);
}

void LevelApp::add_wad(const std::filesystem::path& wad_file) {
    engine_core::wad_system::WadSystem wad;
    if (auto added = wad.add_file(wad_file); !added) framework::fatal(added.error());
    app.insert_main_thread_resource(std::move(wad));
    app.add_event<engine_core::app::EngineExitError>();
    app.set_fixed_step_hz(35.0);
    app.set_clock(clock.clock());
    app.init_state(zarn::GameState::Setup);
    app.init_resource<ReportedErrors>();
    app.add_systems(framework::Stage::Last, framework::system("collect_errors", &collect_errors));
}

LevelApp::~LevelApp() {
    // The overload with an error code does not throw when the file cannot be removed, which
    // matters in a destructor.
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove(path_, ignored);
}

void LevelApp::frame() {
    // The first update starts the clock: it runs the start-up stages and no fixed step.
    if (!started_) {
        app.update();
        started_ = true;
    }
    // 1'000'000'000 / 35 is cut to 28571428, slightly less than a step, so 1 is added to reach the
    // step's end.
    clock.advance(std::chrono::nanoseconds(1'000'000'000 / 35 + 1));
    app.update();
}

std::vector<std::string> LevelApp::load(std::uint32_t episode, std::uint32_t map) {
    // Counted before frame(), so errors from a first start-up update are returned too.
    const std::size_t before = errors().size();
    world().send_event(zarn::level::load_level::LoadLevel{episode, map});
    frame();
    const auto& all = errors();
    return {all.begin() + static_cast<std::ptrdiff_t>(before), all.end()};
}

const std::vector<std::string>& LevelApp::errors() {
    return world().resource<ReportedErrors>().texts;
}

void LevelApp::forget_errors() {
    world().resource<ReportedErrors>().texts.clear();
}

}  // namespace testing_support
