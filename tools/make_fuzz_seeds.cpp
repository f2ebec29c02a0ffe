// Writes the first inputs of every fuzz target, taken from a main data file:
// make_fuzz_seeds <main data file> <folder>. Each target's inputs go to <folder>/corpus-<target>.

#include <array>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine_core/wad_system/little_endian.hpp"
#include "engine_core/wad_system/lump_name.hpp"
#include "engine_core/wad_system/wad_system.hpp"
#include "testing/fuzz_levels.hpp"
#include "testing/wad_writer.hpp"

namespace {

namespace fs = std::filesystem;
using engine_core::wad_system::LumpBytes;
using engine_core::wad_system::WadSystem;
using Bytes = std::vector<std::uint8_t>;

// The map lumps in the order of the selector byte of the map-lump target.
constexpr std::array<std::string_view, 9> MAP_LUMPS{
    "THINGS", "LINEDEFS", "SIDEDEFS", "VERTEXES", "SEGS", "SSECTORS", "NODES", "SECTORS", "REJECT",
};

// A level's lumps after its marker: THINGS to BLOCKMAP.
constexpr std::size_t LEVEL_LUMPS = 10;
// The most bytes of a level's ten lumps taken as seeds: the small sample levels, not the large
// town or the city. It also keeps every lump within the 16-bit length of the spelled-out form.
constexpr std::size_t MAX_SEED_LEVEL_BYTES = 16 * 1024;

struct Seeds {
    fs::path folder;
    std::size_t written = 0;

    void write(std::string_view target, std::span<const std::uint8_t> bytes) {
        const fs::path dir = folder / ("corpus-" + std::string(target));
        fs::create_directories(dir);
        testing_support::write_file(dir / ("seed-" + std::to_string(written++)), bytes);
    }
    // The input of a target whose first byte picks the conversion.
    void write_selected(std::string_view target, std::uint8_t selector,
                        std::span<const std::uint8_t> lump) {
        Bytes input{selector};
        input.insert(input.end(), lump.begin(), lump.end());
        write(target, input);
    }
};

// The texture entries of a texture lump: a count, the offsets, then the entries.
void write_texture_entries(Seeds& seeds, std::span<const std::uint8_t> lump) {
    namespace le = engine_core::wad_system;
    if (lump.size() < 4) return;
    const std::int32_t count = le::le_i32(lump, 0);
    std::vector<std::size_t> offsets;
    for (std::int32_t i = 0; i < count && 4 + 4 * std::size_t(i) + 4 <= lump.size(); ++i)
        offsets.push_back(le::le_u32(lump, 4 + 4 * std::size_t(i)));
    for (std::size_t i = 0; i < offsets.size(); ++i) {
        const std::size_t end = i + 1 < offsets.size() ? offsets[i + 1] : lump.size();
        if (offsets[i] < end && end <= lump.size())
            seeds.write_selected("texture_lumps", 2, lump.subspan(offsets[i], end - offsets[i]));
    }
}

// A level's marker: E, a digit, M, a digit.
bool is_level_marker(std::string_view name) {
    return name.size() == 4 && name[0] == 'E' && name[2] == 'M' &&
           std::isdigit(static_cast<unsigned char>(name[1])) &&
           std::isdigit(static_cast<unsigned char>(name[3]));
}

// The ten lumps after the marker at `marker`, or nothing when they are not all there or the level
// is larger than a seed should be. Every input a fuzzer makes is about as large as its seeds, and
// a large level makes every input slow while it reaches the same code as a small one.
std::optional<std::vector<LumpBytes>> seed_level(WadSystem& wad, std::size_t marker) {
    std::vector<LumpBytes> lumps;
    std::size_t total = 0;
    for (std::size_t k = 1; k <= LEVEL_LUMPS; ++k) {
        auto lump = wad.lump_by_index(marker + k);
        if (!lump) return std::nullopt;
        total += (**lump).size();
        lumps.push_back(*lump);
    }
    if (total > MAX_SEED_LEVEL_BYTES) return std::nullopt;
    return lumps;
}

// The inputs taken from the levels of the file that are small enough to seed from: for the level
// targets the form that spells out the ten lumps (a first byte 0, then each lump's 16-bit length
// and bytes), for the block-map target the BLOCKMAP lump and for the map-lump target each of the
// other nine behind its selector byte. The level targets also get, for every small sample level,
// the form that names it unchanged (a first byte 2n + 1 for the n-th).
void write_level_seeds(Seeds& seeds, WadSystem& wad) {
    constexpr std::array<std::string_view, 2> TARGETS{"level_lumps", "level_frames"};
    const std::size_t small_levels = testing_support::fuzz_sample_levels().size();
    for (std::size_t n = 0; n < small_levels; ++n)
        for (const std::string_view target : TARGETS)
            seeds.write(target, Bytes{static_cast<std::uint8_t>(2 * n + 1)});
    for (std::size_t i = 0; i < wad.lumps.size(); ++i) {
        if (!is_level_marker(wad.lumps.name(i))) continue;
        const auto level = seed_level(wad, i);
        if (!level) continue;
        Bytes spelled{0};
        for (const LumpBytes& lump : *level) {
            spelled.push_back(static_cast<std::uint8_t>(lump->size() & 0xFF));
            spelled.push_back(static_cast<std::uint8_t>(lump->size() >> 8));
            spelled.insert(spelled.end(), lump->begin(), lump->end());
        }
        for (const std::string_view target : TARGETS) seeds.write(target, spelled);
        for (std::size_t k = 0; k < MAP_LUMPS.size(); ++k)
            seeds.write_selected("map_lumps", static_cast<std::uint8_t>(k), *(*level)[k]);
        seeds.write("block_map", *level->back());
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <main data file> <folder>\n",
                     argc > 0 ? argv[0] : "make_fuzz_seeds");
        return 2;
    }
    const fs::path wad_path = argv[1];
    WadSystem wad;
    if (auto added = wad.add_file(wad_path); !added) {
        std::fprintf(stderr, "%s\n", added.error().c_str());
        return 1;
    }
    Seeds seeds{argv[2]};

