// One frame of the video path: the screen copied into the palette surface, blitted to the
// window's format, uploaded, upscaled and presented, then cleared. Runs on SDL's dummy driver
// unless SDL_VIDEODRIVER says otherwise.

#include <benchmark/benchmark.h>

#include <cstdlib>

#include "engine_core/video_system/video_system.hpp"

namespace {

using engine_core::video_system::VideoSystem;

void BM_present_and_clear(benchmark::State& state) {
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    auto video = VideoSystem::create();
    if (!video) {
        state.SkipWithError(video.error().c_str());
        return;
    }
    std::uint8_t colour = 0;
    for (auto _ : state) {
        // Something to show: one row of a fresh colour, as a drawer would leave it.
        for (std::uint32_t x = 0; x < 320; ++x) video->screen.set_pixel(x, colour % 200, colour);
        ++colour;
        video->update();
        benchmark::DoNotOptimize(video->screen.pixels.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 64000);
}
BENCHMARK(BM_present_and_clear)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
