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
// The WAD file lives in memory (an anonymous memory file); it also holds the sample's textures
// and flats. After a load that succeeds, the 3D view draws three frames: from the player's start
// and from two points that the input's last bytes pick inside the level's vertex bounds.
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
#include "engine_core/video_system/video_system.hpp"
#include "engine_core/wad_system/defs.hpp"
#include "testing/level_app.hpp"
#include "testing/level_builder.hpp"
#include "testing/sample_art.hpp"
#include "testing/sample_wad.hpp"
#include "testing/wad_writer.hpp"
#include "zarn/level/level_render/player/three_d/three_d.hpp"
#include "zarn/level/level_render/player/view_mode.hpp"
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

// An anonymous memory file holding the WAD, reached through a link named like a WAD file to its
// descriptor's path (the lump directory takes files by their extension).
struct MemoryFile {
    int fd = ::memfd_create("level_lumps", 0);
    std::filesystem::path path = std::filesystem::temp_directory_path() /
                                 ("bz_level_lumps_" + std::to_string(::getpid()) + ".wad");

    MemoryFile() {
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
        std::filesystem::create_symlink("/proc/self/fd/" + std::to_string(fd), path);
    }
    ~MemoryFile() {
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
    }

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

// Three frames of the 3D view: from the start (or the first vertex when there is none) and from
// two points of the level's vertex bounds chosen by the input's last four bytes.
void draw_frames(testing_support::LevelApp& app, std::span<const std::uint8_t> input) {
    auto& world = app.world();
    const LevelMap& map = world.resource<LevelMap>();
    geometry::Fixed x0 = INT32_MAX, y0 = INT32_MAX, x1 = INT32_MIN, y1 = INT32_MIN;
    for (const framework::Entity e : map.vertexes) {
        const auto* v = world.get<geometry::Vertex>(e);
        x0 = std::min(x0, v->x), x1 = std::max(x1, v->x);
        y0 = std::min(y0, v->y), y1 = std::max(y1, v->y);
    }
    if (map.vertexes.empty()) x0 = y0 = x1 = y1 = 0;
    auto* players = world.try_store<zarn::level::map_object::Player>();
    framework::Entity player = players && !players->entities.empty()
                                   ? players->entities.front()
                                   : world.spawn(zarn::level::map_object::Player{},
                                                 zarn::level::map_object::Position{x0, y0, 0},
                                                 zarn::level::map_object::PlayerAngle{0});
    const auto pick = [&](std::uint8_t a, geometry::Fixed low, geometry::Fixed high) {
        const std::int64_t span = std::int64_t{high} - low;
        return static_cast<geometry::Fixed>(low + span * a / 255);
    };
    const std::uint8_t b0 = input.size() > 3 ? input[input.size() - 4] : 0;
    const std::uint8_t b1 = input.size() > 2 ? input[input.size() - 3] : 0;
    const std::uint8_t b2 = input.size() > 1 ? input[input.size() - 2] : 0;
    const std::uint8_t b3 = input.empty() ? 0 : input.back();
    app.frame();  // from the start
    world.insert(player,
                 zarn::level::map_object::Position{pick(b0, x0, x1), pick(b1, y0, y1), 41 * 65536});
    world.insert(player, zarn::level::map_object::PlayerAngle{std::uint32_t{b2} << 24});
    app.frame();
    world.insert(
        player, zarn::level::map_object::Position{pick(b2, x0, x1), pick(b3, y0, y1), -41 * 65536});
    world.insert(player, zarn::level::map_object::PlayerAngle{std::uint32_t{b0} << 24 | b3});
    app.frame();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const MemoryFile file;
    const std::vector<TestLump> lumps = lumps_of(std::span(data, size));
    std::vector<TestLump> with_art = lumps;
    static const std::vector<TestLump> art = testing_support::sample_texture_lumps();
    with_art.insert(with_art.end(), art.begin(), art.end());
    file.write(testing_support::write_wad(testing_support::WadKind::Iwad, with_art));

    testing_support::LevelApp app(file.path);
    app.app.add_plugins(zarn::level::load_level::LoadLevelPlugin{});
    // The 3D view, drawing into a screen without a window.
    app.app.insert_main_thread_resource(engine_core::video_system::VideoSystem{
        engine_core::video_system::ScreenBuffer(200, 320), nullptr});
    // The automap mode keeps the view out of the loads, whose errors are compared below.
    app.app.init_state(zarn::level::level_render::player::PlayerViewMode::AutoMap);
    app.app.add_plugins(zarn::level::level_render::player::three_d::ThreeDPlugin{});
    const std::vector<std::string> first = app.load(1, 1);
    check(app.world().events<zarn::level::load_level::LoadLevelDone>().size() == 1);
    for (const std::string& text : first) check(!text.empty());
    if (first.empty()) check_loaded(app, lumps);
    const std::vector<framework::Entity> before = level_entities(app.world());

    // The same level again: the same end, and nothing of the first load left.
    check(app.load(1, 1) == first);
    for (const framework::Entity e : before) check(!app.world().alive(e));
    check(app.world().entity_count() == level_entities(app.world()).size());

    if (first.empty()) {
        app.world()
            .resource<framework::CurrentState<zarn::level::level_render::player::PlayerViewMode>>()
            .value = zarn::level::level_render::player::PlayerViewMode::ThreeD;
        draw_frames(app, std::span(data, size));
        for (const std::string& text : app.errors()) check(!text.empty());
    }
    return 0;
}
