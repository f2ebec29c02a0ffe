// The 3D view's frame: the drawing stage (Prepare, the walk with the wall pipeline, the flats)
// from fixed viewpoints on every level of a data file (the sample by default): the player's
// start and points spread over the level, 8 directions each. Reported per level: the median and
// the worst microseconds per frame, the same for a lower bound that writes the same 320 x 168
// pixels column by column from precomputed columns, and the heap allocations per frame counted
// over 100 frames.
//
//   frame [--iwad FILE] [--level E1M1] [benchmark options]

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "engine_core/video_system/video_system.hpp"
#include "testing/frame_harness.hpp"
#include "testing/sample_wad.hpp"

namespace {

std::atomic<std::uint64_t> allocations{0};

}  // namespace

void* operator new(std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
// The counting new takes its memory from malloc, so free is its matching release.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpragmas"
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
#pragma GCC diagnostic pop

namespace {

using engine_core::geometry::Angle;
using engine_core::geometry::Fixed;
using Clock = std::chrono::steady_clock;

struct View {
    Fixed x, y;
    Angle angle;
};

std::string data_file = BZ_SAMPLE_WAD;
std::vector<std::string> levels;

std::vector<View> viewpoints(testing_support::FrameHarness& harness) {
    std::vector<std::pair<Fixed, Fixed>> points{harness.player_start()};
    for (const auto& p : harness.spread_points(7)) points.push_back(p);
    std::vector<View> views;
    for (const auto& [x, y] : points)
        for (Angle a = 0; a < 8; ++a) views.push_back({x, y, a * 0x20000000u + 0x1000000u});
    return views;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

void BM_Frame(benchmark::State& state, std::string level) {
    auto opened = testing_support::FrameHarness::open(data_file, level);
    if (!opened) {
        state.SkipWithError(opened.error().c_str());
        return;
    }
    testing_support::FrameHarness& harness = **opened;
    const std::vector<View> views = viewpoints(harness);
    // Warm the caches, the event buffers and the plane lists on every view.
    std::vector<std::vector<std::uint8_t>> frames;
    for (const View& v : views) frames.push_back(harness.render(v.x, v.y, v.angle));
    if (auto error = harness.error()) {
        state.SkipWithError(error->c_str());
        return;
    }

    std::vector<double> frame_us;
    frame_us.reserve(1 << 20);
    for (auto _ : state) {
        for (const View& v : views) {
            harness.place(v.x, v.y, v.angle);
            const auto start = Clock::now();
            harness.draw_only();
            frame_us.push_back(
                std::chrono::duration<double, std::micro>(Clock::now() - start).count());
        }
    }

    // The lower bound: each view's pixels, stored column by column, written into the screen.
    auto& screen = harness.world().resource<engine_core::video_system::VideoSystem>().screen;
    std::vector<std::vector<std::uint8_t>> columns;
    for (const auto& frame : frames) {
        std::vector<std::uint8_t> by_column(frame.size());
        for (std::uint32_t x = 0; x < testing_support::VIEW_WIDTH; ++x)
            for (std::uint32_t y = 0; y < testing_support::VIEW_HEIGHT; ++y)
                by_column[x * testing_support::VIEW_HEIGHT + y] =
                    frame[y * testing_support::VIEW_WIDTH + x];
        columns.push_back(std::move(by_column));
    }
    std::vector<double> bound_us;
    bound_us.reserve(frame_us.size());
    for (std::size_t i = 0; i < frame_us.size(); ++i) {
        const auto& source = columns[i % columns.size()];
        const auto start = Clock::now();
        for (std::uint32_t x = 0; x < testing_support::VIEW_WIDTH; ++x) {
            const std::uint8_t* column = source.data() + x * testing_support::VIEW_HEIGHT;
            for (std::uint32_t y = 0; y < testing_support::VIEW_HEIGHT; ++y)
                screen.set_pixel(x, y, column[y]);
        }
        benchmark::DoNotOptimize(screen.pixels.data());
        bound_us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }

    // Heap allocations over 100 frames, after the warm-up above.
    const std::uint64_t before = allocations.load();
    for (int i = 0; i < 100; ++i) {
        const View& v = views[static_cast<std::size_t>(i) % views.size()];
        harness.place(v.x, v.y, v.angle);
        harness.draw_only();
    }
    const std::uint64_t counted = allocations.load() - before;

    state.counters["median_us"] = median(frame_us);
    state.counters["worst_us"] = *std::max_element(frame_us.begin(), frame_us.end());
    state.counters["bound_median_us"] = median(bound_us);
    state.counters["bound_worst_us"] = *std::max_element(bound_us.begin(), bound_us.end());
    state.counters["allocs_per_frame"] = static_cast<double>(counted) / 100.0;
    state.counters["views"] = static_cast<double>(views.size());
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<char*> rest{argv[0]};
    std::string only_level;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if ((arg == "--iwad" || arg == "--level") && i + 1 < argc) {
            (arg == "--iwad" ? data_file : only_level) = argv[++i];
        } else {
            rest.push_back(argv[i]);
        }
    }
    if (!only_level.empty()) {
        levels = {only_level};
    } else if (data_file == BZ_SAMPLE_WAD) {
        for (const auto& level : testing_support::sample_levels()) levels.push_back(level.marker);
    } else {
        levels = {"E1M1"};
    }
    for (const std::string& level : levels)
        benchmark::RegisterBenchmark(("BM_Frame/" + level).c_str(), BM_Frame, level)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(20);
    int count = static_cast<int>(rest.size());
    benchmark::Initialize(&count, rest.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
