// A whole level load on arbitrary map lumps: the input becomes the ten lumps of E1M1, which the
// real loader plugins read through one update of the level frame. The load must end either with
// the level loaded (every record listed, each entity with its component) or with an error text;
// loading it again must end the same way and leave no entity of the first load behind.
//
// Framing: the first byte chooses the form of the rest.
//   even: ten lumps in order (THINGS first), each a 16-bit little-endian length and its bytes;
//   odd:  a sample level (the byte shifted right once, modulo their number) changed by edits, each
//         a lump number (modulo 10), a 16-bit position, a length and that many bytes written at
//         the position (modulo the lump's size + 1); a length of 0 cuts the lump there.
// The WAD file lives in memory (an anonymous memory file).
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "engine_core/geometry/components.hpp"
#include "engine_core/wad_system/defs.hpp"
#include "testing/level_app.hpp"
#include "testing/level_builder.hpp"
#include "testing/sample_wad.hpp"
#include "testing/wad_writer.hpp"
#include "zarn/level/load_level/load_level.hpp"
#include "zarn/level/map_object/player.hpp"

namespace {

namespace geometry = engine_core::geometry;
namespace defs = engine_core::wad_system::defs;
using testing_support::Bytes;
using testing_support::TestLump;
using zarn::level::load_level::LevelMap;

constexpr std::array<const char*, 10> kLumpNames = {"THINGS", "LINEDEFS", "SIDEDEFS", "VERTEXES",
                                                    "SEGS",   "SSECTORS", "NODES",    "SECTORS",
                                                    "REJECT", "BLOCKMAP"};

void check(bool holds) {
    if (!holds) __builtin_trap();
}

const std::vector<std::vector<TestLump>>& sample_levels() {
    static const std::vector<std::vector<TestLump>> levels = [] {
        std::vector<std::vector<TestLump>> all;
        for (const auto& sample : testing_support::sample_levels()) {
            auto built = testing_support::build_level(sample.description);
            if (!built) __builtin_trap();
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

std::vector<TestLump> lumps_of(std::span<const std::uint8_t> input) {
    Reader in{input};
    const std::uint8_t form = in.byte();
    std::vector<TestLump> lumps;
    if ((form & 1) == 0) {
        lumps.push_back({"E1M1", {}});
        for (const char* name : kLumpNames) {
            const auto bytes = in.take(in.u16());
            lumps.push_back({name, Bytes(bytes.begin(), bytes.end())});
        }
        return lumps;
    }
    const auto& samples = sample_levels();
    lumps = samples[(form >> 1) % samples.size()];
    while (!in.empty()) {
        Bytes& lump = lumps[1 + in.byte() % 10].data;
        const std::size_t at = in.u16() % (lump.size() + 1);
        const std::uint8_t length = in.byte();
        if (length == 0) {
            lump.resize(at);
            continue;
        }
        const auto bytes = in.take(length);
        if (lump.size() < at + bytes.size()) lump.resize(at + bytes.size());
        std::copy(bytes.begin(), bytes.end(), lump.begin() + static_cast<std::ptrdiff_t>(at));
    }
    return lumps;
}

// An anonymous memory file holding the WAD, reached through its descriptor's path.
struct MemoryFile {
    int fd = ::memfd_create("level_lumps", 0);
    std::filesystem::path path = "/proc/self/fd/" + std::to_string(fd);

    void write(std::span<const std::uint8_t> bytes) const {
        if (fd < 0 || ::ftruncate(fd, 0) != 0) __builtin_trap();
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n =
                ::pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
            if (n <= 0) __builtin_trap();
            done += static_cast<std::size_t>(n);
        }
    }
};

template <class List>
std::optional<std::size_t> record_count(const std::vector<TestLump>& lumps, std::size_t k) {
    auto list = List::try_from(lumps[1 + k].data);
    if (!list) return std::nullopt;
    return list->records.size();
}

template <class C>
void check_listed(testing_support::LevelApp& app, const std::vector<framework::Entity>& list) {
    for (const framework::Entity e : list) check(app.world().get<C>(e) != nullptr);
}

// Everything the level consists of after its load.
std::vector<framework::Entity> level_entities(framework::World& world) {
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

void check_loaded(testing_support::LevelApp& app, const std::vector<TestLump>& lumps) {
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const MemoryFile file;
    const std::vector<TestLump> lumps = lumps_of(std::span(data, size));
    file.write(testing_support::write_wad(testing_support::WadKind::Iwad, lumps));

    testing_support::LevelApp app(file.path);
    app.app.add_plugins(zarn::level::load_level::LoadLevelPlugin{});
    const std::vector<std::string> first = app.load(1, 1);
    check(app.world().events<zarn::level::load_level::LoadLevelDone>().size() == 1);
    for (const std::string& text : first) check(!text.empty());
    if (first.empty()) check_loaded(app, lumps);
    const std::vector<framework::Entity> before = level_entities(app.world());

    // The same level again: the same end, and nothing of the first load left.
    check(app.load(1, 1) == first);
    for (const framework::Entity e : before) check(!app.world().alive(e));
    check(app.world().entity_count() == level_entities(app.world()).size());
    return 0;
}
