// Building the sample data file's levels from their descriptions, as make_sample_wad does and the
// first call of sample_wad_lumps() in each test process: each level's build (its lines, BSP tree,
// segments, block map and lumps). Next to each build, in the same run, its lower bound: encoding
// the level's finished records into its lumps, which every build ends with.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "framework/fatal.hpp"
#include "testing/level_builder.hpp"
#include "testing/sample_wad.hpp"

namespace {

void BM_BuildLevel(benchmark::State& state, const testing_support::SampleLevel& level) {
    for (auto _ : state) {
        auto built = testing_support::build_level(level.description);
        if (!built) framework::fatal(built.error());
        auto lumps = built->lumps(level.marker);
        benchmark::DoNotOptimize(lumps.data());
    }
}

// Lower bound of the build: its last step alone, the records written into lumps.
void BM_BuildLevelLowerBound(benchmark::State& state, const testing_support::SampleLevel& level) {
    auto built = testing_support::build_level(level.description);
    if (!built) framework::fatal(built.error());
    for (auto _ : state) {
        auto lumps = built->lumps(level.marker);
        benchmark::DoNotOptimize(lumps.data());
    }
}

const int registered = [] {
    static const std::vector<testing_support::SampleLevel> levels =
        testing_support::sample_levels();
    for (const auto& level : levels) {
        benchmark::RegisterBenchmark(("BM_BuildLevel/" + level.marker).c_str(), BM_BuildLevel,
                                     level)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("BM_BuildLevelLowerBound/" + level.marker).c_str(),
                                     BM_BuildLevelLowerBound, level)
            ->Unit(benchmark::kMillisecond);
    }
    return 0;
}();

}  // namespace

BENCHMARK_MAIN();
