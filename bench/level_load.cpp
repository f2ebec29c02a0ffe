// Level loads, from LoadLevel to LoadLevelDone, with the lump cache warm, each next to its lower
// bound measured in the same run: the same lumps read from the cache (the block map from its
// file) and converted into their record lists, and nothing else. By default every level of the
// sample data file, and a generated grid of rooms of more than 1,000 lines; `--iwad FILE` loads
// E1M1 of that file instead, `--level NAME` only that level. Per level it reports the median
// load and the median bound in microseconds, their ratio, and the heap allocations per load.
//
//   level_load [--iwad FILE] [--level E1M1] [benchmark options]
#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine_core/wad_system/defs.hpp"
#include "engine_core/wad_system/defs/block_map.hpp"
#include "engine_core/wad_system/wad_system.hpp"
#include "level_options.hpp"
#include "testing/allocation_counter.hpp"
#include "testing/frame_harness.hpp"
#include "testing/level_app.hpp"
#include "testing/level_builder.hpp"
#include "testing/sample_wad.hpp"
#include "zarn/level/load_level/load_level.hpp"

namespace {

namespace fs = std::filesystem;
namespace ws = engine_core::wad_system;
namespace defs = ws::defs;
using testing_support::TestLump;
using Clock = std::chrono::steady_clock;

struct Level {
    std::string label;
    std::string marker;
    fs::path file;
};

fs::path grid_file() {
    return fs::temp_directory_path() / fmt::format("bz_level_load_{}.wad", ::getpid());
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
    const std::vector<TestLump> lumps = built->lumps("E1M1");
    testing_support::write_file(grid_file(),
                                testing_support::write_wad(testing_support::WadKind::Iwad, lumps));
    return {"grid", "E1M1", grid_file()};
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

double micros(Clock::duration d) {
    return std::chrono::duration<double, std::micro>(d).count();
}

// The lower bound: each lump read (through the cache; the block map from its file) and converted
// into its records, as a load must at least do. The number of records.
std::size_t read_and_convert(ws::WadSystem& wad, std::size_t marker) {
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
}

void BM_LevelLoad(benchmark::State& state, Level level) {
    const auto numbers = testing_support::parse_level_name(level.marker);
    if (!numbers) {
        state.SkipWithError(fmt::format("not a level name: {}", level.marker).c_str());
        return;
    }
    testing_support::LevelApp app(level.file);
    app.app.add_plugins(zarn::level::load_level::LoadLevelPlugin{});
    // Twice: the lump cache and every store and list have their size afterwards.
    for (int i = 0; i < 2; ++i)
        if (auto errors = app.load(numbers->first, numbers->second); !errors.empty()) {
            state.SkipWithError(errors.front().c_str());
            return;
        }
    ws::WadSystem wad;
    if (!wad.add_file(level.file)) std::abort();
    const auto marker = wad.lump_index(level.marker);
    if (!marker) std::abort();
    read_and_convert(wad, *marker);

    std::vector<double> load_us, bound_us;
    std::uint64_t load_allocations = 0, bound_allocations = 0;
    for (auto _ : state) {
        std::uint64_t before = testing_support::allocation_count();
        auto start = Clock::now();
        auto errors = app.load(numbers->first, numbers->second);
        load_us.push_back(micros(Clock::now() - start));
        load_allocations += testing_support::allocation_count() - before;
        benchmark::DoNotOptimize(errors);

        before = testing_support::allocation_count();
        start = Clock::now();
        benchmark::DoNotOptimize(read_and_convert(wad, *marker));
        bound_us.push_back(micros(Clock::now() - start));
        bound_allocations += testing_support::allocation_count() - before;
    }
    const auto& map = app.world().resource<zarn::level::load_level::LevelMap>();
    const auto per_iteration = [&](std::uint64_t n) {
        return static_cast<double>(n) / static_cast<double>(load_us.size());
    };
    state.SetLabel(level.label);
    state.counters["lines"] = static_cast<double>(map.lines.size());
    state.counters["sub_sectors"] = static_cast<double>(map.sub_sectors.size());
    state.counters["load_median_us"] = median(load_us);
    state.counters["bound_median_us"] = median(bound_us);
    state.counters["x_bound"] = median(load_us) / median(bound_us);
    state.counters["allocs_per_load"] = per_iteration(load_allocations);
    state.counters["bound_allocs"] = per_iteration(bound_allocations);
}

}  // namespace

int main(int argc, char** argv) {
    auto options = bench_options::parse_level_options(argc, argv, BZ_SAMPLE_WAD);
    std::vector<char*>& rest = options.rest;
    std::vector<Level> levels;
    for (const std::string& marker : bench_options::chosen_levels(options, BZ_SAMPLE_WAD))
        levels.push_back({marker, marker, options.data_file});
    if (options.level.empty() && options.data_file == BZ_SAMPLE_WAD)
        levels.push_back(generated_level());
    for (const Level& level : levels)
        benchmark::RegisterBenchmark(("BM_LevelLoad/" + level.label).c_str(), BM_LevelLoad, level)
            ->Unit(benchmark::kMicrosecond)
            ->MinTime(0.5);
    int count = static_cast<int>(rest.size());
    benchmark::Initialize(&count, rest.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ignored;
    fs::remove(grid_file(), ignored);
    return 0;
}
