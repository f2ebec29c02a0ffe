// One run of a named schedule of four chained stages, each passing events to the next under an
// event-pending condition: the pattern the 3D view repeats once per visited sub-sector.
//
// BM_NamedScheduleRun: the schedule run from its world, as the view's walk runs it. In the same
// run, batches of it alternate with batches of its lower bound: the same four functions called
// one after another over event stores of the same types, each behind a plain check of its own
// reader for unread events. The four functions are kept out of line, so that both call the same
// code and the difference is what it costs to reach it. The counters give the median nanoseconds
// per run of both and their ratio, which is the framework's cost per run over the work itself.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <vector>

#include "framework/app.hpp"

namespace fw = framework;

namespace {

FRAMEWORK_ENUM(Pipeline, std::uint8_t, Extract, Cull, Clip, Draw)

struct SubSectorSchedule {};
struct Extract {
    int sub_sector;
};
struct Cull {
    int segment;
};
struct Clip {
    int first, last;
};
struct Column {
    int first, last;
};
struct Sink {
    long long sum = 0;
};

[[gnu::noinline]] void extract(fw::EventReader<Extract> in, fw::EventWriter<Cull> out) {
    if (const Extract* e = in.last())
        for (int s = 0; s < 4; ++s) out.send(Cull{e->sub_sector * 4 + s});
}
[[gnu::noinline]] void cull(fw::EventReader<Cull> in, fw::EventWriter<Clip> out) {
    for (const Cull& c : in.read())
        if (c.segment % 2 == 0) out.send(Clip{c.segment, c.segment + 8});
}
[[gnu::noinline]] void clip(fw::EventReader<Clip> in, fw::EventWriter<Column> out) {
    for (const Clip& c : in.read()) out.send(Column{c.first, c.last});
}
[[gnu::noinline]] void draw(fw::EventReader<Column> in, fw::ResMut<Sink> sink) {
    for (const Column& c : in.read()) sink->sum += c.last - c.first;
}

// Runs between two swaps of the event buffers: a frame's worth.
constexpr int RUNS_PER_FRAME = 256;

void build(fw::App& app) {
    app.add_event<Extract>()
        .add_event<Cull>()
        .add_event<Clip>()
        .add_event<Column>()
        .init_resource<Sink>();
    app.add_schedule(SubSectorSchedule{});
    app.configure_sets(
        SubSectorSchedule{},
        fw::sets(Pipeline::Extract, Pipeline::Cull, Pipeline::Clip, Pipeline::Draw).chain());
    app.configure_sets(SubSectorSchedule{},
                       fw::sets(Pipeline::Extract).run_if(fw::event_pending<Extract>()));
    app.configure_sets(SubSectorSchedule{},
                       fw::sets(Pipeline::Cull).run_if(fw::event_pending<Cull>()));
    app.add_systems(SubSectorSchedule{}, fw::system<&extract>().in_set(Pipeline::Extract));
    app.add_systems(SubSectorSchedule{}, fw::system<&cull>().in_set(Pipeline::Cull));
    app.add_systems(SubSectorSchedule{},
                    fw::system<&clip>().in_set(Pipeline::Clip).run_if(fw::event_pending<Clip>()));
    app.add_systems(SubSectorSchedule{},
                    fw::system<&draw>().in_set(Pipeline::Draw).run_if(fw::event_pending<Column>()));
    app.world().initialize_schedules();
}

// The same work without the framework: the four functions called in order over stores of their
// own, each only when its reader has unread events.
struct PlainCalls {
    fw::Events<Extract> extracts;
    fw::Events<Cull> culls;
    fw::Events<Clip> clips;
    fw::Events<Column> columns;
    std::uint64_t extract_cursor = 0, cull_cursor = 0, clip_cursor = 0, column_cursor = 0;
    Sink sink;

    void run() {
        if (fw::EventReader<Extract> r(&extracts, &extract_cursor); !r.is_empty())
            extract(r, fw::EventWriter<Cull>(&culls));
        if (fw::EventReader<Cull> r(&culls, &cull_cursor); !r.is_empty())
            cull(r, fw::EventWriter<Clip>(&clips));
        if (fw::EventReader<Clip> r(&clips, &clip_cursor); !r.is_empty())
            clip(r, fw::EventWriter<Column>(&columns));
        if (fw::EventReader<Column> r(&columns, &column_cursor); !r.is_empty())
            draw(r, fw::ResMut<Sink>(&sink));
    }
    void swap() {
        extracts.update();
        culls.update();
        clips.update();
        columns.update();
    }
};

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// Nanoseconds per run of one frame's worth of runs.
template <class Send, class Run, class Swap>
double time_frame(int& n, Send&& send, Run&& run, Swap&& swap) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < RUNS_PER_FRAME; ++i) {
        send(n++);
        run();
    }
    swap();
    const auto end = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::nano>(end - start).count() / RUNS_PER_FRAME;
}

void BM_NamedScheduleRun(benchmark::State& state) {
    fw::App app;
    build(app);
    fw::World& world = app.world();
    fw::Schedule& schedule = world.schedule(fw::schedule_id(SubSectorSchedule{}));
    PlainCalls plain;
    auto& events = world.events<Extract>();
    const auto framework_send = [&](int n) { events.send(Extract{n}); };
    const auto framework_run = [&] { schedule.run(world); };
    const auto framework_swap = [&] { world.update_events(true); };
    const auto plain_send = [&](int n) { plain.extracts.send(Extract{n}); };
    const auto plain_run = [&] { plain.run(); };
    const auto plain_swap = [&] { plain.swap(); };

    std::vector<double> run_ns, bound_ns;
    int n = 0, m = 0;
    for (auto _ : state) {
        run_ns.push_back(time_frame(n, framework_send, framework_run, framework_swap));
        bound_ns.push_back(time_frame(m, plain_send, plain_run, plain_swap));
    }
    if (world.resource<Sink>().sum != plain.sink.sum) state.SkipWithError("the sums differ");
    benchmark::DoNotOptimize(plain.sink.sum);
    state.counters["run_median_ns"] = median(run_ns);
    state.counters["bound_median_ns"] = median(bound_ns);
    state.counters["x_bound"] = median(run_ns) / median(bound_ns);
}
BENCHMARK(BM_NamedScheduleRun)->Iterations(4000);

}  // namespace

BENCHMARK_MAIN();
