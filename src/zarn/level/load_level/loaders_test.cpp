// The ten loaders on levels written by hand and by the level builder, through the whole level
// frame: what each record becomes, the lookups that fail, and what a reload leaves behind.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "engine_core/geometry/components.hpp"
#include "engine_core/wad_system/defs/block_map.hpp"
#include "testing/level_app.hpp"
#include "testing/level_builder.hpp"
#include "testing/level_check.hpp"
#include "testing/map_lumps.hpp"
#include "testing/sample_wad.hpp"
#include "testing/scratch_folder.hpp"
#include "testing/wad_writer.hpp"
#include "zarn/level/load_level/load_level.hpp"
#include "zarn/level/load_level/things.hpp"
#include "zarn/level/map_object/player.hpp"

namespace {

namespace geometry = engine_core::geometry;
using engine_core::wad_system::defs::block_map::BlockMap;
using framework::Entity;
using geometry::BspChild;
using geometry::FRACUNIT;
using testing::Contains;
using testing::IsEmpty;
using testing_support::BuiltLevel;
using testing_support::LevelApp;
using testing_support::TestLump;
using testing_support::WadLineDef;
using testing_support::WadNode;
using testing_support::WadSegment;
using testing_support::WadSubSector;
using zarn::level::load_level::LevelMap;
using zarn::level::load_level::LoadLevelDone;
using namespace zarn::level::map_object;

// The side number 65535, which a line record uses for "no side here". It stays reserved even when
// a level has that many sides.
constexpr std::uint16_t NO_SIDE = 0xFFFF;
constexpr std::uint16_t TWO_SIDED = testing_support::kLineTwoSided;

// A small level written record by record:
//   vertexes 0 (0, 0), 1 (0, 128), 2 (128, 128), 3 (128, 0), 4 (-32768, 32767);
//   sectors 0 and 1; sides 0 and 2 face sector 0, side 1 faces sector 1;
//   line 0: 0 -> 1, two-sided, sides 0 | 1;  line 1: 1 -> 2, one-sided, side 2;
//   line 2: 2 -> 3, sides 2 | 1 but without the two-sided flag;
//   segments 0 (line 0, front), 1 (line 0, back), 2 (line 1), 3 (line 2);
//   sub-sectors 0 (from segment 0) and 1 (from segment 1); one node over both;
//   a player start at (1056, -3616) facing 90 degrees.
BuiltLevel hand_level() {
    BuiltLevel level;
    // Vertex 4 is used by no line or segment. It carries the lowest and the highest 16-bit
    // coordinate to test the conversion to fixed point.
    level.vertexes = {{0, 0}, {0, 128}, {128, 128}, {128, 0}, {-32768, 32767}};
    level.sectors = {{-8, 128, "FLOOR0", "CEIL0", 160, 9, 3},
                     {0, 96, "FLOOR1", "F_SKY1", 255, 0, 0}};
    // The fields are x offset, y offset, upper, lower and middle texture, then the sector number.
    level.side_defs = {{-3, 5, "UPPER0", "LOWER0", "-", 0},
                       {0, 0, "-", "-", "MIDDLE1", 1},
                       {16, -16, "-", "-", "MIDDLE2", 0}};
    level.line_defs = {
        {0, 1, TWO_SIDED, 0, 0, 0, 1}, {1, 2, 1, 11, 7, 2, NO_SIDE}, {2, 3, 0, 0, 0, 2, 1}};
    level.segments = {{0, 1, 0x4000, 0, false, -5},
                      {1, 0, 0xC000, 0, true, 0},
                      {1, 2, 0, 1, false, 0},
                      {2, 3, 0xC000, 2, false, 0}};
    // The count comes first, then the first segment: {3, 1} covers segments 1, 2 and 3.
    level.sub_sectors = {{1, 0}, {3, 1}};
    // The partition line starts at (64, 0) and runs by (0, 128). The two boxes are given in fixed
    // point already, the other coordinates in map units. In a child number the top bit marks a
    // sub-sector, so 0x8001 is sub-sector 1.
    level.nodes = {{64,
                    0,
                    0,
                    128,
                    {-FRACUNIT, 0, 0, 64 * FRACUNIT},
                    {128 * FRACUNIT, 0, 64 * FRACUNIT, 128 * FRACUNIT},
                    0x8000,
                    0x8001}};
    // The fields are x, y, angle, type and flags. Type 1 is the start of player one; the second
    // thing must not place a player.
    level.things = {{1056, -3616, 90, 1, 7}, {0, 0, 0, 3004, 0}};
    // Five bytes are more than two sectors need, so a sector count worked out from the size of
    // this table would be wrong.
    level.reject = {0x01, 0x02, 0x03, 0x04, 0x05};
    // Origin (-8, -16), two columns and one row, then one list of line numbers for each of the two
    // blocks.
    level.block_map = {-8, -16, 2, 1, {{0, 1}, {0, 0, 2}}};
    return level;
}

// One application per level file, with the level-loading plugin.
struct Loaded {
    // The WAD file is ready before the plugin is added, and the level itself is loaded by a
    // separate call to level.load.
    explicit Loaded(const std::vector<TestLump>& lumps) : level(lumps) {
        level.app.add_plugins(zarn::level::load_level::LoadLevelPlugin{});
    }
    framework::World& world() { return level.world(); }
    LevelMap& map() { return world().resource<LevelMap>(); }
    // Reports a missing component as a test failure and returns an empty one, so the caller can go
    // on reading fields without a null check. An index past the end throws from list.at.
    template <class C>
    const C& at(const std::vector<Entity>& list, std::size_t i) {
        const C* c = world().get<C>(list.at(i));
        if (c == nullptr) ADD_FAILURE() << "entry " << i << " has no component";
        static const C none{};
        return c ? *c : none;
    }
    // Returns a copy, so the result of one load can still be compared after the next. With no
    // Player store in the world the list is empty.
    std::vector<Entity> players() {
        std::vector<Entity> found;
        if (auto* store = world().try_store<Player>()) found = store->entities;
        return found;
    }
    int done_events() { return static_cast<int>(world().events<LoadLevelDone>().size()); }

    LevelApp level;
};

// The hand level as E1M1, loaded.
class HandLevel : public testing::Test {
  protected:
    // The load runs in the constructor body, after both members exist, so each test begins with
    // its own freshly loaded level and the errors that load gave.
    HandLevel() : loaded(hand_level().lumps("E1M1")) { errors = loaded.level.load(1, 1); }
    LevelMap& map() { return loaded.map(); }

