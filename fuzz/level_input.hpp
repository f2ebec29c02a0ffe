#pragma once
// What the level fuzz targets share: the input's framing into the ten map lumps of E1M1, an
// anonymous memory file for the WAD built from them, one headless application kept for every
// input (only its lump directory is replaced), and the checks of a level that loaded.
//
// Framing: the first byte chooses the form of the rest.
//   even: ten lumps in order (THINGS first), each a 16-bit little-endian length and its bytes;
//   odd:  a small sample level (the byte shifted right once, modulo their number; see
//         testing/fuzz_levels.hpp) changed by edits, each
//         a lump number (modulo 10), a 16-bit position, a length and that many bytes written at
//         the position (modulo the lump's size + 1); a length of 0 cuts the lump there.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "engine_core/app/app.hpp"
#include "engine_core/geometry/components.hpp"
#include "engine_core/wad_system/defs.hpp"
#include "engine_core/wad_system/wad_system.hpp"
#include "testing/fuzz_levels.hpp"
#include "testing/level_app.hpp"
#include "testing/level_builder.hpp"
#include "testing/wad_writer.hpp"
#include "zarn/level/load_level/load_level.hpp"
#include "zarn/level/map_object/player.hpp"

namespace fuzz_level {

namespace geometry = engine_core::geometry;
namespace defs = engine_core::wad_system::defs;
using testing_support::Bytes;
using testing_support::TestLump;
using zarn::level::load_level::LevelMap;

inline constexpr std::array<const char*, 10> LUMP_NAMES = {
    "THINGS",   "LINEDEFS", "SIDEDEFS", "VERTEXES", "SEGS",
    "SSECTORS", "NODES",    "SECTORS",  "REJECT",   "BLOCKMAP"};

inline void check(bool holds) {
    if (!holds) __builtin_trap();
}

// The marker and ten lumps of every small sample level, as E1M1, in sample order.
inline const std::vector<std::vector<TestLump>>& sample_levels() {
    static const std::vector<std::vector<TestLump>> levels = [] {
        std::vector<std::vector<TestLump>> all;
        for (const auto& sample : testing_support::fuzz_sample_levels()) {
            auto built = testing_support::build_level(sample.description);
            check(built.has_value());
            all.push_back(built->lumps("E1M1"));
        }
        return all;
    }();
    return levels;
}

struct Reader {
    std::span<const std::uint8_t> rest;
    bool empty() const { return rest.empty(); }
    std::uint8_t byte() {
        if (rest.empty()) return 0;
        const std::uint8_t b = rest[0];
        rest = rest.subspan(1);
        return b;
    }
    std::uint16_t u16() {
        const std::uint16_t lo = byte();
        return static_cast<std::uint16_t>(lo | (byte() << 8));
    }
    std::span<const std::uint8_t> take(std::size_t n) {
        n = std::min(n, rest.size());
        auto taken = rest.first(n);
        rest = rest.subspan(n);
        return taken;
    }
};

// Writes the bytes into `to` from place `at`, lengthening it as needed, with one memcpy (the
// library's copy goes byte by byte under the sanitizers); its storage stays from earlier inputs.
inline void copy_bytes(std::span<const std::uint8_t> from, Bytes& to, std::size_t at) {
    if (to.size() < at + from.size()) to.resize(at + from.size());
    if (!from.empty()) std::memcpy(to.data() + at, from.data(), from.size());
}
// Makes `to` a copy of the bytes.
inline void assign_bytes(std::span<const std::uint8_t> from, Bytes& to) {
    to.resize(from.size());
    copy_bytes(from, to, 0);
}

// Fills `lumps` with the marker "E1M1" and the ten lumps the input describes. The list is kept
// from one input to the next, so its names and bytes reuse their storage.
inline void lumps_of(std::span<const std::uint8_t> input, std::vector<TestLump>& lumps) {
    Reader in{input};
    const std::uint8_t form = in.byte();
    if ((form & 1) == 0) {
        lumps.resize(1 + LUMP_NAMES.size());
        lumps[0].name = "E1M1";
        lumps[0].data.clear();
        for (std::size_t k = 0; k < LUMP_NAMES.size(); ++k) {
            lumps[1 + k].name = LUMP_NAMES[k];
            assign_bytes(in.take(in.u16()), lumps[1 + k].data);
        }
        return;
    }
    const auto& samples = sample_levels();
    const std::vector<TestLump>& sample = samples[(form >> 1) % samples.size()];
    lumps.resize(sample.size());
    for (std::size_t i = 0; i < sample.size(); ++i) {
        lumps[i].name = sample[i].name;
        assign_bytes(sample[i].data, lumps[i].data);
    }
    while (!in.empty()) {
        Bytes& lump = lumps[1 + in.byte() % 10].data;
        const std::size_t at = in.u16() % (lump.size() + 1);
        const std::uint8_t length = in.byte();
        if (length == 0) {
            lump.resize(at);
            continue;
        }
        copy_bytes(in.take(length), lump, at);
    }
}

// Writes an IWAD of the lumps into `out` (its storage reused): the header, the lumps' bytes in
// order, then the directory.
inline void write_wad_into(const std::vector<TestLump>& lumps, Bytes& out) {
    std::size_t directory = 12;
    for (const TestLump& lump : lumps) directory += lump.data.size();
    out.resize(directory + 16 * lumps.size());
    std::uint8_t* at = out.data();
    const auto put_u32 = [&](std::size_t value) {
        for (int b = 0; b < 4; ++b) *at++ = static_cast<std::uint8_t>(value >> (8 * b));
    };
    const auto put = [&](const std::uint8_t* bytes, std::size_t n) {
        if (n != 0) std::memcpy(at, bytes, n);
        at += n;
    };
    put(reinterpret_cast<const std::uint8_t*>("IWAD"), 4);
    put_u32(lumps.size());
    put_u32(directory);
    for (const TestLump& lump : lumps) put(lump.data.data(), lump.data.size());
    std::size_t offset = 12;
    for (const TestLump& lump : lumps) {
        put_u32(offset);
        put_u32(lump.data.size());
        std::array<std::uint8_t, 8> name{};
        std::copy_n(lump.name.begin(), std::min(lump.name.size(), name.size()), name.begin());
        put(name.data(), name.size());
        offset += lump.data.size();
    }
}

// An anonymous memory file, reached through a link named like a WAD file to its descriptor's
// path (the lump directory takes files by their extension).
struct MemoryFile {
    int fd = -1;
    std::filesystem::path path;

