// The program's start on the sample data file with the dummy video driver: from an empty
// application to the first presented frame of the first level, as `zarn::main` goes through it
// (plugins built, start-up stages, the frames until the level has loaded and been presented).
//
// BM_StartToFirstPresentedFrame: each phase as a counter of its own.
// BM_StartUpSteps: the same start under a run observer that times each step: every plugin's
// build (those a plugin adds are shown under it and included in its time), and every system of
// the first update (the start-up stages first) and of the frames up to the first present (the
// level load, the first present), a schedule run from inside a system counting as that
// system's. The steps are printed after the runs as medians over every start.
// BM_VideoSystemAlone: the lower bound, the video system's part alone (SDL's start, the window
// and renderer, and one presentation), which no start can avoid.
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "engine_core/video_system/video_system.hpp"
#include "framework/app.hpp"
#include "testing/scratch_folder.hpp"
#include "zarn/zarn.hpp"

namespace {

using Clock = std::chrono::steady_clock;

double micros(Clock::duration d) {
    return std::chrono::duration<double, std::micro>(d).count();
}

// One start, up to the first presented frame. `between` is called after each phase with its
// name.
template <class Phase>
bool start_once(framework::App& app, framework::ManualClock& clock, Phase&& between) {
    const std::filesystem::path iwad = std::filesystem::absolute(BZ_SAMPLE_WAD);
    zarn::build_app(app, {"brem-zarn", "--nogui", "--iwad", iwad.string()});
    app.set_clock(clock.clock());
    app.finish_plugins();
    app.cleanup_plugins();
    between("plugins");
    app.update();  // the start-up stages, then the first frame
    between("first update");
    // Then one fixed step a frame until a frame is presented (which clears the screen).
    auto& screen = app.world().resource<engine_core::video_system::VideoSystem>().screen;
    for (int n = 0; n <= 100; ++n) {
        screen.set_pixel(0, 0, 1);
        clock.advance(std::chrono::nanoseconds(1'000'000'000 / 35 + 1));
        app.update();
        if (screen.pixels[0] == 0) {
            between("to first present");
            return true;
        }
    }
    return false;
}

void BM_StartToFirstPresentedFrame(benchmark::State& state) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    const testing_support::ScratchFolder work;
    const testing_support::CurrentFolderGuard in_work{work.path};
    std::map<std::string, double> phases;
    for (auto _ : state) {
        auto last = Clock::now();
        framework::App app;
        framework::ManualClock clock;
        const bool presented = start_once(app, clock, [&](const char* phase) {
            const auto now = Clock::now();
            phases[phase] += micros(now - last);
            last = now;
        });
        if (!presented) state.SkipWithError("no frame was presented");
    }
    const auto per = [&](double v) {
        return benchmark::Counter(v / static_cast<double>(state.iterations()));
    };
    state.counters["plugins_us"] = per(phases["plugins"]);
    state.counters["first_update_us"] = per(phases["first update"]);
    state.counters["to_first_present_us"] = per(phases["to first present"]);
}
BENCHMARK(BM_StartToFirstPresentedFrame)->Unit(benchmark::kMillisecond)->Iterations(20);

// The steps of every start, in the order first seen: a step's times, one per start.
struct Steps {
    std::vector<std::string> order;
    std::map<std::string, std::vector<double>> times;
    void add(const std::string& step, double us, std::size_t start) {
        auto& t = times[step];
        if (t.empty() && std::find(order.begin(), order.end(), step) == order.end())
            order.push_back(step);
        if (t.size() <= start) t.resize(start + 1, 0.0);
        t[start] += us;
    }
};
Steps steps;
std::size_t starts = 0;

// Times the plugins' builds and the outermost systems under the step names of one start.
struct StepTimer {
    std::string phase = "plugins";
    std::vector<std::pair<std::string, Clock::time_point>> plugins_started;
    int system_depth = 0;
    Clock::time_point system_started;

    framework::RunObserver observer() {
        return framework::RunObserver{
            [this](std::string_view, std::string_view) {
                if (system_depth++ == 0) system_started = Clock::now();
            },
            [this](std::string_view schedule, std::string_view system) {
                if (--system_depth != 0) return;
                steps.add(fmt::format("{}: {}: {}", phase, schedule, system),
                          micros(Clock::now() - system_started), starts);
            },
            [this](std::string_view plugin) {
                const std::string step =
                    fmt::format("plugins: {:{}}{}", "", 2 * plugins_started.size(), plugin);
                steps.add(step, 0.0, starts);  // listed before the plugins it adds
                plugins_started.emplace_back(step, Clock::now());
            },
            [this](std::string_view) {
                const auto& [step, started] = plugins_started.back();
                steps.add(step, micros(Clock::now() - started), starts);
                plugins_started.pop_back();
            }};
    }
};

void BM_StartUpSteps(benchmark::State& state) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    const testing_support::ScratchFolder work;
    const testing_support::CurrentFolderGuard in_work{work.path};
    for (auto _ : state) {
        auto last = Clock::now();
        StepTimer timer;
        framework::App app;
        app.world().set_run_observer(timer.observer());
        framework::ManualClock clock;
        const bool presented = start_once(app, clock, [&](const char* phase) {
            const auto now = Clock::now();
            steps.add(fmt::format("{} (all)", phase), micros(now - last), starts);
            last = now;
            timer.phase =
                phase == std::string_view("plugins") ? "first update" : "to first present";
        });
        if (!presented) state.SkipWithError("no frame was presented");
        ++starts;
    }
}
BENCHMARK(BM_StartUpSteps)->Unit(benchmark::kMillisecond)->Iterations(20);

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

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// The steps' medians in µs over every start; steps under 1 µs are summed into one line per
// phase.
void print_steps() {
    if (starts == 0) return;
    fmt::print("\nStart-up steps, median µs over {} starts:\n", starts);
    // Per phase and start, the time outside its steps (for the first update: ordering the
    // schedules; the framework's own work between systems).
    std::map<std::string, std::vector<double>> outside;
    for (const std::string& step : steps.order) {
        const std::string phase = step.substr(0, step.find(':'));
        if (step.ends_with(" (all)")) {
            auto& o = outside[step.substr(0, step.size() - 6)];
            o.resize(starts, 0.0);
            for (std::size_t i = 0; i < starts && i < steps.times[step].size(); ++i)
                o[i] += steps.times[step][i];
        } else if (!step.starts_with("plugins:   ")) {  // a plugin's own are inside its time
            auto& o = outside[phase];
            o.resize(starts, 0.0);
            for (std::size_t i = 0; i < starts && i < steps.times[step].size(); ++i)
                o[i] -= steps.times[step][i];
        }
    }
    std::map<std::string, std::pair<int, double>> small;
    for (const std::string& step : steps.order) {
        std::vector<double> t = steps.times[step];
        t.resize(starts, 0.0);  // a step that a start did not reach took no time there
        const double us = median(t);
        if (us >= 1.0 || step.ends_with("(all)")) {
            fmt::print("{:>10.1f}  {}\n", us, step);
        } else {
            auto& [count, sum] = small[step.substr(0, step.find(':'))];
            ++count;
            sum += us;
        }
    }
    for (const auto& [phase, count_sum] : small)
        fmt::print("{:>10.1f}  {}: {} more steps of under 1 µs each\n", count_sum.second, phase,
                   count_sum.first);
    for (const auto& [phase, times] : outside)
        fmt::print("{:>10.1f}  {}: outside the steps above\n", median(times), phase);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    print_steps();
    return 0;
}