    Loaded loaded;
    std::vector<std::string> errors;
};

TEST_F(HandLevel, LoadsWithoutAnErrorAndListsOneEntityPerRecord) {
    EXPECT_THAT(errors, IsEmpty());
    EXPECT_EQ(map().vertexes.size(), 5u);
    EXPECT_EQ(map().sectors.size(), 2u);
    EXPECT_EQ(map().sides.size(), 3u);
    EXPECT_EQ(map().lines.size(), 3u);
    EXPECT_EQ(map().segments.size(), 4u);
    EXPECT_EQ(map().sub_sectors.size(), 2u);
    EXPECT_EQ(map().nodes.size(), 1u);
    EXPECT_EQ(loaded.done_events(), 1);
}

TEST_F(HandLevel, VertexesAndSectorsAreShiftedToFixedPoint) {
    // Expected coordinates are in fixed point, where one map unit is 65,536.
    struct VertexCase {
        std::size_t index;
        geometry::Fixed x;
        geometry::Fixed y;
    };
    // Vertex 4 checks the ends of the range: -32768 * 65536 is exactly INT32_MIN, and 32767 *
    // 65536 still fits below INT32_MAX.
    for (const VertexCase& c : {VertexCase{0, 0, 0}, VertexCase{2, 128 * FRACUNIT, 128 * FRACUNIT},
                                VertexCase{4, INT32_MIN, 32767 * FRACUNIT}}) {
        const auto& v = loaded.at<geometry::Vertex>(map().vertexes, c.index);
        EXPECT_EQ(v.x, c.x) << c.index;
        EXPECT_EQ(v.y, c.y) << c.index;
    }
    const auto& s0 = loaded.at<geometry::Sector>(map().sectors, 0);
    // Written out instead of computed: -8 * 65536 = -524288, and for the ceiling 128 * 65536 =
    // 8388608.
    EXPECT_EQ(s0.floor_height, -524288);
    EXPECT_EQ(s0.ceiling_height, 8388608);
    EXPECT_EQ(s0.floor_texture, "FLOOR0");
    EXPECT_EQ(s0.ceiling_texture, "CEIL0");
    EXPECT_EQ(s0.light_level, 160);
    EXPECT_EQ(s0.special, 9);
    EXPECT_EQ(s0.tag, 3);
    EXPECT_EQ(loaded.at<geometry::Sector>(map().sectors, 1).ceiling_texture, "F_SKY1");
}

TEST_F(HandLevel, SidesFaceTheSectorTheirRecordNames) {
    const auto& side0 = loaded.at<geometry::Side>(map().sides, 0);
    EXPECT_EQ(side0.upper_texture, "UPPER0");
    EXPECT_EQ(side0.lower_texture, "LOWER0");
    EXPECT_EQ(side0.middle_texture, "-");
    EXPECT_EQ(side0.x_offset, -3 * FRACUNIT);
    EXPECT_EQ(side0.y_offset, 5 * FRACUNIT);
    // Indexed by side: sides 0 and 2 share sector 0, so a loader that paired sides and sectors by
    // position would fail at side 2.
    const std::size_t sector_of_side[] = {0, 1, 0};
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(loaded.at<geometry::Side>(map().sides, i).sector,
                  map().sectors[sector_of_side[i]])
            << i;
}

TEST_F(HandLevel, LinesResolveTheirVertexesSidesAndSectors) {
    // Indexes into the lists of the level map; an empty optional means that the line has no back.
    struct LineCase {
        std::size_t index;
        std::size_t start, end;
        std::size_t front_side;
        std::optional<std::size_t> back_side;
        std::size_t front_sector;
        std::optional<std::size_t> back_sector;
        std::array<int, 4> box;  // map units
        int dx, dy;
        geometry::LineSlope slope;
    };
    const LineCase cases[] = {
        {0, 0, 1, 0, 1, 0, 1, {0, 128, 0, 0}, 0, 128, geometry::LineSlope::Vertical},
        {1, 1, 2, 2, {}, 0, {}, {128, 128, 0, 128}, 128, 0, geometry::LineSlope::Horizontal},
        {2, 2, 3, 2, 1, 0, 1, {0, 128, 128, 128}, 0, -128, geometry::LineSlope::Vertical},
    };
    // Turns an optional index into an optional entity, so that "no back side" can be compared with
    // the component's field directly.
    auto entity = [](const std::vector<Entity>& list, std::optional<std::size_t> i) {
        return i ? std::optional<Entity>(list[*i]) : std::nullopt;
    };
    for (const LineCase& c : cases) {
        const auto& line = loaded.at<geometry::Line>(map().lines, c.index);
        EXPECT_EQ(line.start_vertex, map().vertexes[c.start]) << c.index;
        EXPECT_EQ(line.end_vertex, map().vertexes[c.end]) << c.index;
        EXPECT_EQ(line.front_side, map().sides[c.front_side]) << c.index;
        EXPECT_EQ(line.back_side, entity(map().sides, c.back_side)) << c.index;
        EXPECT_EQ(line.front_sector, map().sectors[c.front_sector]) << c.index;
        EXPECT_EQ(line.back_sector, entity(map().sectors, c.back_sector)) << c.index;
        EXPECT_EQ(line.bounding_box,
                  (std::array<geometry::Fixed, 4>{c.box[0] * FRACUNIT, c.box[1] * FRACUNIT,
                                                  c.box[2] * FRACUNIT, c.box[3] * FRACUNIT}))
            << c.index;
        EXPECT_EQ(line.dx, c.dx * FRACUNIT) << c.index;
        EXPECT_EQ(line.dy, c.dy * FRACUNIT) << c.index;
        EXPECT_EQ(line.slope_class, c.slope) << c.index;
    }
    const auto& line1 = loaded.at<geometry::Line>(map().lines, 1);
    EXPECT_EQ(line1.flags, 1);
    EXPECT_EQ(line1.special, 11);
    EXPECT_EQ(line1.tag, 7);
}

// The direction picks the side, and the front sector is the one this side faces. The back sector
// comes from the other side and needs the two-sided flag.
TEST_F(HandLevel, SegmentsTakeTheirSideFromTheDirectionAndTheBackSectorFromTheTwoSidedFlag) {
    struct SegmentCase {
        std::size_t index;
        std::size_t line, side, front_sector;
        std::optional<std::size_t> back_sector;
        geometry::Angle angle;
        geometry::Fixed offset;
    };
    const SegmentCase cases[] = {
        {0, 0, 0, 0, 1, 0x40000000u, -327680},  // two-sided line, along its front
        {1, 0, 1, 1, 0, 0xC0000000u, 0},        // two-sided line, along its back: sectors swap
        {2, 1, 2, 0, {}, 0, 0},                 // one-sided line
        {3, 2, 2, 0, {}, 0xC0000000u, 0},       // a back side, but no two-sided flag
    };
    for (const SegmentCase& c : cases) {
        const auto& seg = loaded.at<geometry::Segment>(map().segments, c.index);
        EXPECT_EQ(seg.line, map().lines[c.line]) << c.index;
        EXPECT_EQ(seg.side, map().sides[c.side]) << c.index;
        EXPECT_EQ(seg.front_sector, map().sectors[c.front_sector]) << c.index;
        EXPECT_EQ(seg.back_sector,
                  c.back_sector ? std::optional(map().sectors[*c.back_sector]) : std::nullopt)
            << c.index;
        EXPECT_EQ(seg.angle, c.angle) << c.index;
        EXPECT_EQ(seg.offset, c.offset) << c.index;
    }
    // The ends come from the segment's own record and not from its line, which runs from vertex 0
    // to vertex 1.
    const auto& seg1 = loaded.at<geometry::Segment>(map().segments, 1);
    EXPECT_EQ(seg1.start_vertex, map().vertexes[1]);
    EXPECT_EQ(seg1.end_vertex, map().vertexes[0]);
}

// Real levels hold lines flagged two-sided that have no back side.
TEST(TwoSidedFlagWithoutBackSide, ASegmentAlongTheFrontIsASolidWallAndTheLevelLoads) {
    BuiltLevel level = hand_level();
    level.line_defs[1].flags |= TWO_SIDED;
    Loaded loaded(level.lumps("E1M1"));
    EXPECT_THAT(loaded.level.load(1, 1), IsEmpty());
    ASSERT_EQ(loaded.map().segments.size(), 4u);
    const auto& seg = loaded.at<geometry::Segment>(loaded.map().segments, 2);
    EXPECT_EQ(seg.side, loaded.map().sides[2]);
    EXPECT_EQ(seg.front_sector, loaded.map().sectors[0]);
    // The flag alone gives no back sector; a back side has to exist too.
    EXPECT_EQ(seg.back_sector, std::nullopt);
    const auto& line = loaded.at<geometry::Line>(loaded.map().lines, 1);
    EXPECT_EQ(line.back_side, std::nullopt);
    EXPECT_EQ(line.back_sector, std::nullopt);
}

// A line with a back side at index 0xFFFF - 1 and none at 0xFFFF, in a level of 65,537 sides.
TEST(ManySides, NumberFFFFIsNoBackSideAndTheSideBelowItIsListed) {
    BuiltLevel level = hand_level();
    level.side_defs.resize(65537, level.side_defs[1]);
    // 65534 is 0xFFFE, the highest number that still names a side.
    level.line_defs[2].back_side = 65534;
    Loaded loaded(level.lumps("E1M1"));
    EXPECT_THAT(loaded.level.load(1, 1), IsEmpty());
    const auto& one_sided = loaded.at<geometry::Line>(loaded.map().lines, 1);
    EXPECT_EQ(one_sided.back_side, std::nullopt);
    EXPECT_EQ(one_sided.back_sector, std::nullopt);
    const auto& far = loaded.at<geometry::Line>(loaded.map().lines, 2);
    EXPECT_EQ(far.back_side, std::optional(loaded.map().sides[65534]));
    // The added sides are copies of side 1, which faces sector 1.
    EXPECT_EQ(far.back_sector, std::optional(loaded.map().sectors[1]));
}

TEST_F(HandLevel, SubSectorsAndTheNodeNameTheEntitiesOfTheirRecords) {
    const auto& ss0 = loaded.at<geometry::SubSector>(map().sub_sectors, 0);
    // The record holds no sector number. It follows from the first segment: segment 0 runs along
    // side 0, which faces sector 0.
    EXPECT_EQ(ss0.sector, map().sectors[0]);
    EXPECT_EQ(ss0.segment_count, 1);
    EXPECT_EQ(ss0.first_segment, 0);
    const auto& ss1 = loaded.at<geometry::SubSector>(map().sub_sectors, 1);
    EXPECT_EQ(ss1.sector, map().sectors[1]);  // segment 1 runs along side 1
    EXPECT_EQ(ss1.segment_count, 3);

    ASSERT_EQ(map().nodes.size(), 1u);
    ASSERT_TRUE(map().nodes[0].is_node());
    // With a single node the last entry of the list is both the only node and the root.
    EXPECT_EQ(map().root_bsp_node(), map().nodes[0]);
    const auto* node = loaded.world().get<geometry::BranchNode>(map().nodes[0].entity);
    ASSERT_NE(node, nullptr);
    // Child numbers 0x8000 and 0x8001 become the entities of sub-sectors 0 and 1 once the top bit
    // is taken off. Right and left must not be swapped.
    EXPECT_EQ(node->right, BspChild::sub_sector(map().sub_sectors[0]));
    EXPECT_EQ(node->left, BspChild::sub_sector(map().sub_sectors[1]));
    EXPECT_EQ(node->x, 64 * FRACUNIT);
    EXPECT_EQ(node->dy, 128 * FRACUNIT);
    // The box has passed through the lump and come back the same, with the order of its four
    // values kept and the negative one intact.
    EXPECT_EQ(node->right_box, (std::array<geometry::Fixed, 4>{-FRACUNIT, 0, 0, 64 * FRACUNIT}));
    EXPECT_EQ(node->left_box,
              (std::array<geometry::Fixed, 4>{128 * FRACUNIT, 0, 64 * FRACUNIT, 128 * FRACUNIT}));
}

TEST_F(HandLevel, KeepsTheThingsTheRejectTableWithTheSectorCountAndTheBlockMap) {
    // A second call to hand_level builds equal records, so the list is compared with the input and
    // not with itself.
    EXPECT_EQ(map().things, hand_level().things);
    EXPECT_EQ(map().reject_table.data, hand_level().reject);
    EXPECT_EQ(map().reject_table.sector_count, 2u);  // whatever the lump's size
    const BlockMap& blocks = map().block_map;
    EXPECT_EQ(blocks.origin_x, -8 * FRACUNIT);
    EXPECT_EQ(blocks.origin_y, -16 * FRACUNIT);
    EXPECT_EQ(blocks.columns, 2);
    EXPECT_EQ(blocks.rows, 1);
    // The lists of both blocks follow each other in one vector: 0, 1 from the first and 0, 0, 2
    // from the second.
    EXPECT_EQ(blocks.lines, (std::vector<std::int16_t>{0, 1, 0, 0, 2}));
}

TEST_F(HandLevel, SpawnsThePlayerAtTheStartAtRestWithFullEyeHeight) {
    const auto players = loaded.players();
    ASSERT_EQ(players.size(), 1u);
    const Entity p = players[0];
    const auto* pos = loaded.world().get<Position>(p);
    ASSERT_NE(pos, nullptr);
    EXPECT_EQ(pos->x, 1056 * FRACUNIT);
    EXPECT_EQ(pos->y, -3616 * FRACUNIT);
    // The height is 41 units flat. The floor of sector 0 at -8 has no part in it, and the
    // sub-sector checked below is still the placeholder, so the load itself does not locate the
    // player in the map.
    EXPECT_EQ(pos->z, 41 * FRACUNIT);
    // A full turn is 2^32, so 90 degrees is a quarter of it, 0x40000000.
    EXPECT_EQ(loaded.world().get<PlayerAngle>(p)->angle, 0x40000000u);
    const auto* momentum = loaded.world().get<Momentum>(p);
    // The bitwise or is zero just when all three parts are zero.
    EXPECT_EQ(momentum->x | momentum->y | momentum->z, 0);
    EXPECT_EQ(loaded.world().get<PlayerSubSector>(p)->sub_sector, Entity::placeholder());
    EXPECT_EQ(loaded.world().get<PlayerView>(p)->eye_height, 41 * FRACUNIT);
    EXPECT_EQ(loaded.world().get<PlayerView>(p)->eye_height_delta, 0);
}

// --- broken levels

struct BrokenCase {
    std::string name;
    // Applied to a fresh hand level before it is turned into lumps, so each case starts from a
    // level that loads.
    std::function<void(BuiltLevel&)> change;
    std::string error;  // among the texts reported
    // Entities listed after the load, for the loader that failed (earlier records stay).
    std::function<std::size_t(const LevelMap&)> listed;
    // The number of records before the faulty one, or 0 where the loader checks the whole lump
    // before it spawns anything.
    std::size_t expected_listed;
};

void PrintTo(const BrokenCase& c, std::ostream* os) {
    *os << c.name;
}

class BrokenLevel : public testing::TestWithParam<BrokenCase> {};

// One failed loader does not stop the others, and those then work on shortened lists and can
// report errors of their own. The expected text therefore has to be among the errors and need not
// be the sole one.
TEST_P(BrokenLevel, EndsWithTheErrorTextAndKeepsTheRecordsBeforeIt) {
    BuiltLevel level = hand_level();
    GetParam().change(level);
    Loaded loaded(level.lumps("E1M1"));
    const std::vector<std::string> errors = loaded.level.load(1, 1);
    EXPECT_THAT(errors, Contains(GetParam().error));
    EXPECT_EQ(GetParam().listed(loaded.map()), GetParam().expected_listed);
    EXPECT_EQ(loaded.done_events(), 1);  // the level frame still announces the load
}

// This and the six functions after it give the length of one list, in a form that a BrokenCase can
// store in its listed field.
std::size_t sides(const LevelMap& m) {
    return m.sides.size();
}
std::size_t lines(const LevelMap& m) {
    return m.lines.size();
}
std::size_t segments(const LevelMap& m) {
    return m.segments.size();
}
std::size_t sub_sectors(const LevelMap& m) {
    return m.sub_sectors.size();
}
std::size_t nodes(const LevelMap& m) {
    return m.nodes.size();
}
std::size_t vertexes(const LevelMap& m) {
    return m.vertexes.size();
}
std::size_t sectors(const LevelMap& m) {
    return m.sectors.size();
}

// Children of node records: (right, left).
std::vector<WadNode> node_records(std::vector<std::pair<std::uint16_t, std::uint16_t>> children) {
    // Builds records that differ just in their position and children. The last one is the root of
    // the tree.
    std::vector<WadNode> records;
    for (std::size_t i = 0; i < children.size(); ++i) {
        WadNode n{};
        // The record's index is stored as x, so a test can tell after the load which record a node
        // came from. Indexes up to 32767 fit the 16-bit field.
        n.x = static_cast<std::int16_t>(i);
        // The start and dx stay 0, so this gives the partition line a length: it points straight
        // up.
        n.dy = 1;
        n.right_child = children[i].first;
        n.left_child = children[i].second;
        records.push_back(n);
    }
    return records;
}

// Each case gives its name, the change, the expected text, the list to measure and the length
// expected there. For example, side 1 facing missing sector 2 leaves side 0 in the list, so the
// length is 1.
INSTANTIATE_TEST_SUITE_P(
    Lookups, BrokenLevel,
    testing::Values(
        BrokenCase{"SideOfAMissingSector", [](BuiltLevel& l) { l.side_defs[1].sector = 2; },
                   "load_side_defs: side 1 faces sector 2, which does not exist", sides, 1},
        // Every name of the lump is checked before a side is spawned, also those of the sides
        // after one that faces a missing sector.
        BrokenCase{"BadNameAfterASideOfAMissingSector",
                   [](BuiltLevel& l) {
                       // Side 1 would fail first if names were checked while spawning. The
                       // expected length of 0 instead of 1 shows that the name of side 2 was found
                       // before side 0 was spawned.
                       l.side_defs[1].sector = 2;
                       // The byte 0xFF cannot occur in UTF-8. It follows two good letters, hence
                       // index 2.
                       l.side_defs[2].middle_texture = "AB\xFF";
                   },
                   "invalid UTF-8 byte 0xFF at index 2", sides, 0},
        BrokenCase{"BadSideNameBeforeASideOfAMissingSector",
                   [](BuiltLevel& l) {
                       // 0xC3 opens a two-byte sequence, and the byte after it in the name field
                       // does not continue it: an invalid sequence. The sector name in the next
                       // case is different: six letters and two bytes fill all eight places, and
                       // 0xE2 needs a third byte, so the sequence is incomplete.
                       l.side_defs[0].lower_texture = "\xC3";
                       l.side_defs[1].sector = 2;
                   },
                   "invalid UTF-8 sequence of 2 bytes at index 0", sides, 0},
        BrokenCase{"BadSectorName",
                   [](BuiltLevel& l) { l.sectors[1].ceiling_texture = "FLATXX\xE2\x82"; },
                   "incomplete UTF-8 sequence at index 6", sectors, 0},
        BrokenCase{"LineFromTheVertexPastTheEnd",
                   [](BuiltLevel& l) { l.line_defs[1].start_vertex = 5; },
                   "find_vertex: could not find vertex with id 5", lines, 1},
        BrokenCase{"LineToAMissingVertex", [](BuiltLevel& l) { l.line_defs[2].end_vertex = 900; },
                   "find_vertex: could not find vertex with id 900", lines, 2},
        BrokenCase{"LineWithoutAFrontSide",
                   [](BuiltLevel& l) { l.line_defs[0].front_side = NO_SIDE; },
                   "find_side: could not find side with id 65535", lines, 0},
        // Side number 0xFFFF names no side even where a side of that index exists.
        BrokenCase{"LineWithoutAFrontSideAmongMoreThan65535Sides",
                   [](BuiltLevel& l) {
                       // Sides 0 to 65536 exist, so the lookup fails because of the reserved
                       // number and not because the list is too short.
                       l.side_defs.resize(65537, l.side_defs[0]);
                       l.line_defs[2].front_side = NO_SIDE;
                   },
                   "find_side: could not find side with id 65535", lines, 2},
        BrokenCase{"LineWithAMissingBackSide", [](BuiltLevel& l) { l.line_defs[2].back_side = 3; },
                   "find_side: could not find side with id 3", lines, 2},
        BrokenCase{"EmptyVertexes", [](BuiltLevel& l) { l.vertexes.clear(); },
                   "find_vertex: could not find vertex with id 0", vertexes, 0},
        BrokenCase{"SegmentOnAMissingLine", [](BuiltLevel& l) { l.segments[3].line_def = 3; },
                   "find_line: could not find line with id 3", segments, 3},
        BrokenCase{"SegmentAlongTheMissingBackOfAOneSidedLine",
                   [](BuiltLevel& l) { l.segments[2].direction = true; },
                   "load_segments: segment 2 runs along the back side of line 1, which has none",
                   segments, 2},
        BrokenCase{"SegmentAlongTheMissingBackOfALineFlaggedTwoSided",
                   [](BuiltLevel& l) {
                       // The flag must not hide the missing back side: the text is the same as for
                       // the plain one-sided line above.
                       l.line_defs[1].flags |= TWO_SIDED;
                       l.segments[2].direction = true;
                   },
                   "load_segments: segment 2 runs along the back side of line 1, which has none",
                   segments, 2},
        BrokenCase{"SegmentToAMissingVertex", [](BuiltLevel& l) { l.segments[1].end_vertex = 5; },
                   "find_vertex: could not find vertex with id 5", segments, 1},
        // A segment with several faults reports the first in the order it is read: its line, the
        // back side it runs along, its start vertex, its end vertex.
        BrokenCase{"SegmentOnAMissingLineFromAMissingVertex",
                   [](BuiltLevel& l) {
                       // All three numbers are out of range (lines end at 2, vertexes at 4), so
                       // the text shows which of them was looked up first.
                       l.segments[1].line_def = 3;
                       l.segments[1].start_vertex = 5;
                       l.segments[1].end_vertex = 6;
                   },
                   "find_line: could not find line with id 3", segments, 1},
        BrokenCase{"SegmentAlongAMissingBackToAMissingVertex",
                   [](BuiltLevel& l) {
                       l.segments[2].direction = true;
                       l.segments[2].start_vertex = 5;
                       l.segments[2].end_vertex = 6;
                   },
                   "load_segments: segment 2 runs along the back side of line 1, which has none",
                   segments, 2},
        BrokenCase{"SegmentBetweenTwoMissingVertexes",
                   [](BuiltLevel& l) {
                       // The start has the larger number, so the 6 in the message proves that the
                       // start is looked up first and not simply the lower number.
                       l.segments[1].start_vertex = 6;
                       l.segments[1].end_vertex = 5;
                   },
                   "find_vertex: could not find vertex with id 6", segments, 1},
        BrokenCase{"SubSectorStartingPastTheLastSegment",
                   [](BuiltLevel& l) { l.sub_sectors[1].first_segment = 4; },
                   "find_segment: could not find segment with id 4", sub_sectors, 1},
        BrokenCase{"NoNodes", [](BuiltLevel& l) { l.nodes.clear(); },
                   "load_nodes: incorrect node_num!", nodes, 0},
        // Record 32,768 would be named 0x8000, a sub-sector's number: no tree has a root there.
        BrokenCase{"MoreNodesThanChildNumbersCanName",
                   [](BuiltLevel& l) {
                       // These records are harmless by themselves, since each has two existing
                       // sub-sectors as children; their number alone is the fault.
                       // AChainOfTheMostRecordsLoads has one record fewer and loads, which fixes
                       // the limit at 32,768.
                       l.nodes = node_records(std::vector<std::pair<std::uint16_t, std::uint16_t>>(
                           32769, {0x8000, 0x8001}));
                   },
                   "load_nodes: incorrect node_num!", nodes, 0},
        BrokenCase{"ChildNamingAMissingSubSector",
                   [](BuiltLevel& l) {
                       // Record 1 is the root. Its right child, node 0, is built and listed first;
                       // then its left child 0x8005 (32773) names sub-sector 5 of a level with
                       // two. That leaves one node.
                       l.nodes = node_records({{0x8000, 0x8001}, {0, 0x8005}});
                   },
                   "load_nodes: child 32773 of node 1 names sub-sector 5, which does not exist",
                   nodes, 1},
        BrokenCase{"ChildNamingAMissingNode",
                   [](BuiltLevel& l) {
                       // 7 has no top bit and so names a node, but record 0 is the only one. The
                       // root is listed after its children, so nothing is listed.
                       l.nodes = node_records({{0x8000, 7}});
                   },
                   "load_nodes: child 7 of node 0 names node 7, which does not exist", nodes, 0},
        // Record 1 is the root; its left child 0 leads back to it.
        BrokenCase{"Cycle",
                   [](BuiltLevel& l) {
                       // The walk goes from node 1 by its left child to node 0, whose right child
                       // is node 1 again. Neither node is finished at that point, hence 0 listed.
                       l.nodes = node_records({{1, 0x8000}, {0x8001, 0}});
                   },
                   "load_nodes: child 1 of node 0 reaches node 1 a second time", nodes, 0},
        BrokenCase{"NodeItsOwnChild",
                   [](BuiltLevel& l) {
                       // The shortest cycle: the root is its own left child, met again while it is
                       // still being built.
                       l.nodes = node_records({{0x8000, 0}});
                   },
                   "load_nodes: child 0 of node 0 reaches node 0 a second time", nodes, 0},
        // Both children of the root are record 0: built once, then refused.
        BrokenCase{"SharedSubtree",
                   [](BuiltLevel& l) {
                       // No cycle here, yet still refused: a node may have one parent. Node 0
                       // stays listed from the right-hand visit, which is why the length is 1.
                       l.nodes = node_records({{0x8000, 0x8001}, {0, 0}});
                   },
                   "load_nodes: child 0 of node 1 reaches node 0 a second time", nodes, 1}));

struct LumpCase {
    std::string name;
    // The position in the level's lumps, counted from the marker at 0: 1 is the things, 4 the
    // vertexes, 7 the nodes and 10 the block map.
    std::size_t lump;  // after the marker
    testing_support::Bytes bytes;
    std::string error;
};

void PrintTo(const LumpCase& c, std::ostream* os) {
    *os << c.name;
}

class MalformedLump : public testing::TestWithParam<LumpCase> {};

// The level is sound apart from one lump with replaced bytes. The load still ends with its done
// event.
TEST_P(MalformedLump, EndsWithTheConversionErrorAndSpawnsNothingOfIt) {
    std::vector<TestLump> lumps = hand_level().lumps("E1M1");
    lumps.at(GetParam().lump).data = GetParam().bytes;
    Loaded loaded(lumps);
    EXPECT_THAT(loaded.level.load(1, 1), Contains(GetParam().error));
    EXPECT_EQ(loaded.done_events(), 1);
}

// The sizes just miss a whole record: 6 bytes where a vertex takes 4, 11 where a thing takes 10,
// 27 where a node takes 28, and 3 where the block map header takes 8.
INSTANTIATE_TEST_SUITE_P(
    Conversions, MalformedLump,
    testing::Values(
        LumpCase{"Vertexes",
                 4,
                 {1, 2, 3, 4, 5, 6},
                 "Error while converting WadVertexes: byte array must be divisible by 4!"},
        LumpCase{"Things", 1, testing_support::Bytes(11, 0),
                 "Error while converting WadThings: byte array must be divisible by 10!"},
        LumpCase{"Nodes", 7, testing_support::Bytes(27, 0),
                 "Error while converting WadNodes: byte array must be divisible by 28!"},
        LumpCase{"BlockMapHeader",
                 10,
                 {1, 2, 3},
                 "Error while converting BlockMapHeader: header must be at least 8 bytes wide"},
        LumpCase{
            "BlockOffsets", 10, {0, 0, 0, 0, 2, 0, 1, 0, 8, 0, 9, 0}, "Block offsets too short"}));

// With four lumps the indexes 0 to 3 exist. The vertexes at 4 and the block map at 10 are both
// reported, so each loader looks up its own lump and fails on its own.
TEST(LevelLumps, AMarkerAmongTheLastTenLumpsGivesTheIndexLookupError) {
    std::vector<TestLump> lumps = hand_level().lumps("E1M1");
    lumps.resize(4);  // the marker, THINGS, LINEDEFS, SIDEDEFS
    Loaded loaded(lumps);
    const auto errors = loaded.level.load(1, 1);
    EXPECT_THAT(errors, Contains("Could not find lump with index 4!"));
    EXPECT_THAT(errors, Contains("Could not find lump with index 10!"));
}

// A directory entry that claims more bytes than its file holds: the block map fails as the short
// read it is, and its buffer is never made to the claimed size.
TEST(LevelLumps, ABlockMapClaimingMoreThanItsFileIsAShortRead) {
    const BuiltLevel level = hand_level();
    testing_support::Bytes bytes =
        testing_support::write_wad(testing_support::WadKind::Iwad, level.lumps("E1M1"));
    // The block map's entry, the eleventh of the directory, claims nearly 2 GiB.
    const auto u32_at = [&bytes](std::size_t at) {
        // Reads four bytes with the lowest first, as WAD files store numbers. Each byte is widened
        // before the shift, so the top one does not run into a sign bit.
        return std::uint32_t{bytes[at]} | std::uint32_t{bytes[at + 1]} << 8 |
               std::uint32_t{bytes[at + 2]} << 16 | std::uint32_t{bytes[at + 3]} << 24;
    };
    // The file header holds the position of the directory at byte 8. Entries are 16 bytes long,
    // and the ten before this one are the marker and nine lumps.
    const std::size_t entry = u32_at(8) + 10 * 16;
    // An entry begins with the position of its data, so this is the number of bytes from there to
    // the end of the file, the most that a read can return.
    const std::size_t held = bytes.size() - u32_at(entry);
    // The size follows the position in the entry, hence the + 4. It is overwritten lowest byte
    // first: F0, FF, FF, 7F.
    for (int k = 0; k < 4; ++k)
        bytes[entry + 4 + k] = static_cast<std::uint8_t>(0x7FFFFFF0 >> (8 * k));
    // Declared before the app, so it is destroyed after it: the app holds the file open, and the
    // folder can be removed once it is closed.
    testing_support::ScratchFolder scratch;
    const std::filesystem::path path = scratch.path / "claim.wad";
    testing_support::write_file(path, bytes);
    LevelApp app(path);
    app.app.add_plugins(zarn::level::load_level::LoadLevelPlugin{});
    // The message names both sizes, the bytes really read and the size claimed.
    EXPECT_THAT(
        app.load(1, 1),
        Contains(fmt::format("W_ReadLump: only read {} of {} on lump BLOCKMAP", held, 0x7FFFFFF0)));
}

// --- nodes

TEST(NodeOrder, EachNodeIsListedAfterBothSubtreesAndUnreachedRecordsAreNotSpawned) {
    // Starts from the hand level for its two sub-sectors, which the leaf numbers 0x8000 and 0x8001
    // name.
    BuiltLevel level = hand_level();
    // Record 0 is reached by nothing; the root, record 3, has right child 2 and left child 1.
    level.nodes = node_records({{0x8000, 0x8001}, {0x8000, 0x8001}, {0x8001, 0x8000}, {2, 1}});
    Loaded loaded(level.lumps("E1M1"));
    ASSERT_THAT(loaded.level.load(1, 1), IsEmpty());
    const LevelMap& map = loaded.map();
    ASSERT_EQ(map.nodes.size(), 3u);
    // x was set to the record's index by node_records, so this list shows which records were
    // spawned and in which order.
    std::vector<geometry::Fixed> record_x;
    for (const BspChild& child : map.nodes) {
        ASSERT_TRUE(child.is_node());
        record_x.push_back(loaded.world().get<geometry::BranchNode>(child.entity)->x / FRACUNIT);
    }
    // The right subtree (record 2) comes first, then the left (record 1), then the root (record
    // 3). Record 0 is missing.
    EXPECT_EQ(record_x, (std::vector<geometry::Fixed>{2, 1, 3}));
    EXPECT_EQ(map.root_bsp_node(), map.nodes[2]);
    const auto* root = loaded.world().get<geometry::BranchNode>(map.nodes[2].entity);
    EXPECT_EQ(root->right, map.nodes[0]);
    EXPECT_EQ(root->left, map.nodes[1]);
    // Counts the nodes in the world and not in the list, so an entity spawned for record 0 and
    // left unlisted would be found too.
    EXPECT_EQ(loaded.world().try_store<geometry::BranchNode>()->entities.size(), 3u);
}

// The walk is as deep as the tree: a chain of the most records must not exhaust the stack.
TEST(NodeOrder, AChainOfTheMostRecordsLoads) {
    BuiltLevel level = hand_level();
    std::vector<std::pair<std::uint16_t, std::uint16_t>> chain{{0x8000, 0x8001}};
    // Each record has the one before it as right child and sub-sector 0 as left. Record 32767 is
    // the root, and the walk goes down 32,768 levels to record 0.
    for (std::uint16_t i = 1; i < 32768; ++i)
        chain.emplace_back(static_cast<std::uint16_t>(i - 1), 0x8000);
    level.nodes = node_records(chain);
    Loaded loaded(level.lumps("E1M1"));
    ASSERT_THAT(loaded.level.load(1, 1), IsEmpty());
    ASSERT_EQ(loaded.map().nodes.size(), 32768u);
    // Record 0 is the deepest and so the first to be finished and listed.
    EXPECT_EQ(loaded.world().get<geometry::BranchNode>(loaded.map().nodes.front().entity)->x, 0);
    const auto* root = loaded.world().get<geometry::BranchNode>(loaded.map().nodes.back().entity);
    // The root is last, at index 32767, and its child stands right before it.
    EXPECT_EQ(root->right, loaded.map().nodes[32766]);
}

// --- things and the player

TEST(ThingAngle, IsTruncatedToAMultipleOf45Degrees) {
    // Whole steps of 45 degrees count, each worth 0x20000000. 359 holds 7 steps and gives
    // 0xE0000000; 360 holds 8, which wraps around to 0; -90 is -2 steps and wraps to 0xC0000000.
    const std::pair<std::int16_t, geometry::Angle> cases[] = {
        {0, 0},
        {45, 0x20000000u},
        {90, 0x40000000u},
        {135, 0x60000000u},
        {180, 0x80000000u},
        {270, 0xC0000000u},
        {315, 0xE0000000u},
        {30, 0},
        {44, 0},
        {359, 0xE0000000u},
        {360, 0},
        {-90, 0xC0000000u},
    };
    for (const auto& [degrees, angle] : cases)
        EXPECT_EQ(zarn::level::load_level::things::thing_angle(degrees), angle) << degrees;
}

struct StartCase {
    std::string name;
    // The fields are x, y, angle, type and flags, in the order of the lump.
    std::vector<testing_support::WadThing> things;
    std::optional<std::pair<int, int>> start;  // none: no player
};

void PrintTo(const StartCase& c, std::ostream* os) {
    *os << c.name;
}

class PlayerStart : public testing::TestWithParam<StartCase> {};

// The level has to load without an error in each case, also when no thing places a player.
TEST_P(PlayerStart, OnlyTheFirstStartOfPlayerOnePlacesThePlayer) {
    BuiltLevel level = hand_level();
    level.things = GetParam().things;
    Loaded loaded(level.lumps("E1M1"));
    ASSERT_THAT(loaded.level.load(1, 1), IsEmpty());
    EXPECT_EQ(loaded.done_events(), 1);
    const auto players = loaded.players();
    // Ends the test here for cases without a start, because the checks below read the position of
    // a player.
    if (!GetParam().start) {
        EXPECT_THAT(players, IsEmpty());
        return;
    }
    ASSERT_EQ(players.size(), 1u);
    const auto* pos = loaded.world().get<Position>(players[0]);
    EXPECT_EQ(pos->x, GetParam().start->first * FRACUNIT);
    EXPECT_EQ(pos->y, GetParam().start->second * FRACUNIT);
}

// In TwoStarts the type 2 thing at (5, 6) is passed over, the type 1 thing at (7, 8) is taken, and
// the second type 1 thing at (9, 10) adds no further player.
INSTANTIATE_TEST_SUITE_P(
    Things, PlayerStart,
    testing::Values(StartCase{"TwoStarts",
                              {{5, 6, 0, 2, 0}, {7, 8, 0, 1, 0}, {9, 10, 0, 1, 0}},
                              std::pair{7, 8}},
                    StartCase{"OtherPlayersOnly", {{5, 6, 0, 2, 0}, {7, 8, 0, 4, 0}}, {}},
                    StartCase{"NoThings", {}, {}}));

TEST(PlayerStartLump, AnUnreadableThingsLumpStillDespawnsThePlayer) {
    std::vector<TestLump> lumps = hand_level().lumps("E1M1");
    std::vector<TestLump> broken = hand_level().lumps("E1M2");
    // Lump 1 holds the things. Two records of 10 bytes and this extra one make 21 bytes, which
    // cannot be split into records.
    broken[1].data.push_back(0);
    // Both levels go into one file, so the broken one is loaded over the good one in the same app.
    lumps.insert(lumps.end(), broken.begin(), broken.end());
    Loaded loaded(lumps);
    ASSERT_THAT(loaded.level.load(1, 1), IsEmpty());
    // Makes sure that there is a player to despawn; otherwise the last check on the players would
    // prove nothing.
    ASSERT_EQ(loaded.players().size(), 1u);
    EXPECT_THAT(loaded.level.load(1, 2),
                Contains("Error while converting WadThings: byte array must be divisible by 10!"));
    EXPECT_THAT(loaded.players(), IsEmpty());
    EXPECT_EQ(loaded.map().things, hand_level().things);  // kept from the level before
}

TEST(PlayerStartLump, ALoadSpawnsAFreshPlayerAtTheStartWhateverTheOldOneDid) {
    Loaded loaded(hand_level().lumps("E1M1"));
    ASSERT_THAT(loaded.level.load(1, 1), IsEmpty());
    // Kept to show that the old entity itself is gone, and not just moved back to the start.
    const Entity old = loaded.players().at(0);
    *loaded.world().get_mut<Position>(old) = Position{5, 6, 7};
    *loaded.world().get_mut<Momentum>(old) = Momentum{8, 9, 10};
    // Position, momentum and eye height now all differ from a fresh start, so a value carried over
    // would show in the checks below.
    loaded.world().get_mut<PlayerView>(old)->eye_height = 21 * FRACUNIT;
    ASSERT_THAT(loaded.level.load(1, 1), IsEmpty());
    EXPECT_FALSE(loaded.world().alive(old));
    ASSERT_EQ(loaded.players().size(), 1u);
    const Entity fresh = loaded.players()[0];
    EXPECT_EQ(loaded.world().get<Position>(fresh)->x, 1056 * FRACUNIT);
    EXPECT_EQ(loaded.world().get<Position>(fresh)->z, 41 * FRACUNIT);
    EXPECT_EQ(loaded.world().get<Momentum>(fresh)->x, 0);
    EXPECT_EQ(loaded.world().get<PlayerView>(fresh)->eye_height, 41 * FRACUNIT);
}

// --- whole levels

class SampleLevels : public testing::Test {
  protected:
    static const std::vector<TestLump>& lumps() {
        // Made once and shared by the tests of this class, which just read it.
        static const std::vector<TestLump> all = testing_support::sample_wad_lumps();
        return all;
    }
    static std::size_t marker(const std::string& name) {
        const auto& all = lumps();
        // Gives all.size() for a name that is not in the list.
        return static_cast<std::size_t>(
            std::find_if(all.begin(), all.end(),
                         [&](const TestLump& l) { return l.name == name; }) -
            all.begin());
    }

