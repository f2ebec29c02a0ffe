// One frame of the status bar: the nine drawers on the sample data file's pictures, against the
// least memory work that gives the same result (the bar picture into the bar buffer and that
// buffer onto the screen, each as one block copy). Also counts the allocations made per frame.
// Runs on SDL's dummy driver unless SDL_VIDEODRIVER says otherwise.

#include "zarn/level/level_render/status_bar/status_bar.hpp"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "engine_core/random/random.hpp"
#include "engine_core/video_system/video_system.hpp"
#include "engine_core/wad_system/wad_system.hpp"
#include "framework/app.hpp"
#include "testing/allocation_counter.hpp"
#include "testing/sample_art.hpp"
#include "testing/wad_writer.hpp"
#include "zarn/game_state.hpp"

namespace {

using engine_core::video_system::VideoSystem;

void BM_status_bar_frame(benchmark::State& state) {
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    const auto path = std::filesystem::temp_directory_path() / "brem-zarn-bench-status-bar.wad";
    testing_support::write_file(
        path, testing_support::write_wad(testing_support::WadKind::Iwad,
                                         testing_support::sample_status_bar_lumps()));
    framework::App app;
    app.add_plugins(framework::MinimalPlugins{.loop_runner = false}, framework::StatesPlugin{});
    engine_core::wad_system::WadSystem wad;
    if (!wad.add_file(path)) {
        state.SkipWithError("the pictures could not be read");
        return;
    }
    app.insert_main_thread_resource(std::move(wad));
    auto video = VideoSystem::create();
    if (!video) {
        state.SkipWithError(video.error().c_str());
        return;
    }
    app.insert_main_thread_resource(std::move(*video));
    app.init_resource<engine_core::random::Rand>();
    app.init_state(zarn::GameState::Level);
    app.add_plugins(zarn::level::level_render::status_bar::StatusBarPlugin{});
    app.update();  // start-up: the pictures load
    std::filesystem::remove(path);

    framework::World& world = app.world();
    for (int warm = 0; warm < 100; ++warm) world.run_schedule(framework::Stage::PostUpdate);
    const std::uint64_t before = testing_support::allocation_count();
    for (auto _ : state) {
        world.run_schedule(framework::Stage::PostUpdate);
        benchmark::DoNotOptimize(world.resource<VideoSystem>().screen.pixels.data());
    }
    state.counters["allocations_per_frame"] =
        benchmark::Counter(static_cast<double>(testing_support::allocation_count() - before) /
                           static_cast<double>(state.iterations()));
}
BENCHMARK(BM_status_bar_frame)->Unit(benchmark::kMicrosecond);

// The lower bound: the same 320 x 32 pixels written twice, as two block copies.
void BM_status_bar_lower_bound(benchmark::State& state) {
    const std::vector<std::uint8_t> picture(320 * 32, 7);
    std::vector<std::uint8_t> bar(320 * 32);
    std::vector<std::uint8_t> screen(320 * 200);
    for (auto _ : state) {
        std::memcpy(bar.data(), picture.data(), bar.size());
        benchmark::ClobberMemory();
        std::memcpy(screen.data() + 168 * 320, bar.data(), bar.size());
        benchmark::DoNotOptimize(screen.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_status_bar_lower_bound)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
