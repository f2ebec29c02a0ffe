// Composing the wall textures of a generated data file: 500 textures of 128 x 128, each from 4
// patches of 64 x 64 of its own (2,000 patch lumps, two posts per column). Next to it, in the same
// run, the lower bound: every patch lump read through the same lump cache and its pixels copied
// into a 128 x 128 buffer per texture, with no conversion and no composition rules.
#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <vector>

#include "engine_core/wad_system/wad_system.hpp"
#include "framework/fatal.hpp"
#include "testing/graphics_lumps.hpp"
#include "testing/scratch_folder.hpp"
#include "testing/wad_writer.hpp"
#include "zarn/level/level_render/player/three_d/graphics_assets/wall_textures.hpp"

namespace {

namespace ga = zarn::level::level_render::player::three_d::graphics_assets;
using engine_core::wad_system::WadSystem;
using testing_support::Bytes;
using testing_support::TestLump;

constexpr int kTextures = 500, kSide = 128, kPatchSide = 64;

// A 64 x 64 patch: in each column a run from row 0 to 39 and one from 44 to 63.
testing_support::Patch patch(int seed) {
    std::vector<testing_support::Column> columns;
    for (int c = 0; c < kPatchSide; ++c) {
        testing_support::Column column;
        for (auto [top, length] : {std::pair(0, 40), std::pair(44, 20)}) {
            std::vector<std::uint8_t> pixels(static_cast<std::size_t>(length));
            for (int r = 0; r < length; ++r)
                pixels[static_cast<std::size_t>(r)] = static_cast<std::uint8_t>(seed + c * 3 + r);
            column.posts.push_back({std::move(pixels), static_cast<std::uint8_t>(top)});
        }
        columns.push_back(std::move(column));
    }
    testing_support::Patch p;
    p.header.width = kPatchSide;
    p.header.height = kPatchSide;
    p.columns = std::move(columns);
    return p;
}

struct DataFile {
    testing_support::ScratchFolder folder;
    WadSystem wad;
    std::vector<std::size_t> patch_lumps;

    DataFile() {
        std::vector<std::string> names;
        std::vector<testing_support::WadTexture> textures;
        std::vector<TestLump> lumps;
        for (int t = 0; t < kTextures; ++t) {
            testing_support::WadTexture texture{
                fmt::format("T{:04}", t), false, kSide, kSide, 0, {}};
            for (int q = 0; q < 4; ++q) {
                const auto index = static_cast<std::uint16_t>(names.size());
                names.push_back(fmt::format("P{:05}", index));
                texture.patches.push_back({static_cast<std::int16_t>(q % 2 * kPatchSide),
                                           static_cast<std::int16_t>(q / 2 * kPatchSide), index, 0,
                                           0});
                lumps.push_back({names.back(), testing_support::encode_patch(patch(index))});
            }
            textures.push_back(std::move(texture));
        }
        lumps.insert(lumps.begin(), {{"TEXTURE1", testing_support::encode_textures(textures)},
                                     {"PNAMES", testing_support::encode_patch_names(names)}});
        const auto path = folder.path / "textures.wad";
        testing_support::write_file(
            path, testing_support::write_wad(testing_support::WadKind::Iwad, lumps));
        if (auto added = wad.add_file(path); !added) framework::fatal(added.error());
        for (const std::string& name : names) patch_lumps.push_back(*wad.find_lump_index(name));
    }
};

void BM_ComposeWallTextures(benchmark::State& state) {
    DataFile file;
    for (auto _ : state) {
        ga::GraphicsAssets assets;
        auto loaded = ga::wall_textures::load(framework::ResMut<WadSystem>(&file.wad),
                                              framework::ResMut<ga::GraphicsAssets>(&assets));
        if (!loaded) framework::fatal(loaded.error());
        benchmark::DoNotOptimize(assets.wall_textures.size());
    }
    state.counters["textures"] = kTextures;
}
BENCHMARK(BM_ComposeWallTextures)->Unit(benchmark::kMillisecond);

// The lower bound: the same lump reads, and each patch's 64 columns of pixels copied into place
// in a fresh 128 x 128 buffer per texture, columns and post positions known beforehand.
void BM_ComposeWallTexturesLowerBound(benchmark::State& state) {
    DataFile file;
    for (auto _ : state) {
        std::vector<std::vector<std::uint8_t>> composed;
        composed.reserve(kTextures);
        for (int t = 0; t < kTextures; ++t) {
            std::vector<std::uint8_t> pixels(kSide * kSide);
            for (int q = 0; q < 4; ++q) {
                auto bytes =
                    file.wad.lump_by_index(file.patch_lumps[static_cast<std::size_t>(t * 4 + q)]);
                if (!bytes) framework::fatal(bytes.error());
                const std::uint8_t* lump = (*bytes)->data();
                const int x0 = q % 2 * kPatchSide, y0 = q / 2 * kPatchSide;
                for (int c = 0; c < kPatchSide; ++c) {
                    std::uint32_t at;
                    std::memcpy(&at, lump + 8 + 4 * c, 4);
                    std::uint8_t* column = pixels.data() + (x0 + c) * kSide + y0;
                    std::memcpy(column, lump + at + 3, 40);
                    std::memcpy(column + 44, lump + at + 40 + 4 + 3, 20);
                }
            }
            composed.push_back(std::move(pixels));
        }
        benchmark::DoNotOptimize(composed.data());
    }
}
BENCHMARK(BM_ComposeWallTexturesLowerBound)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
