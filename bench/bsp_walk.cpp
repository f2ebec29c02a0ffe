// One frame of the 3D view's BSP walk on the sample's large levels, with the wall pipeline's
// systems absent: the walk over the laid-out tree, one ExtractSegments and one run of the (empty)
// RenderSubSectorSchedule per sub-sector. Next to it, in the same run, the lower bounds: the
// plain walk of the same tree (the one bench/frame measures too), and a bare run of the empty
// schedule.
//
// Allocations are counted with a replaced operator new; a frame in the steady state makes none.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "framework/app.hpp"
#include "framework/fatal.hpp"
#include "plain_walk.hpp"
#include "testing/allocation_counter.hpp"
#include "testing/bsp_entities.hpp"
#include "testing/level_builder.hpp"
#include "testing/sample_wad.hpp"
#include "zarn/level/level_render/player/three_d/level_arrays.hpp"
#include "zarn/level/level_render/player/three_d/render_flats/render_flats.hpp"
#include "zarn/level/level_render/player/three_d/render_walls/extract/extract.hpp"
#include "zarn/level/level_render/player/three_d/render_walls/render_walls.hpp"
#include "zarn/level/level_render/player/three_d/three_d_set.hpp"
#include "zarn/level/load_level/load_level.hpp"
#include "zarn/level/map_object/player.hpp"

namespace {

namespace fw = framework;
namespace three_d = zarn::level::level_render::player::three_d;
using three_d::ThreeDSet;
using three_d::render_walls::BspStack;
using three_d::render_walls::RenderSubSectorSchedule;
using three_d::render_walls::RenderWallsSet;
using three_d::render_walls::traverse_bsp_tree;
using three_d::render_walls::extract::ExtractSegments;
using zarn::level::load_level::LevelMap;

testing_support::BuiltLevel sample_level(const std::string& marker) {
    for (const auto& level : testing_support::sample_levels())
        if (level.marker == marker) {
            auto built = testing_support::build_level(level.description);
            if (!built) fw::fatal(built.error());
            return std::move(*built);
        }
    fw::fatal("the sample has no " + marker);
}

// The walk's world: the level's tree laid out, the player at its first start, and the schedule
// with the chained sets the wall pipeline's plugins fill, none of them filled.
struct WalkWorld {
    fw::App app;
    testing_support::BuiltLevel level;
    BspStack stack;
    engine_core::geometry::Fixed x = 0, y = 0;

    explicit WalkWorld(const std::string& marker) : level(sample_level(marker)) {
        app.add_event<ExtractSegments>();
        app.add_schedule(RenderSubSectorSchedule{});
        app.configure_sets(RenderSubSectorSchedule{},
                           fw::sets(RenderWallsSet::Extract, RenderWallsSet::Cull,
                                    RenderWallsSet::HorizontalClip, RenderWallsSet::DrawColumns)
                               .chain()
                               .in_set(ThreeDSet::Walls));
        app.init_resource<three_d::render_flats::VisPlanes>();
        app.init_resource<three_d::level_arrays::LevelArrays>();
        app.init_resource<three_d::level_arrays::FrameViewer>();
        auto& map = app.world().insert_resource(LevelMap{});
        testing_support::spawn_bsp_tree(app.world(), level, map);
        three_d::level_arrays::lay_out_level_arrays(app.world());
        const auto& start = level.things.front();
        x = start.x * 65536;
        y = start.y * 65536;
        app.world().spawn(zarn::level::map_object::Player{},
                          zarn::level::map_object::Position{x, y, 0},
                          zarn::level::map_object::PlayerAngle{0x40000000});
        app.world().initialize_schedules();
    }
    void frame() {
        traverse_bsp_tree(app.world(), fw::Local<BspStack>(&stack));
        app.world().events<ExtractSegments>().update();  // as at the start of every frame
    }
};

void report(benchmark::State& state, std::size_t runs, std::uint64_t allocated) {
    state.counters["runs_per_frame"] = static_cast<double>(runs);
    state.counters["ns_per_run"] = benchmark::Counter(
        static_cast<double>(runs),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert,
        benchmark::Counter::OneK::kIs1000);
    state.counters["allocations_per_frame"] =
        static_cast<double>(allocated) / static_cast<double>(state.iterations());
}

void BM_BspWalkFrame(benchmark::State& state, std::string marker) {
    WalkWorld w(marker);
    w.frame();
    w.frame();  // the event buffers and the stack reach their size
    const auto before = testing_support::allocation_count();
    for (auto _ : state) w.frame();
    report(state, w.level.sub_sectors.size(), testing_support::allocation_count() - before);
}

// Lower bound of the walk: the plain walk of the same tree from the same place.
void BM_BspWalkFrameLowerBound(benchmark::State& state, std::string marker) {
    WalkWorld w(marker);
    bench_support::PlainTree tree(w.app.world());
    const auto before = testing_support::allocation_count();
    for (auto _ : state) tree.walk(w.x, w.y);
    report(state, w.level.sub_sectors.size(), testing_support::allocation_count() - before);
}

// One run of the empty RenderSubSectorSchedule alone, per iteration.
void BM_EmptySubSectorScheduleRun(benchmark::State& state) {
    WalkWorld w("E1M1");
    fw::Schedule* schedule =
        w.app.world().find_schedule(fw::schedule_id(RenderSubSectorSchedule{}));
    for (auto _ : state) schedule->run(w.app.world());
}

}  // namespace

int main(int argc, char** argv) {
    for (const char* marker : {"E1M5", "E2M2"}) {
        benchmark::RegisterBenchmark((std::string("BM_BspWalkFrame/") + marker).c_str(),
                                     BM_BspWalkFrame, marker);
        benchmark::RegisterBenchmark((std::string("BM_BspWalkFrameLowerBound/") + marker).c_str(),
                                     BM_BspWalkFrameLowerBound, marker);
    }
    benchmark::RegisterBenchmark("BM_EmptySubSectorScheduleRun", BM_EmptySubSectorScheduleRun);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
