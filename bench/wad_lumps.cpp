// Lump lookups and reads as the renderer does them each frame (a flat fetched by name through the
// cache), and the conversions of the picture and map lumps.
#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

#include "engine_core/wad_system/defs.hpp"
#include "engine_core/wad_system/defs/patch.hpp"
#include "engine_core/wad_system/wad_system.hpp"
#include "testing/wad_writer.hpp"

namespace fs = std::filesystem;
namespace ws = engine_core::wad_system;
using testing_support::Bytes;

namespace {

// A directory of the size of a full main data file: 3000 lumps, the flats first.
struct Directory {
    // The process id keeps two runs at the same time from writing one file. Within a run the name
    // is the same for each Directory, so only one may be alive at a time.
    fs::path path = fs::temp_directory_path() / fmt::format("bz_bench_{}.wad", ::getpid());
    ws::WadSystem wad;

    Directory() {
        std::vector<testing_support::TestLump> lumps;
        // The first 100 lumps hold 4096 bytes, the size of a 64 x 64 flat, and the other 2900 hold
        // 16, so LUMP50 is flat-sized.
        for (int i = 0; i < 3000; ++i)
            lumps.push_back({fmt::format("LUMP{}", i), Bytes(i < 100 ? 4096 : 16, 7)});
        testing_support::write_file(
            path, testing_support::write_wad(testing_support::WadKind::Iwad, lumps));
        if (!wad.add_file(path)) std::abort();
    }
    ~Directory() { fs::remove(path); }
};

void BM_FindLumpNearTheStart(benchmark::State& state) {
    Directory dir;
    for (auto _ : state) benchmark::DoNotOptimize(dir.wad.find_lump_index("lump5"));
}
BENCHMARK(BM_FindLumpNearTheStart);

void BM_CachedFlatByName(benchmark::State& state) {
    Directory dir;
    // Fetched once before timing, so the loop measures repeat fetches and not the first read from
    // the file.
    if (!dir.wad.lump_by_name("LUMP50")) std::abort();
    for (auto _ : state) benchmark::DoNotOptimize(dir.wad.lump_by_name("LUMP50"));
}
BENCHMARK(BM_CachedFlatByName);

// A 64-column picture of two posts per column.
Bytes patch_lump() {
    Bytes out;
    testing_support::put_u16(out, 64);
    testing_support::put_u16(out, 128);
    testing_support::put_i16(out, 0);
    testing_support::put_i16(out, 0);
    const std::uint32_t columns_at = 8 + 4 * 64;
    // Two posts of 60 pixels, each with 4 bytes around them (top, length, two padding), and the
    // end byte: 2 * 64 + 1 = 129. Column 0 starts at 8 + 256 = 264 and column 1 at 393; the loop
    // below must write exactly this many bytes per column or the offsets go wrong.
    const std::uint32_t column_size = 2 * (60 + 4) + 1;
    for (std::uint32_t c = 0; c < 64; ++c)
        testing_support::put_u32(out, columns_at + c * column_size);
    for (int c = 0; c < 64; ++c) {
        // The posts cover rows 0 to 59 and 64 to 123, leaving gaps in the 128 rows.
        for (std::uint8_t top : {0, 64}) {
            out.insert(out.end(), {top, 60, 0});
            out.insert(out.end(), 60, static_cast<std::uint8_t>(c));
            out.push_back(0);
        }
        out.push_back(0xFF);
    }
    return out;
}

void BM_PatchConversion(benchmark::State& state) {
    const Bytes lump = patch_lump();
    for (auto _ : state) benchmark::DoNotOptimize(ws::defs::patch::Patch::try_from(lump));
}
BENCHMARK(BM_PatchConversion);

void BM_SideDefsConversion(benchmark::State& state) {
    Bytes lump;
    // Each record is 30 bytes, so the lump has 60000.
    for (int i = 0; i < 2000; ++i) {
        testing_support::put_i16(lump, 0);
        testing_support::put_i16(lump, 0);
        testing_support::put_name8(lump, "STARTAN3");
        testing_support::put_name8(lump, "-");
        testing_support::put_name8(lump, "BROWN1");
        testing_support::put_u16(lump, 1);
    }
    for (auto _ : state) benchmark::DoNotOptimize(ws::defs::WadSideDefs::try_from(lump));
}
BENCHMARK(BM_SideDefsConversion);

}  // namespace

BENCHMARK_MAIN();
