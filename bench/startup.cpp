// The program's start on the sample data file with the dummy video driver: from an empty
// application to the first presented frame of the first level, as `zarn::main` goes through it
// (plugins built, start-up stages, the frames until the level has loaded and been presented).
// Each phase is a counter of its own; the lower bound is the video system's part alone (SDL's
// start, the window and renderer, and one presentation), which no start can avoid.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine_core/video_system/video_system.hpp"
#include "framework/app.hpp"
#include "testing/scratch_folder.hpp"
#include "zarn/zarn.hpp"

namespace {

using Clock = std::chrono::steady_clock;

double micros(Clock::duration d) {
    return std::chrono::duration<double, std::micro>(d).count();
}

void BM_StartToFirstPresentedFrame(benchmark::State& state) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    const std::filesystem::path iwad = std::filesystem::absolute(BZ_SAMPLE_WAD);
    const testing_support::ScratchFolder work;
    const testing_support::CurrentFolderGuard in_work{work.path};
    double build = 0, startup = 0, level = 0, frames = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        framework::App app;
        framework::ManualClock clock;
        zarn::build_app(app, {"brem-zarn", "--nogui", "--iwad", iwad.string()});
        app.set_clock(clock.clock());
        app.finish_plugins();
        app.cleanup_plugins();
        const auto t1 = Clock::now();
        app.update();  // the start-up stages, then the first frame
        const auto t2 = Clock::now();
        // Then one fixed step a frame until a frame is presented (which clears the screen).
        auto& screen = app.world().resource<engine_core::video_system::VideoSystem>().screen;
        int n = 0;
        for (;; ++n) {
            screen.set_pixel(0, 0, 1);
            clock.advance(std::chrono::nanoseconds(1'000'000'000 / 35 + 1));
            app.update();
            if (screen.pixels[0] == 0 || n > 100) break;
        }
        const auto t3 = Clock::now();
        if (n > 100) state.SkipWithError("no frame was presented");
        build += micros(t1 - t0);
        startup += micros(t2 - t1);
        level += micros(t3 - t2);
        frames += n + 1;
    }
    const auto per = [&](double v) {
        return benchmark::Counter(v / static_cast<double>(state.iterations()));
    };
    state.counters["plugins_us"] = per(build);
    state.counters["startup_stages_us"] = per(startup);
    state.counters["to_first_present_us"] = per(level);
    state.counters["frames"] = per(frames);
}
BENCHMARK(BM_StartToFirstPresentedFrame)->Unit(benchmark::kMillisecond)->Iterations(20);

// The lower bound: the video system made and one frame presented, nothing else.
void BM_VideoSystemAlone(benchmark::State& state) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    for (auto _ : state) {
        auto video = engine_core::video_system::VideoSystem::create();
        if (!video) {
            state.SkipWithError(video.error().c_str());
            return;
        }
        video->update();
    }
}
BENCHMARK(BM_VideoSystemAlone)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

BENCHMARK_MAIN();