    explicit MemoryFile(const std::string& name)
        : fd(::memfd_create(name.c_str(), 0)),
          path(std::filesystem::temp_directory_path() /
               ("bz_" + name + "_" + std::to_string(::getpid()) + ".wad")) {
        check(fd >= 0);
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
        std::filesystem::create_symlink("/proc/self/fd/" + std::to_string(fd), path);
    }
    ~MemoryFile() {
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
    }
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;

    // Overwrites the file with the bytes. The file's pages stay from one write to the next: it is
    // cut to the new length after the write, not emptied before it.
    void write(std::span<const std::uint8_t> bytes) {
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n =
                ::pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
            check(n > 0);
            done += static_cast<std::size_t>(n);
        }
        if (size != bytes.size()) check(::ftruncate(fd, static_cast<off_t>(bytes.size())) == 0);
        size = bytes.size();
    }

  private:
    std::size_t size = 0;  // bytes in the file
};

// One application for every input. Each input gets a lump directory of its own: the files given
// once (art), then the level's file, written anew.
struct ReusedLevel {
    explicit ReusedLevel(std::vector<std::filesystem::path> files_before = {})
        : other_files(std::move(files_before)) {}

    MemoryFile level_file{"level"};
    std::vector<std::filesystem::path> other_files;
    std::unique_ptr<testing_support::LevelApp> app;
    Bytes wad_bytes;  // the level's WAD, its storage kept for the next input

    // Writes the level's WAD and puts a fresh lump directory in the application (made with the
    // first input, by `make_app` from the path of a first file).
    template <class MakeApp>
    testing_support::LevelApp& with_level(const std::vector<TestLump>& lumps, MakeApp make_app) {
        write_wad_into(lumps, wad_bytes);
        level_file.write(wad_bytes);
        engine_core::wad_system::WadSystem wad;
        for (const auto& file : other_files) check(wad.add_file(file).has_value());
        check(wad.add_file(level_file.path).has_value());
        if (!app) app = make_app(level_file.path);
        app->world().resource<engine_core::wad_system::WadSystem>() = std::move(wad);
        app->forget_errors();
        return *app;
    }
};

// Frees, at the end of an input, what it made and a later input would free: the error texts (the
// collected ones and the events, which stay for two frames), the level's kept lumps and the lump
// directory with its cache. libFuzzer runs an input that makes more heap blocks than it frees a
// second time, and then searches the whole heap for leaks: far more work than the input itself.
inline void release_input(testing_support::LevelApp& app) {
    app.forget_errors();
    // Two swaps empty both buffers of the error events; their storage stays.
    auto& exit_errors = app.world().events<engine_core::app::EngineExitError>();
    exit_errors.update();
    exit_errors.update();
    LevelMap& map = app.world().resource<LevelMap>();
    // Assigning `{}` to a vector keeps its storage; a new empty vector frees it.
    map.things = std::vector<defs::WadThing>();
    map.reject_table = {};
    map.block_map = {};
    app.world().resource<engine_core::wad_system::WadSystem>() = {};
}