    // The level's records, converted from its lumps.
    static BuiltLevel records(const std::string& name) {
        // Reads the records straight from the lumps, without the loaders, so the two results can
        // be checked against each other.
        auto read = testing_support::read_level(lumps(), marker(name));
        if (!read) ADD_FAILURE() << read.error();
        // After a failed read the test goes on with an empty level, and the reported failure
        // stands.
        return read.value_or(BuiltLevel{});
    }

    // Everything the loaded level consists of: its listed entities and its player.
    static std::vector<Entity> level_entities(Loaded& loaded) {
        const LevelMap& map = loaded.map();
        std::vector<Entity> all;
        for (const auto* list :
             {&map.vertexes, &map.lines, &map.sides, &map.sectors, &map.segments, &map.sub_sectors})
            all.insert(all.end(), list->begin(), list->end());
        // The entity is taken out of each node entry. A loaded map lists nothing but nodes here,
        // so no sub-sector is counted twice.
        for (const BspChild& node : map.nodes) all.push_back(node.entity);
        for (const Entity p : loaded.players()) all.push_back(p);
        return all;
    }
};

TEST_F(SampleLevels, EveryLevelLoadsWithItsCountsMatchingItsLumps) {
    // One app for all the levels: each load has to clear what the one before it left.
    Loaded loaded(lumps());
    for (const testing_support::SampleLevel& sample : testing_support::sample_levels()) {
        SCOPED_TRACE(sample.marker);
        // The marker is read as E, digit, M, digit, so E1M6 gives 1 and 6. This holds for numbers
        // of one digit.
        const auto episode = static_cast<std::uint32_t>(sample.marker[1] - '0');
        const auto map_number = static_cast<std::uint32_t>(sample.marker[3] - '0');
        ASSERT_THAT(loaded.level.load(episode, map_number), IsEmpty());
        const BuiltLevel level = records(sample.marker);
        const LevelMap& map = loaded.map();
        EXPECT_EQ(map.vertexes.size(), level.vertexes.size());
        EXPECT_EQ(map.lines.size(), level.line_defs.size());
        EXPECT_EQ(map.sides.size(), level.side_defs.size());
        EXPECT_EQ(map.sectors.size(), level.sectors.size());
        EXPECT_EQ(map.segments.size(), level.segments.size());
        EXPECT_EQ(map.sub_sectors.size(), level.sub_sectors.size());
        EXPECT_EQ(map.nodes.size(), level.nodes.size());  // the builder's nodes are all reached
        EXPECT_EQ(map.things, level.things);
        EXPECT_EQ(map.reject_table.sector_count, level.sectors.size());
        // The block map is the tenth lump after the marker. It is converted again here and
        // compared as a whole.
        EXPECT_EQ(map.block_map, *BlockMap::try_from(lumps()[marker(sample.marker) + 10].data));
        // Each level is loaded over the one before (E1M6 over the larger E2M2): every field of
        // every side and sector is its own record's, none left from the level before.
        for (std::size_t i = 0; i < map.sides.size(); ++i) {
            const auto* side = loaded.world().get<geometry::Side>(map.sides[i]);
            ASSERT_NE(side, nullptr) << i;
            const auto& record = level.side_defs[i];
            // Compares the three names at once, in the same order on both sides. A mismatch ends
            // the test, which keeps a level with thousands of records from flooding the output.
            ASSERT_EQ(std::tie(side->upper_texture, side->lower_texture, side->middle_texture),
                      std::tie(record.upper_texture, record.lower_texture, record.middle_texture))
                << "side " << i;
            ASSERT_EQ(side->sector, map.sectors[record.sector]) << "side " << i;
            ASSERT_EQ(side->x_offset, record.x_offset * FRACUNIT) << "side " << i;
            ASSERT_EQ(side->y_offset, record.y_offset * FRACUNIT) << "side " << i;
        }
        for (std::size_t i = 0; i < map.sectors.size(); ++i) {
            const auto* sector = loaded.world().get<geometry::Sector>(map.sectors[i]);
            ASSERT_NE(sector, nullptr) << i;
            const auto& record = level.sectors[i];
            ASSERT_EQ(std::tie(sector->floor_texture, sector->ceiling_texture),
                      std::tie(record.floor_texture, record.ceiling_texture))
                << "sector " << i;
            ASSERT_EQ(sector->floor_height, record.floor_height * FRACUNIT) << "sector " << i;
            ASSERT_EQ(sector->ceiling_height, record.ceiling_height * FRACUNIT) << "sector " << i;
            ASSERT_EQ(std::tie(sector->light_level, sector->special, sector->tag),
                      std::tie(record.light_level, record.special, record.tag))
                << "sector " << i;
        }
        // Lines, segments and sub-sectors resolve every number of their records in this level's
        // lists, as the records name them, whatever the level before held.
        const auto sector_of = [&](std::uint16_t side) {
            return map.sectors[level.side_defs[side].sector];
        };
        for (std::size_t i = 0; i < map.lines.size(); ++i) {
            const auto* line = loaded.world().get<geometry::Line>(map.lines[i]);
            ASSERT_NE(line, nullptr) << i;
            const WadLineDef& record = level.line_defs[i];
            // The flags play no part for a line: its back side and back sector depend on this
            // number alone.
            const bool has_back = record.back_side != NO_SIDE;
            ASSERT_EQ(std::tie(line->start_vertex, line->end_vertex, line->front_side),
                      std::tie(map.vertexes[record.start_vertex], map.vertexes[record.end_vertex],
                               map.sides[record.front_side]))
                << "line " << i;
            ASSERT_EQ(line->front_sector, sector_of(record.front_side)) << "line " << i;
            ASSERT_EQ(line->back_side,
                      has_back ? std::optional(map.sides[record.back_side]) : std::nullopt)
                << "line " << i;
            ASSERT_EQ(line->back_sector,
                      has_back ? std::optional(sector_of(record.back_side)) : std::nullopt)
                << "line " << i;
            const auto& v1 = level.vertexes[record.start_vertex];
            const auto& v2 = level.vertexes[record.end_vertex];
            // The ends are scaled to fixed point first, because the loader's box is in fixed point
            // too.
            ASSERT_EQ(line->bounding_box,
                      geometry::line_bounding_box(
                          {v1.x * FRACUNIT, v1.y * FRACUNIT, v2.x * FRACUNIT, v2.y * FRACUNIT}))
                << "line " << i;
        }
        for (std::size_t i = 0; i < map.segments.size(); ++i) {
            const auto* segment = loaded.world().get<geometry::Segment>(map.segments[i]);
            ASSERT_NE(segment, nullptr) << i;
            const WadSegment& record = level.segments[i];
            const WadLineDef& line = level.line_defs[record.line_def];
            // A segment along the back swaps the roles: the line's back side becomes its own side,
            // and the front side the one opposite.
            const std::uint16_t side = record.direction ? line.back_side : line.front_side;
            const std::uint16_t other = record.direction ? line.front_side : line.back_side;
            // Both conditions are needed, because a line can carry the flag and have no back side.
            // other is used just when this is true, so NO_SIDE is not used as an index.
            const bool two_sided = (line.flags & TWO_SIDED) != 0 && line.back_side != NO_SIDE;
            // The expected values need std::tuple, which stores them: sector_of returns a
            // temporary, and std::tie takes references to existing variables.
            ASSERT_EQ(std::tie(segment->start_vertex, segment->end_vertex, segment->line,
                               segment->side, segment->front_sector),
                      std::tuple(map.vertexes[record.start_vertex], map.vertexes[record.end_vertex],
                                 map.lines[record.line_def], map.sides[side], sector_of(side)))
                << "segment " << i;
            ASSERT_EQ(segment->back_sector,
                      two_sided ? std::optional(sector_of(other)) : std::nullopt)
                << "segment " << i;
        }
        for (std::size_t i = 0; i < map.sub_sectors.size(); ++i) {
            const auto* sub_sector = loaded.world().get<geometry::SubSector>(map.sub_sectors[i]);
            ASSERT_NE(sub_sector, nullptr) << i;
            // The sector comes from the first segment alone, by the side that segment runs along.
            const WadSegment& first = level.segments[level.sub_sectors[i].first_segment];
            const WadLineDef& line = level.line_defs[first.line_def];
            ASSERT_EQ(sub_sector->sector,
                      sector_of(first.direction ? line.back_side : line.front_side))
                << "sub-sector " << i;
        }
        ASSERT_EQ(loaded.players().size(), 1u);
        // The first thing of type 1, the same choice that PlayerStart checks on small lists.
        const auto start = std::find_if(level.things.begin(), level.things.end(),
                                        [](const auto& t) { return t.type == 1; });
        ASSERT_NE(start, level.things.end());
        EXPECT_EQ(loaded.world().get<Position>(loaded.players()[0])->x, start->x * FRACUNIT);
    }
}

TEST_F(SampleLevels, ReloadsLeaveOnlyTheCurrentLevelAndOnePlayer) {
    Loaded loaded(lumps());
    std::vector<Entity> earlier;
    // Loads a level, another one, the first again, and then the same level twice in a row, so both
    // a change of level and a plain reload are covered.
    for (const auto& [episode, map_number] :
         {std::pair{1u, 1u}, std::pair{1u, 2u}, std::pair{1u, 1u}, std::pair{1u, 1u}}) {
        SCOPED_TRACE(fmt::format("E{}M{}", episode, map_number));
        ASSERT_THAT(loaded.level.load(episode, map_number), IsEmpty());
        const std::vector<Entity> current = level_entities(loaded);
        EXPECT_EQ(loaded.players().size(), 1u);
        // The world holds the level's entities and the player and nothing else, so one entity left
        // behind or spawned without being listed makes the two numbers differ.
        EXPECT_EQ(loaded.world().entity_count(), current.size());
        // Even when the same level is loaded again its entities are new; none of the old ones is
        // kept and reused.
        for (const Entity e : earlier) EXPECT_FALSE(loaded.world().alive(e));
        // Replaced and not extended: each round checks the entities of the round before.
        earlier = current;
    }
}

}  // namespace
