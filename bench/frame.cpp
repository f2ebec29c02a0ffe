// Frames of the running program from fixed viewpoints on every level of a data file (the sample
// by default): the player's start and points spread over the level, 8 directions each.
//
// BM_Frame/LEVEL: the drawing stage alone (post-update: the 3D view's Prepare, walk and flats,
// and the status bar's drawers), per sub-sector of the level too, against a tight lower bound
// measured in the same run: the plain walk of the same tree over arrays of its nodes, then the
// view's own pixels written straight into the screen from lists read into the cache just before,
// the walls' column by column, four rows a turn, and the floors', ceilings' and sky's row by row,
// with no bounds checks, and the copy of the view that the harness takes after every drawn frame.
// Which pixels are walls is told apart once per view, from the screen as it stands when the planes
// begin to be drawn.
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
#include "level_options.hpp"
#include "plain_walk.hpp"
#include "testing/allocation_counter.hpp"
#include "testing/frame_harness.hpp"
#include "testing/sample_wad.hpp"
#include "zarn/level/level_render/player/three_d/level_arrays.hpp"
#include "zarn/level/level_render/player/three_d/render_flats/render_flats.hpp"
#include "zarn/level/level_render/player/three_d/render_walls/draw_columns/draw_column.hpp"
#include "zarn/level/level_render/player/three_d/render_walls/horizontal_clip/horizontal_clip.hpp"
#include "zarn/level/level_render/player/view_mode.hpp"
#include "zarn/level/load_level/load_level.hpp"

namespace {

using engine_core::geometry::Angle;
using engine_core::geometry::Fixed;
using Clock = std::chrono::steady_clock;
using zarn::level::load_level::LevelMap;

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

double micros(Clock::duration d) {
    return std::chrono::duration<double, std::micro>(d).count();
}

// A view's pixels as the bound writes them: the walls' runs of rows per column, the floors',
// ceilings' and sky's runs of columns per row, each from a dense list of its own pixels in the
// order they are written. The bound reads its lists into the cache before it is timed (a
// renderer's textures stay in the cache from frame to frame), so that what it times is the
// writing: a wall column four rows a turn, a plane's row as one copy.
struct ViewPixels {
    struct Run {
        std::uint16_t at, from, to;  // column (walls) or row (planes); first and last row or column
    };
    std::vector<Run> wall_runs, plane_runs;
    std::vector<std::uint8_t> wall_pixels, plane_pixels;