// The level's player, or, when it has none, one made here as a level's start makes it (its
// controls included), which the next load despawns as it would the level's own. With one left
// after every input, each load frees a player's controls and makes the next level's, so an input
// allocates as many blocks as it frees whether or not its level has a start: libFuzzer runs an
// input that makes more blocks than it frees a second time, in search of a leak. The first input
// of a run is left without one, so that the first load after it finds a world without a player,
// as the program's first load does (libFuzzer's first input is an empty one whose coverage it
// does not count).
inline framework::Entity a_player(testing_support::LevelApp& app, geometry::Fixed x,
                                  geometry::Fixed y) {
    auto& world = app.world();
    using zarn::level::map_object::Player;
    if (auto* players = world.try_store<Player>(); players && !players->entities.empty())
        return players->entities.front();
    zarn::level::map_object::spawn_player(x, y, 0)(world);
    return world.try_store<Player>()->entities.front();
}

// The records of lump k (0 for THINGS) of a level that loaded: its conversion took it whole.
template <class List>
std::size_t record_count(const std::vector<TestLump>& lumps, std::size_t k) {
    return lumps[1 + k].data.size() / decltype(List::records)::value_type::size;
}

template <class C>
void check_listed(testing_support::LevelApp& app, const std::vector<framework::Entity>& list) {
    for (const framework::Entity e : list) check(app.world().get<C>(e) != nullptr);
}

// Everything the level consists of after its load.
inline std::vector<framework::Entity> level_entities(framework::World& world) {
    const LevelMap& map = world.resource<LevelMap>();
    std::vector<framework::Entity> all;
    for (const auto* list :
         {&map.vertexes, &map.lines, &map.sides, &map.sectors, &map.segments, &map.sub_sectors})
        all.insert(all.end(), list->begin(), list->end());
    for (const auto& node : map.nodes) all.push_back(node.entity);
    if (auto* players = world.try_store<zarn::level::map_object::Player>())
        all.insert(all.end(), players->entities.begin(), players->entities.end());
    return all;
}

// After a load without errors: every record listed, each entity with its component, a tree, and
// a player exactly when the level has a start.
inline void check_loaded(testing_support::LevelApp& app, const std::vector<TestLump>& lumps) {
    const LevelMap& map = app.world().resource<LevelMap>();
    check(map.vertexes.size() == record_count<defs::WadVertexes>(lumps, 3));
    check(map.lines.size() == record_count<defs::WadLineDefs>(lumps, 1));
    check(map.sides.size() == record_count<defs::WadSideDefs>(lumps, 2));
    check(map.segments.size() == record_count<defs::WadSegments>(lumps, 4));
    check(map.sub_sectors.size() == record_count<defs::WadSubSectors>(lumps, 5));
    check(map.sectors.size() == record_count<defs::WadSectors>(lumps, 7));
    check(map.reject_table.sector_count == map.sectors.size());
    check_listed<geometry::Vertex>(app, map.vertexes);
    check_listed<geometry::Line>(app, map.lines);
    check_listed<geometry::Side>(app, map.sides);
    check_listed<geometry::Sector>(app, map.sectors);
    check_listed<geometry::Segment>(app, map.segments);
    check_listed<geometry::SubSector>(app, map.sub_sectors);
    const auto root = map.root_bsp_node();
    check(root.has_value() && root->is_node());
    for (const auto& node : map.nodes)
        check(node.is_node() && app.world().get<geometry::BranchNode>(node.entity) != nullptr);
    const bool has_start = std::any_of(map.things.begin(), map.things.end(),
                                       [](const defs::WadThing& t) { return t.type == 1; });
    auto* players = app.world().try_store<zarn::level::map_object::Player>();
    check((players ? players->entities.size() : 0) == (has_start ? 1u : 0u));
}

// Asks for E1M1 and runs the frame; the error texts of the load, each not empty, after exactly
// one LoadLevelDone.
inline std::vector<std::string> load(testing_support::LevelApp& app) {
    auto& done = app.world().events<zarn::level::load_level::LoadLevelDone>();
    const std::uint64_t before = done.sent;
    std::vector<std::string> errors = app.load(1, 1);
    check(done.sent == before + 1);
    for (const std::string& text : errors) check(!text.empty());
    return errors;
}

}  // namespace fuzz_level
