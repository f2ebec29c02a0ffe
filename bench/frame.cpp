// Frames of the running program from fixed viewpoints on every level of a data file (the sample
// by default): the player's start and points spread over the level, 8 directions each.
//
// BM_Frame/LEVEL: the drawing stage alone (post-update: the 3D view's Prepare, walk and flats,
// and the status bar's drawers), against a lower bound that writes the same 320 x 168 pixels
// column by column from precomputed columns.
//
// BM_WholeFrame/VIEW/LEVEL, for the 3D view and the automap: one turn of the program's loop as
// it runs: SDL's events drained (a turning key goes down and up on alternate frames), then one
// update with one fixed step: the input stages, the fixed steps, the update stage, the view, the
// status bar and the present through the dummy video driver. Its lower bound, in the same run:
// the 64,000 screen bytes copied in and presented, nothing else. A second pass with a run
// observer on the stages' own systems splits the frame into input (the drain and the input
// stages), fixed steps, view, status bar and present.
//
// Each reports the median and the worst microseconds per frame and the heap allocations per
// frame after a warm-up over every view (0 in the steady state).
//
//   frame [--iwad FILE] [--level E1M1] [benchmark options]

#include <SDL.h>
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine_core/video_system/video_imp/input_system.hpp"
#include "engine_core/video_system/video_system.hpp"
#include "framework/app.hpp"
#include "testing/allocation_counter.hpp"
#include "testing/frame_harness.hpp"
#include "testing/sample_wad.hpp"
#include "zarn/level/level_render/player/view_mode.hpp"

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
    const std::uint64_t before = testing_support::allocation_count();
    for (int i = 0; i < 100; ++i) {
        const View& v = views[static_cast<std::size_t>(i) % views.size()];
        harness.place(v.x, v.y, v.angle);
        harness.draw_only();
    }
    const std::uint64_t counted = testing_support::allocation_count() - before;

    state.counters["median_us"] = median(frame_us);
    state.counters["worst_us"] = *std::max_element(frame_us.begin(), frame_us.end());
    state.counters["bound_median_us"] = median(bound_us);
    state.counters["bound_worst_us"] = *std::max_element(bound_us.begin(), bound_us.end());
    state.counters["allocs_per_frame"] = static_cast<double>(counted) / 100.0;
    state.counters["views"] = static_cast<double>(views.size());
}

// --- the whole frame

using zarn::level::level_render::player::PlayerViewMode;
namespace video_imp = engine_core::video_system::video_imp;

constexpr auto TICK = std::chrono::nanoseconds(1'000'000'000 / 35 + 1);

SDL_Event key_event(bool down, SDL_Scancode scan_code, SDL_Keycode key_code) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.scancode = scan_code;
    e.key.keysym.sym = key_code;
    return e;
}

// Where a frame's time goes, from the run observer: the top-level systems of each stage (the 3D
// view's own schedule runs inside its walk and counts as the walk's).
struct Breakdown {
    enum Part : std::uint8_t { Input, Fixed, View, StatusBar, Present, Other, PARTS };
    std::array<double, PARTS> frame_us{};
    int depth = 0;
    Clock::time_point started;
    Part part = Other;

    static Part part_of(std::string_view schedule, std::string_view system) {
        if (schedule == "First" || schedule == "PreUpdate" || schedule == "StateTransition")
            return Input;
        if (schedule.starts_with("Fixed")) return Fixed;
        if (schedule == "PostUpdate")
            return system.starts_with("zarn::level::level_render::status_bar::") ? StatusBar : View;
        if (system == "zarn::render::update_screen") return Present;
        return Other;
    }
    framework::RunObserver observer() {
        return framework::RunObserver{
            [this](std::string_view schedule, std::string_view system) {
                if (depth++ != 0) return;
                part = part_of(schedule, system);
                started = Clock::now();
            },
            [this](std::string_view, std::string_view) {
                if (--depth != 0) return;
                frame_us[part] +=
                    std::chrono::duration<double, std::micro>(Clock::now() - started).count();
            },
            {},
            {}};
    }
};

