// One level load, from LoadLevel to LoadLevelDone, with the lump cache warm: the largest level of
// the sample data file, and a generated level of more than 1,000 lines. Each is measured next to
// its lower bound, the same lumps read from the cache (the block map from its file) and converted
// into their record lists, and nothing else. Heap allocations are counted per load.
#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine_core/wad_system/defs.hpp"
#include "engine_core/wad_system/defs/block_map.hpp"
#include "engine_core/wad_system/wad_system.hpp"
#include "testing/allocation_counter.hpp"
#include "testing/level_app.hpp"
#include "testing/level_builder.hpp"
#include "testing/sample_wad.hpp"
#include "zarn/level/load_level/load_level.hpp"

namespace {

namespace fs = std::filesystem;
namespace ws = engine_core::wad_system;
namespace defs = ws::defs;
using testing_support::TestLump;

struct Level {
    std::string marker;
    std::uint32_t episode = 0;
    std::uint32_t map = 0;
    fs::path file;
    std::size_t lines = 0;
};

// The sample level with the most lines, in the sample data file the build wrote.
Level largest_sample_level() {
    Level best;
    for (const auto& sample : testing_support::sample_levels()) {
        auto built = testing_support::build_level(sample.description);
        if (!built) std::abort();
        if (built->line_defs.size() > best.lines) {
            best.marker = sample.marker;
            best.episode = static_cast<std::uint32_t>(sample.marker[1] - '0');
            best.map = static_cast<std::uint32_t>(sample.marker[3] - '0');
            best.lines = built->line_defs.size();
        }
    }
    best.file = BZ_SAMPLE_WAD;
    return best;
}

// A grid of rooms, each open to its east and north neighbours through part of the shared wall.
Level generated_level() {
    constexpr int side = 11;
    constexpr int size = 192;
    testing_support::LevelDescription description;
    for (int row = 0; row < side; ++row)
        for (int column = 0; column < side; ++column)
            description.rooms.push_back({column * size,
                                         row * size,
                                         (column + 1) * size,
                                         (row + 1) * size,
                                         (row + column) % 5 * 8,
                                         160,
                                         "ZFLOOR",
                                         "ZCEIL",
                                         160,
                                         "ZBRICK",
                                         {}});
    for (int row = 0; row < side; ++row) {
        for (int column = 0; column < side; ++column) {
            const int room = row * side + column;
            auto open = [&](int other, int from) {
                testing_support::Opening o;
                o.front = room;
                o.back = other;
                o.from = from + 64;
                o.to = from + 128;
                description.openings.push_back(o);
            };
            if (column + 1 < side) open(room + 1, row * size);
            if (row + 1 < side) open(room + side, column * size);
        }
    }
    description.things = {{96, 96, 90}};
    auto built = testing_support::build_level(description);
    if (!built) {
        fmt::print(stderr, "{}\n", built.error());
        std::abort();
    }
    Level level{"E1M1", 1, 1,
                fs::temp_directory_path() / fmt::format("bz_level_load_{}.wad", ::getpid()),
                built->line_defs.size()};
    const std::vector<TestLump> lumps = built->lumps("E1M1");
    testing_support::write_file(level.file,
                                testing_support::write_wad(testing_support::WadKind::Iwad, lumps));
    return level;
}

const Level& level_of(const benchmark::State& state) {
    static const Level sample = largest_sample_level();
    static const Level generated = generated_level();
    return state.range(0) == 0 ? sample : generated;
}

void report(benchmark::State& state, const Level& level, std::uint64_t allocated) {
    state.counters["lines"] = static_cast<double>(level.lines);
    state.counters["allocs_per_load"] =
        benchmark::Counter(static_cast<double>(allocated), benchmark::Counter::kAvgIterations);
}

void BM_LevelLoad(benchmark::State& state) {
    const Level& level = level_of(state);
    testing_support::LevelApp app(level.file);
    app.app.add_plugins(zarn::level::load_level::LoadLevelPlugin{});
    // Twice: the lump cache and every store and list have their size afterwards.
    for (int i = 0; i < 2; ++i)
        if (!app.load(level.episode, level.map).empty()) std::abort();
    std::uint64_t allocated = 0;
    for (auto _ : state) {
        const std::uint64_t before = testing_support::allocation_count();
        auto errors = app.load(level.episode, level.map);
        allocated += testing_support::allocation_count() - before;
        benchmark::DoNotOptimize(errors);
    }
    state.SetLabel(level.marker);
    report(state, level, allocated);
}
BENCHMARK(BM_LevelLoad)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The lower bound: each lump read (through the cache; the block map from its file) and converted
// into its records, as a load must at least do.
void BM_ReadAndConvertLumps(benchmark::State& state) {
    const Level& level = level_of(state);
    ws::WadSystem wad;
    if (!wad.add_file(level.file)) std::abort();
    const std::size_t marker = *wad.lump_index(level.marker);
    auto convert = [&] {
        std::size_t records = 0;
        auto count = [&](auto list) {
            if (!list) std::abort();
            records += list->records.size();
        };
        auto lump = [&](std::size_t k) {
            return std::span<const std::uint8_t>(**wad.lump_by_index(marker + k));
        };
        count(defs::WadThings::try_from(lump(1)));
        count(defs::WadLineDefs::try_from(lump(2)));
        count(defs::WadSideDefs::try_from(lump(3)));
        count(defs::WadVertexes::try_from(lump(4)));
        count(defs::WadSegments::try_from(lump(5)));
        count(defs::WadSubSectors::try_from(lump(6)));
        count(defs::WadNodes::try_from(lump(7)));
        count(defs::WadSectors::try_from(lump(8)));
        const defs::RejectTable reject(lump(9), 0);
        const auto entry = wad.lumps[marker + 10];
        std::vector<std::uint8_t> bytes(entry->size);
        if (!ws::read_lump(*entry, bytes)) std::abort();
        auto blocks = defs::block_map::BlockMap::try_from(bytes);
        if (!blocks) std::abort();
        benchmark::DoNotOptimize(reject);
        benchmark::DoNotOptimize(blocks);
        return records;
    };
    convert();
    std::uint64_t allocated = 0;
    for (auto _ : state) {
        const std::uint64_t before = testing_support::allocation_count();
        benchmark::DoNotOptimize(convert());
        allocated += testing_support::allocation_count() - before;
    }
    state.SetLabel(level.marker);
    report(state, level, allocated);
}
BENCHMARK(BM_ReadAndConvertLumps)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ignored;
    fs::remove(fs::temp_directory_path() / fmt::format("bz_level_load_{}.wad", ::getpid()),
               ignored);
    return 0;
}
