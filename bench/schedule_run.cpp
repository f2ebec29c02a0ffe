// One run of a named schedule of four chained stages, each passing events to the next under an
// event-pending condition: the pattern the 3D view repeats once per visited sub-sector.
#include <benchmark/benchmark.h>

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

void extract(fw::EventReader<Extract> in, fw::EventWriter<Cull> out) {
    if (const Extract* e = in.last())
        for (int s = 0; s < 4; ++s) out.send(Cull{e->sub_sector * 4 + s});
}
void cull(fw::EventReader<Cull> in, fw::EventWriter<Clip> out) {
    for (const Cull& c : in.read())
        if (c.segment % 2 == 0) out.send(Clip{c.segment, c.segment + 8});
}
void clip(fw::EventReader<Clip> in, fw::EventWriter<Column> out) {
    for (const Clip& c : in.read()) out.send(Column{c.first, c.last});
}
void draw(fw::EventReader<Column> in, fw::ResMut<Sink> sink) {
    for (const Column& c : in.read()) sink->sum += c.last - c.first;
}

void BM_NamedScheduleRun(benchmark::State& state) {
    fw::App app;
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
    fw::World& world = app.world();
    world.initialize_schedules();
    int n = 0;
    for (auto _ : state) {
        world.send_event(Extract{n++});
        world.run_schedule(SubSectorSchedule{});
        if ((n & 255) == 0) {  // a frame's worth: the buffers swap as they do once per frame
            world.update_events(true);
        }
    }
    benchmark::DoNotOptimize(world.resource<Sink>().sum);
}
BENCHMARK(BM_NamedScheduleRun);

}  // namespace

BENCHMARK_MAIN();