void BM_WholeFrame(benchmark::State& state, std::string level, PlayerViewMode mode) {
    auto opened = testing_support::FrameHarness::open(data_file, level, false);
    if (!opened) {
        state.SkipWithError(opened.error().c_str());
        return;
    }
    testing_support::FrameHarness& harness = **opened;
    framework::World& world = harness.world();
    auto input = video_imp::InputSystem::create();
    if (!input) {
        state.SkipWithError(input.error().c_str());
        return;
    }
    // One turn of the program's loop: drain SDL's queue, then one update with one fixed step.
    const auto turn = [&](std::initializer_list<SDL_Event> events) {
        for (SDL_Event e : events) SDL_PushEvent(&e);
        harness.advance_clock(TICK);
        video_imp::poll_events(*input, world);
        harness.app().update();
    };
    if (mode == PlayerViewMode::AutoMap) {
        turn({key_event(true, SDL_SCANCODE_TAB, SDLK_TAB)});
        turn({key_event(false, SDL_SCANCODE_TAB, SDLK_TAB)});
    }
    if (world.resource<framework::CurrentState<PlayerViewMode>>().value != mode) {
        state.SkipWithError("the view did not switch");
        return;
    }
    const std::vector<View> views = viewpoints(harness);
    const SDL_Event left_down = key_event(true, SDL_SCANCODE_LEFT, SDLK_LEFT);
    const SDL_Event left_up = key_event(false, SDL_SCANCODE_LEFT, SDLK_LEFT);
    // The frame for view i: the player placed there, the turning key down or up.
    const auto frame = [&](std::size_t i) {
        const View& v = views[i];
        harness.place(v.x, v.y, v.angle);
        SDL_Event e = i % 2 == 0 ? left_down : left_up;
        SDL_PushEvent(&e);
        harness.advance_clock(TICK);
        const auto start = Clock::now();
        video_imp::poll_events(*input, world);
        harness.app().update();
        return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
    };
    for (std::size_t i = 0; i < views.size(); ++i) frame(i);  // warm-up over every view
    if (auto error = harness.error()) {
        state.SkipWithError(error->c_str());
        return;
    }

    std::vector<double> frame_us;
    frame_us.reserve(1 << 20);
    const std::uint64_t allocations_before = testing_support::allocation_count();
    for (auto _ : state)
        for (std::size_t i = 0; i < views.size(); ++i) frame_us.push_back(frame(i));
    const std::uint64_t allocated = testing_support::allocation_count() - allocations_before;

    // Where the time goes: the same frames again, observed.
    Breakdown breakdown;
    std::array<std::vector<double>, Breakdown::PARTS> part_us;
    for (auto& p : part_us) p.reserve(frame_us.size());
    world.set_run_observer(breakdown.observer());
    for (std::size_t n = 0; n < frame_us.size(); ++n) {
        const std::size_t i = n % views.size();
        harness.place(views[i].x, views[i].y, views[i].angle);
        SDL_Event e = i % 2 == 0 ? left_down : left_up;
        SDL_PushEvent(&e);
        harness.advance_clock(TICK);
        breakdown.frame_us = {};
        const auto start = Clock::now();
        video_imp::poll_events(*input, world);
        breakdown.frame_us[Breakdown::Input] +=
            std::chrono::duration<double, std::micro>(Clock::now() - start).count();
        harness.app().update();
        for (std::size_t p = 0; p < Breakdown::PARTS; ++p)
            part_us[p].push_back(breakdown.frame_us[p]);
    }
    world.set_run_observer(std::nullopt);

    // The lower bound: a frame's worth of screen bytes copied in, then the present alone.
    auto& video = world.resource<engine_core::video_system::VideoSystem>();
    std::vector<std::uint8_t> picture(video.screen.pixels.size());
    for (std::size_t i = 0; i < picture.size(); ++i) picture[i] = static_cast<std::uint8_t>(i);
    std::vector<double> bound_us;
    bound_us.reserve(frame_us.size());
    for (std::size_t i = 0; i < frame_us.size(); ++i) {
        const auto start = Clock::now();
        std::memcpy(video.screen.pixels.data(), picture.data(), picture.size());
        video.update();
        bound_us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    if (auto error = harness.error()) {
        state.SkipWithError(error->c_str());
        return;
    }

    state.counters["median_us"] = median(frame_us);
    state.counters["worst_us"] = *std::max_element(frame_us.begin(), frame_us.end());
    state.counters["bound_median_us"] = median(bound_us);
    state.counters["input_us"] = median(part_us[Breakdown::Input]);
    state.counters["fixed_us"] = median(part_us[Breakdown::Fixed]);
    state.counters["view_us"] = median(part_us[Breakdown::View]);
    state.counters["status_bar_us"] = median(part_us[Breakdown::StatusBar]);
    state.counters["present_us"] = median(part_us[Breakdown::Present]);
    state.counters["allocs_per_frame"] =
        static_cast<double>(allocated) / static_cast<double>(frame_us.size());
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
    for (const std::string& level : levels) {
        benchmark::RegisterBenchmark(("BM_Frame/" + level).c_str(), BM_Frame, level)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(20);
        for (const PlayerViewMode mode : {PlayerViewMode::ThreeD, PlayerViewMode::AutoMap})
            benchmark::RegisterBenchmark(
                fmt::format("BM_WholeFrame/{}/{}", framework::name_of(mode), level).c_str(),
                BM_WholeFrame, level, mode)
                ->Unit(benchmark::kMillisecond)
                ->Iterations(20);
    }
    int count = static_cast<int>(rest.size());
    benchmark::Initialize(&count, rest.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