    ViewPixels(const std::vector<std::uint8_t>& frame, const std::vector<bool>& wall) {
        constexpr std::uint32_t W = testing_support::VIEW_WIDTH, H = testing_support::VIEW_HEIGHT;
        for (std::uint16_t x = 0; x < W; ++x)
            for (std::uint16_t y = 0; y < H;) {
                if (!wall[y * W + x]) {
                    ++y;
                    continue;
                }
                const std::uint16_t from = y;
                for (; y < H && wall[y * W + x]; ++y) wall_pixels.push_back(frame[y * W + x]);
                wall_runs.push_back({x, from, static_cast<std::uint16_t>(y - 1)});
            }
        for (std::uint16_t y = 0; y < H; ++y)
            for (std::uint16_t x = 0; x < W;) {
                if (wall[y * W + x]) {
                    ++x;
                    continue;
                }
                const std::uint16_t from = x;
                for (; x < W && !wall[y * W + x]; ++x) plane_pixels.push_back(frame[y * W + x]);
                plane_runs.push_back({y, from, static_cast<std::uint16_t>(x - 1)});
            }
    }
    // Reads every list into the cache.
    void warm() const {
        std::uint32_t sum = 0;
        const auto touch = [&sum](const auto& list) {
            const auto* bytes = reinterpret_cast<const std::uint8_t*>(list.data());
            const std::size_t size = list.size() * sizeof(list[0]);
            for (std::size_t i = 0; i < size; i += 64) sum += bytes[i];
        };
        touch(wall_runs);
        touch(plane_runs);
        touch(wall_pixels);
        touch(plane_pixels);
        benchmark::DoNotOptimize(sum);
    }
    void write(std::uint8_t* screen) const {
        constexpr std::uint32_t W = testing_support::VIEW_WIDTH;
        const std::uint8_t* source = wall_pixels.data();
        for (const Run& r : wall_runs) {
            std::uint8_t* pixel = screen + r.from * W + r.at;
            std::uint32_t rows = r.to - r.from + 1u;
            for (; rows >= 4; rows -= 4, pixel += 4 * W, source += 4) {
                pixel[0] = source[0];
                pixel[W] = source[1];
                pixel[2 * W] = source[2];
                pixel[3 * W] = source[3];
            }
            for (; rows != 0; --rows, pixel += W) *pixel = *source++;
        }
        source = plane_pixels.data();
        for (const Run& r : plane_runs) {
            const std::uint32_t length = r.to - r.from + 1u;
            std::memcpy(screen + r.at * W + r.from, source, length);
            source += length;
        }
        benchmark::ClobberMemory();
    }
};

void BM_Frame(benchmark::State& state, std::string level) {
    auto opened = testing_support::FrameHarness::open(data_file, level);
    if (!opened) {
        state.SkipWithError(opened.error().c_str());
        return;
    }
    testing_support::FrameHarness& harness = **opened;
    framework::World& world = harness.world();
    auto& screen = world.resource<engine_core::video_system::VideoSystem>().screen;
    const std::vector<View> views = viewpoints(harness);
    // Warm the caches, the event buffers and the plane lists on every view, and tell each
    // view's wall pixels from its planes': the screen as it stands when the planes begin to be
    // drawn, over two different fills.
    std::vector<std::uint8_t> before_planes;
    const auto& vis_planes =
        world.resource<zarn::level::level_render::player::three_d::render_flats::VisPlanes>();
    std::size_t most_planes = 0;
    world.set_run_observer(framework::RunObserver{
        [&](std::string_view, std::string_view system) {
            if (system.find("render_vis_planes") != std::string_view::npos) {
                before_planes.assign(screen.pixels.begin(),
                                     screen.pixels.begin() + before_planes.size());
                most_planes = std::max(most_planes, vis_planes.planes.size());
            }
        },
        {},
        {},
        {}});
    std::vector<ViewPixels> pixels;
    for (const View& v : views) {
        const std::size_t size = testing_support::VIEW_WIDTH * testing_support::VIEW_HEIGHT;
        std::vector<bool> wall(size, false);
        for (const std::uint8_t fill : {std::uint8_t{0}, std::uint8_t{255}}) {
            harness.render(v.x, v.y, v.angle);
            before_planes.assign(size, fill);
            harness.place(v.x, v.y, v.angle);
            screen.fill(fill);
            harness.draw_only();
            for (std::size_t i = 0; i < size; ++i)
                if (before_planes[i] != fill) wall[i] = true;
        }
        pixels.emplace_back(world.resource<testing_support::CapturedView>().pixels, wall);
    }
    world.set_run_observer(std::nullopt);
    if (auto error = harness.error()) {
        state.SkipWithError(error->c_str());
        return;
    }

    // What the pipeline handles in a frame, from the events sent while timing.
    namespace walls = zarn::level::level_render::player::three_d::render_walls;
    const auto sent = [&world] {
        return std::array<std::uint64_t, 3>{
            world.events<walls::horizontal_clip::HorizontalClipSegment>().sent,
            world.events<walls::horizontal_clip::HorizontalClipPassSegment>().sent,
            world.events<walls::draw_columns::DrawColumn>().sent};
    };
    const std::array<std::uint64_t, 3> sent_before = sent();

    std::vector<double> frame_us;
    frame_us.reserve(1 << 20);
    for (auto _ : state) {
        for (const View& v : views) {
            harness.place(v.x, v.y, v.angle);
            const auto start = Clock::now();
            harness.draw_only();
            frame_us.push_back(micros(Clock::now() - start));
        }
    }

    const std::array<std::uint64_t, 3> sent_after = sent();
    const auto per_frame = [&](std::size_t k) {
        return static_cast<double>(sent_after[k] - sent_before[k]) /
               static_cast<double>(frame_us.size());
    };

    // The tight lower bound, per view: the plain walk of the same tree, then the view's pixels
    // written straight into the screen, walls by column and planes by row. The harness copies
    // the view out after each drawn frame; the bound copies it out the same way, so that the
    // copy weighs on both sides alike.
    bench_support::PlainTree tree(world);
    auto& captured = world.resource<testing_support::CapturedView>().pixels;
    std::vector<double> bound_us, walk_us;
    bound_us.reserve(frame_us.size());
    walk_us.reserve(frame_us.size());
    for (std::size_t i = 0; i < frame_us.size(); ++i) {
        const View& v = views[i % views.size()];
        const ViewPixels& view_pixels = pixels[i % views.size()];
        view_pixels.warm();
        const auto start = Clock::now();
        tree.walk(v.x, v.y);
        const auto walked = Clock::now();
        view_pixels.write(screen.pixels.data());
        captured.assign(
            screen.pixels.begin(),
            screen.pixels.begin() + testing_support::VIEW_WIDTH * testing_support::VIEW_HEIGHT);
        benchmark::DoNotOptimize(captured.data());
        const auto end = Clock::now();
        walk_us.push_back(micros(walked - start));
        bound_us.push_back(micros(end - start));
    }

    // Heap allocations over 100 frames, after the warm-up above.
    const std::uint64_t before = testing_support::allocation_count();
    for (int i = 0; i < 100; ++i) {
        const View& v = views[static_cast<std::size_t>(i) % views.size()];
        harness.place(v.x, v.y, v.angle);
        harness.draw_only();
    }
    const std::uint64_t counted = testing_support::allocation_count() - before;

    const auto& map = world.resource<LevelMap>();
    const double sub_sectors = static_cast<double>(map.sub_sectors.size());
    state.counters["lines"] = static_cast<double>(map.lines.size());
    state.counters["sub_sectors"] = sub_sectors;
    state.counters["median_us"] = median(frame_us);
    state.counters["worst_us"] = *std::max_element(frame_us.begin(), frame_us.end());
    state.counters["bound_median_us"] = median(bound_us);
    state.counters["walk_median_us"] = median(walk_us);
    state.counters["x_bound"] = median(frame_us) / median(bound_us);
    state.counters["ns_per_sub_sector"] = median(frame_us) * 1000 / sub_sectors;
    state.counters["walk_ns_per_sub_sector"] = median(walk_us) * 1000 / sub_sectors;
    state.counters["allocs_per_frame"] = static_cast<double>(counted) / 100.0;
    state.counters["views"] = static_cast<double>(views.size());
    // Per frame: the solid and the open walls that culling passed, and the walls drawn.
    state.counters["solid_walls"] = per_frame(0);
    state.counters["open_walls"] = per_frame(1);
    state.counters["drawn_walls"] = per_frame(2);
    // The most planes a view's frame made, and the room the list had for them.
    state.counters["planes_most"] = static_cast<double>(most_planes);
    state.counters["planes_room"] = static_cast<double>(vis_planes.planes.capacity());
    state.counters["plane_keys"] = static_cast<double>(
        world.resource<zarn::level::level_render::player::three_d::level_arrays::LevelArrays>()
            .plane_keys);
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
    auto options = bench_options::parse_level_options(argc, argv, BZ_SAMPLE_WAD);
    std::vector<char*>& rest = options.rest;
    data_file = options.data_file;
    levels = bench_options::chosen_levels(options, BZ_SAMPLE_WAD);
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