    // A small WAD of the first level's lumps: the whole file would make every input as long as
    // it, and each run slow.
    std::vector<testing_support::TestLump> level;
    if (auto marker = wad.find_lump_index("E1M1")) {
        for (std::size_t i = *marker; i < wad.lumps.size() && i <= *marker + MAP_LUMPS.size() + 1;
             ++i) {
            auto lump = wad.lump_by_index(i);
            if (lump) level.push_back({wad.lumps[i]->name, **lump});
        }
    }
    seeds.write("wad_add_file", testing_support::write_wad(testing_support::WadKind::Iwad, level));
    write_level_seeds(seeds, wad);

    std::set<std::string> patch_names;
    if (auto names = wad.lump_by_name("PNAMES"); names && (*names)->size() >= 4) {
        const auto& bytes = **names;
        for (std::size_t at = 4; at + 8 <= bytes.size(); at += 8) {
            auto name = engine_core::wad_system::decode_lump_name(std::span(bytes).subspan(at, 8));
            if (name) patch_names.insert(*name);
        }
    }
    for (std::size_t i = 0; i < wad.lumps.size(); ++i) {
        const std::string name(wad.lumps.name(i));
        auto lump = wad.lump_by_index(i);
        if (!lump) continue;
        const std::span<const std::uint8_t> bytes(**lump);
        if (name == "PNAMES") seeds.write_selected("texture_lumps", 0, bytes);
        if (name == "TEXTURE1" || name == "TEXTURE2") {
            seeds.write_selected("texture_lumps", 1, bytes);
            write_texture_entries(seeds, bytes);
        }
        if (patch_names.contains(name) || name.starts_with("ST")) seeds.write("patch", bytes);
    }
    std::printf("wrote %zu seed inputs to %s\n", seeds.written, argv[2]);
    return 0;
}
