// One frame of the 3D view's BSP walk on the sample's large level (E1M5), with the wall
// pipeline's systems absent: the walk, one ExtractSegments and one run of the (empty)
// RenderSubSectorSchedule per sub-sector. Next to it, in the same run, the lower bounds: the same
// walk over a plain array of nodes, and a bare run of the empty schedule.
//
// Allocations are counted with a replaced operator new; a frame in the steady state makes none.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "framework/app.hpp"
#include "framework/fatal.hpp"
#include "testing/allocation_counter.hpp"
#include "testing/bsp_entities.hpp"
#include "testing/level_builder.hpp"
#include "testing/sample_wad.hpp"
#include "zarn/level/level_render/player/three_d/render_walls/extract/extract.hpp"
#include "zarn/level/level_render/player/three_d/render_walls/render_walls.hpp"
#include "zarn/level/level_render/player/three_d/three_d_set.hpp"
#include "zarn/level/load_level/load_level.hpp"
#include "zarn/level/map_object/player.hpp"

namespace {

namespace fw = framework;
using engine_core::geometry::BranchNode;
using engine_core::geometry::BspChild;
using zarn::level::level_render::player::three_d::ThreeDSet;
using zarn::level::level_render::player::three_d::render_walls::BspStack;
using zarn::level::level_render::player::three_d::render_walls::RenderSubSectorSchedule;
using zarn::level::level_render::player::three_d::render_walls::RenderWallsSet;
using zarn::level::level_render::player::three_d::render_walls::traverse_bsp_tree;
using zarn::level::level_render::player::three_d::render_walls::extract::ExtractSegments;
using zarn::level::load_level::LevelMap;

testing_support::BuiltLevel large_level() {
    for (const auto& level : testing_support::sample_levels())
        if (level.marker == "E1M5") {
            auto built = testing_support::build_level(level.description);
            if (!built) fw::fatal(built.error());
            return std::move(*built);
        }
    fw::fatal("the sample has no E1M5");
}

// The walk's world: the level's tree, the player at its first start, and the schedule with the
// chained sets the wall pipeline's plugins fill, none of them filled.
struct WalkWorld {
    fw::App app;
    testing_support::BuiltLevel level = large_level();
    BspStack stack;

    WalkWorld() {
        app.add_event<ExtractSegments>();
        app.add_schedule(RenderSubSectorSchedule{});
        app.configure_sets(RenderSubSectorSchedule{},
                           fw::sets(RenderWallsSet::Extract, RenderWallsSet::Cull,
                                    RenderWallsSet::HorizontalClip, RenderWallsSet::DrawColumns)
                               .chain()
                               .in_set(ThreeDSet::Walls));
        auto& map = app.world().insert_resource(LevelMap{});
        testing_support::spawn_bsp_tree(app.world(), level, map);
        const auto& start = level.things.front();
        app.world().spawn(zarn::level::map_object::Player{},
                          zarn::level::map_object::Position{start.x * 65536, start.y * 65536, 0},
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

void BM_BspWalkFrame(benchmark::State& state) {
    WalkWorld w;
    w.frame();
    w.frame();  // the event buffers and the stack reach their size
    const auto before = testing_support::allocation_count();
    for (auto _ : state) w.frame();
    report(state, w.level.sub_sectors.size(), testing_support::allocation_count() - before);
}
BENCHMARK(BM_BspWalkFrame);

// Lower bound of the walk: the same front-to-back order over the nodes copied into a plain array,
// each visited sub-sector written to a list.
void BM_BspWalkFrameLowerBound(benchmark::State& state) {
    const testing_support::BuiltLevel level = large_level();
    struct Node {
        BranchNode partition;
        std::uint16_t right, left;
    };
    std::vector<Node> nodes;
    for (const auto& n : level.nodes) {
        BranchNode b;
        b.x = n.x * 65536;
        b.y = n.y * 65536;
        b.dx = n.dx * 65536;
        b.dy = n.dy * 65536;
        nodes.push_back({b, n.right_child, n.left_child});
    }
    const auto& start = level.things.front();
    const engine_core::geometry::Fixed x = start.x * 65536, y = start.y * 65536;
    std::vector<std::uint16_t> stack, visited;
    stack.reserve(64);
    visited.reserve(level.sub_sectors.size());
    const auto before = testing_support::allocation_count();
    for (auto _ : state) {
        visited.clear();
        stack.push_back(static_cast<std::uint16_t>(nodes.size() - 1));
        while (!stack.empty()) {
            const std::uint16_t c = stack.back();
            stack.pop_back();
            if (c & 0x8000) {
                visited.push_back(c);
                benchmark::ClobberMemory();
                continue;
            }
            const Node& n = nodes[c];
            if (engine_core::geometry::point_on_back_side(n.partition, x, y)) {
                stack.push_back(n.right);
                stack.push_back(n.left);
            } else {
                stack.push_back(n.left);
                stack.push_back(n.right);
            }
        }
        benchmark::DoNotOptimize(visited.data());
    }
    report(state, level.sub_sectors.size(), testing_support::allocation_count() - before);
}
BENCHMARK(BM_BspWalkFrameLowerBound);

// One run of the empty RenderSubSectorSchedule alone, per iteration.
void BM_EmptySubSectorScheduleRun(benchmark::State& state) {
    WalkWorld w;
    fw::Schedule* schedule =
        w.app.world().find_schedule(fw::schedule_id(RenderSubSectorSchedule{}));
    for (auto _ : state) schedule->run(w.app.world());
}
BENCHMARK(BM_EmptySubSectorScheduleRun);

}  // namespace

BENCHMARK_MAIN();
