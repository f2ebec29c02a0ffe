/*
 * Builds small levels with build_level and compares the returned records, or the error text, with
 * what the description calls for. Short helper functions make rooms and openings, and
 * level_cases() turns them into a list of named descriptions. The parameterised tests run over
 * that list and check the tree, the sector found at sampled points, and the round trip through
 * lumps. The single tests after them pin exact lines, flags, sectors and messages on levels small
 * enough to count by hand. Each test builds its own level and asserts success before it reads the
 * records, so no state passes between tests.
 */
#include "testing/level_builder.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "testing/level_check.hpp"

namespace testing_support {
namespace {

using testing::IsEmpty;

// The strings and the light level are fixed because later tests compare against them, above all
// "ZBRICK" as the wall texture. The last braces leave the room without corner cuts, and wall_flags
// keeps its default of 0.
Room room(int x0, int y0, int x1, int y1, int floor = 0, int ceiling = 128) {
    return {x0, y0, x1, y1, floor, ceiling, "ZFLOOR", "ZCEIL", 160, "ZBRICK", {}};
}

// Leaves `from` and `to` unset, so the opening takes the whole stretch the two rooms share.
Opening open(int front, int back) {
    Opening o;
    o.front = front;
    o.back = back;
    return o;
}

// The range is in map coordinates, not an offset from the start of the edge. In the pinwheel,
// open(0, 4, 160, 224) lies on y = 128 between x = 160 and x = 224, within the shared stretch
// 128..256.
Opening open(int front, int back, int from, int to) {
    Opening o = open(front, back);
    o.from = from;
    o.to = to;
    return o;
}

// Both rooms must have equal heights, flats and light, or build_level refuses the level. room()
// already gives equal flats and light, so only the heights passed to it need care.
Opening merge(int front, int back) {
    Opening o = open(front, back);
    o.same_sector = true;
    return o;
}

// Works on its own copy of the room, so it can wrap a room() call in the middle of an initializer
// list.
Room cut(Room r, std::vector<CornerCut> cuts) {
    r.corner_cuts = std::move(cuts);
    return r;
}

// The name doubles as the suffix of the generated test names, so it must be unique in the list and
// made of letters, digits and underscores only.
struct LevelCase {
    std::string name;
    LevelDescription level;
};

// GoogleTest finds this overload through the argument's namespace and uses it to show the
// parameter. Without it a failure would print the raw bytes of the struct.
void PrintTo(const LevelCase& c, std::ostream* os) {
    *os << c.name;
}

// The openings have to fit what the cuts leave. In OpeningBetweenCuts the shared edge is x = 128:
// the cuts of room 0 take y 0..32 and 96..128, the cut of room 1 takes 64..128, so 32..64 is
// exactly the free stretch. PinwheelWithCutCorners is also looked up by name in a later test, so
// renaming it breaks that test.
std::vector<LevelCase> level_cases() {
    std::vector<LevelCase> cases;
    // The only case here with a thing in it, so it alone gives the lump round trip a THINGS record
    // to compare. Type and flags keep their defaults, 1 and 7.
    cases.push_back({"OneRoom", {{room(0, 0, 256, 128)}, {}, {{64, 64, 0}}}});
    // Floor and ceiling of the second room are both 24 higher, so the opening has a step below on
    // one side and a drop above on the other.
    cases.push_back({"TwoRoomsFullOpening",
                     {{room(0, 0, 128, 128), room(128, 0, 256, 128, 24, 152)}, {open(0, 1)}, {}}});
    // B touches only part of A's east edge, and the opening only part of that.
    cases.push_back(
        {"PartialOpeningAndWalls",
         {{room(0, 0, 256, 256), room(256, 64, 384, 192, -32, 96)}, {open(0, 1, 96, 160)}, {}}});
    // No partition line misses every room: the tree must cut rooms into closed halves.
    cases.push_back(
        {"Pinwheel",
         {{room(0, 0, 256, 128), room(256, 0, 384, 256, 8), room(128, 256, 384, 384, 16),
           room(0, 128, 128, 384, 24), room(128, 128, 256, 256, -40)},
          {open(0, 1), open(1, 2), open(2, 3), open(3, 4), open(0, 4, 160, 224)},
          {}}});
    // Three small rooms along one edge of a large one: T-junctions on its north wall.
    cases.push_back({"RowOfAlcoves",
                     {{room(0, 0, 512, 256), room(32, 256, 96, 320, 16),
                       room(160, 256, 288, 320, 32, 64), room(288, 256, 480, 320, 0, 0)},
                      {open(0, 1), open(0, 2), open(0, 3, 320, 448), open(2, 3)},
                      {}}});
    // A room touching another only at a corner, and a room joined to a yard through a thin window.
    cases.push_back({"CornerAndWindow",
                     {{room(0, 0, 128, 128), room(128, 128, 256, 256), room(32, -16, 96, 0, 40, 96),
                       room(0, -144, 256, -16)},
                      {open(0, 2), open(2, 3)},
                      {}}});
    // Diagonal walls at five angles across the corners of one room.
    cases.push_back({"CutCorners",
                     {{cut(room(0, 0, 256, 192), {{Corner::SouthWest, 32, 32},
                                                  {Corner::NorthWest, 64, 16},
                                                  {Corner::NorthEast, 16, 64},
                                                  {Corner::SouthEast, 96, 48}})},
                      {},
                      {}}});
    // The pinwheel again, with cut corners that its partitions cross.
    {
        // Taken by position: index 3 is the plain Pinwheel, and a case inserted before it would
        // silently change what is copied here. The copy is needed because the plain case stays in
        // the list.
        LevelCase pinwheel = cases[3];
        pinwheel.name = "PinwheelWithCutCorners";
        auto& rooms = pinwheel.level.rooms;
        // The wall runs from (192, 0) to (0, 96), falling 1 unit in y for every 2 in x. A
        // partition along x = 128, the east edge of room 3, would meet it at y = 96 - 64 = 32, a
        // grid point. The legs are longer than 64, so such crossings have to be worked out when
        // the numbers change.
        rooms[0].corner_cuts = {{Corner::SouthWest, 192, 96}};
        rooms[1].corner_cuts = {{Corner::SouthEast, 64, 32}};
        // This one runs from (224, 384) to (384, 304). A partition along x = 256, where rooms 0
        // and 1 meet, would cross it at y = 384 - 16 = 368, again on the grid.
        rooms[2].corner_cuts = {{Corner::NorthEast, 160, 80}};
        rooms[3].corner_cuts = {{Corner::SouthWest, 64, 128}};
        cases.push_back(std::move(pinwheel));
    }
    // Two rooms joined by an opening between their cut corners.
    cases.push_back(
        {"OpeningBetweenCuts",
         {{cut(room(0, 0, 128, 128), {{Corner::NorthEast, 32, 32}, {Corner::SouthEast, 16, 32}}),
           cut(room(128, 0, 256, 128, 16, 112), {{Corner::NorthWest, 32, 64}})},
          {open(0, 1, 32, 64)},
          {}}});
    // An L of three rooms made one sector around a pillar-less corner, a partition through all
    // of them, and a room of its own in the notch.
    cases.push_back({"OneSectorOfThreeRooms",
                     {{room(0, 0, 64, 256), room(64, 0, 256, 64), room(64, 64, 256, 128),
                       room(64, 128, 256, 256, 24, 96)},
                      {merge(0, 1), merge(1, 2), merge(2, 0), open(2, 3), open(0, 3)},
                      {}}});
    return cases;
}

// Holds nothing itself; it only carries the LevelCase parameter to the tests.
class BuiltLevels : public testing::TestWithParam<LevelCase> {};

TEST_P(BuiltLevels, TreeSubSectorsAndSegmentsAreSound) {
    auto built = build_level(GetParam().level);
    ASSERT_TRUE(built.has_value()) << built.error();
    // check_level reports what it finds wrong as a container, so an empty one means a sound level,
    // and the matcher prints the entries when there are some.
    EXPECT_THAT(check_level(*built), IsEmpty());
}

// Points inside each room, off its edges, reach a sub-sector of that room's sector.
TEST_P(BuiltLevels, PointsInsideEveryRoomReachItsSector) {
    const LevelDescription& level = GetParam().level;
    auto built = build_level(level);
    ASSERT_TRUE(built.has_value()) << built.error();
    for (std::size_t r = 0; r < level.rooms.size(); ++r) {
        const Room& room = level.rooms[r];
        // Starting at 1.25 and 1.75 with steps of 5.5 and 7.5 keeps every sample at a fraction of
        // .25 or .75. Room corners are integers, so no sample falls on a horizontal or vertical
        // edge, where the side of a partition would be ambiguous.
        for (double y = room.y0 + 1.25; y < room.y1 - 1; y += 5.5)
            for (double x = room.x0 + 1.75; x < room.x1 - 1; x += 7.5) {
                // All four corners of a square reaching 1 unit each way must be inside. A room is
                // convex, so the whole square is then inside and the sample keeps clear of a
                // diagonal wall.
                if (!room_contains(room, x - 1, y - 1) || !room_contains(room, x + 1, y - 1) ||
                    !room_contains(room, x - 1, y + 1) || !room_contains(room, x + 1, y + 1))
                    continue;  // beyond or on a corner cut
                // The lookup takes 16.16 fixed point: 1.75 becomes 114688. Quarters convert
                // exactly, so the integer point is the same one that the double checks below use.
                const std::size_t k =
                    locate_sub_sector(built->nodes, static_cast<std::int32_t>(x * 65536),
                                      static_cast<std::int32_t>(y * 65536));
                // Has to stop the test on failure, since k indexes sub_sectors next.
                ASSERT_LT(k, built->sub_sectors.size()) << x << ", " << y;
                // A sub-sector stores no sector of its own, so it is read through its first
                // segment: segment to line, then to the side the segment runs along. A nonzero
                // direction means the segment follows the line's back side.
                const WadSegment& first = built->segments[built->sub_sectors[k].first_segment];
                const WadLineDef& line = built->line_defs[first.line_def];
                const auto sector =
                    built->side_defs[first.direction ? line.back_side : line.front_side].sector;
                // Compares with room_sectors and not with r, because merged rooms share a number:
                // in OneSectorOfThreeRooms the first three rooms are one sector.
                EXPECT_EQ(sector, built->room_sectors[r]) << "point " << x << ", " << y;
                // The sector alone is too weak a check. A single room is split into two
                // sub-sectors of the same sector, so a point sent to the wrong half would still
                // pass the line above.
                EXPECT_TRUE(sub_sector_contains(*built, k, x, y)) << "point " << x << ", " << y;
            }
    }
}

// The lumps written for the level convert back, with the engine's conversions, to its records.
TEST_P(BuiltLevels, LumpsConvertBackToTheRecords) {
    auto built = build_level(GetParam().level);
    ASSERT_TRUE(built.has_value()) << built.error();
    // lumps() puts the marker first, so the map starts at index 0.
    auto read = read_level(built->lumps("E1M1"), 0);
    ASSERT_TRUE(read.has_value()) << read.error();
    EXPECT_EQ(read->things, built->things);
    EXPECT_EQ(read->line_defs, built->line_defs);
    EXPECT_EQ(read->side_defs, built->side_defs);
    EXPECT_EQ(read->vertexes, built->vertexes);
    EXPECT_EQ(read->segments, built->segments);
    EXPECT_EQ(read->sub_sectors, built->sub_sectors);
    EXPECT_EQ(read->nodes, built->nodes);
    EXPECT_EQ(read->sectors, built->sectors);
    EXPECT_EQ(read->reject, built->reject);
    EXPECT_EQ(read->block_map, built->block_map);
}

// With an empty prefix the tests are named like BuiltLevels.LumpsConvertBackToTheRecords/OneRoom.
// A new entry in level_cases() is picked up by all the parameterised tests without a change here.
INSTANTIATE_TEST_SUITE_P(, BuiltLevels, testing::ValuesIn(level_cases()),
                         [](const testing::TestParamInfo<LevelCase>& info) {
                             return info.param.name;
                         });

// Partitions that cross a diagonal wall split it at a grid point into segments of one line.
TEST(LevelBuilder, PartitionsCrossingACornerCutSplitItsWallOnTheGrid) {
    const auto cases = level_cases();
    const auto pinwheel = std::find_if(cases.begin(), cases.end(), [](const LevelCase& c) {
        return c.name == "PinwheelWithCutCorners";
    });
    ASSERT_NE(pinwheel, cases.end());
    auto built = build_level(pinwheel->level);
    ASSERT_TRUE(built.has_value()) << built.error();
    std::size_t diagonals = 0, split = 0;
    for (std::size_t i = 0; i < built->line_defs.size(); ++i) {
        const WadLineDef& l = built->line_defs[i];
        const WadVertex a = built->vertexes[l.start_vertex], b = built->vertexes[l.end_vertex];
        // Horizontal and vertical lines are skipped; what remains can come only from corner cuts,
        // as room edges and partitions follow the axes.
        if (a.x == b.x || a.y == b.y) continue;
        ++diagonals;
        EXPECT_EQ(l.back_side, WadLineDef::no_side) << "line " << i;
        EXPECT_EQ(built->side_defs[l.front_side].middle_texture, "ZBRICK") << "line " << i;
        // Segments point back to their line by index. A wall that no partition crosses has one
        // segment, and each crossing adds another with the same line_def.
        const auto on_line = std::count_if(built->segments.begin(), built->segments.end(),
                                           [&](const WadSegment& s) { return s.line_def == i; });
        if (on_line > 1) ++split;
    }
    // One line for each of the four cuts, even where the tree splits it: splitting must add
    // segments and vertexes, not lines.
    EXPECT_EQ(diagonals, 4u);
    // Only a lower bound, so the test doesn't depend on which partitions the builder picks.
    EXPECT_GE(split, 1u);
}

TEST(LevelBuilder, LumpsComeInMapOrderAfterTheMarker) {
    auto built = build_level({{room(0, 0, 128, 128)}, {}, {}});
    ASSERT_TRUE(built.has_value()) << built.error();
    std::vector<std::string> names;
    for (const TestLump& lump : built->lumps("E2M1")) names.push_back(lump.name);
    // ElementsAre fixes the order as well as the count, so an extra or missing lump fails too.
    EXPECT_THAT(names,
                testing::ElementsAre("E2M1", "THINGS", "LINEDEFS", "SIDEDEFS", "VERTEXES", "SEGS",
                                     "SSECTORS", "NODES", "SECTORS", "REJECT", "BLOCKMAP"));
}

TEST(LevelBuilder, OpeningIsOneTwoSidedLineWithTheFrontRoomOnItsRight) {
    Opening door = open(0, 1, 32, 96);
    // Only the front upper texture is given. The other names stay empty, which lets the checks
    // below see them replaced by the rooms' wall texture.
    door.front_side.upper_texture = "ZDOOR";
    door.extra_flags = kLineLowerUnpegged;
    auto built =
        build_level({{room(0, 0, 128, 128, 0, 128), room(128, 0, 256, 128, 16, 96)}, {door}, {}});
    ASSERT_TRUE(built.has_value()) << built.error();
    std::vector<WadLineDef> two_sided;
    for (const WadLineDef& l : built->line_defs)
        if (l.back_side != WadLineDef::no_side) two_sided.push_back(l);
    // Invisible lines added by the tree would be two-sided as well, so a count of one also shows
    // that none was added here.
    ASSERT_EQ(two_sided.size(), 1u);
    const WadLineDef& line = two_sided[0];
    // An exact match, so it also proves that the blocking flag, which plain walls carry, is absent
    // from an opening.
    EXPECT_EQ(line.flags, kLineTwoSided | kLineLowerUnpegged);
    // Room 0 lies west of x = 128; walking south along that edge keeps it on the right.
    EXPECT_EQ(built->vertexes[line.start_vertex], (WadVertex{128, 96}));
    EXPECT_EQ(built->vertexes[line.end_vertex], (WadVertex{128, 32}));
    const WadSideDef& front = built->side_defs[line.front_side];
    const WadSideDef& back = built->side_defs[line.back_side];
    EXPECT_EQ(front.sector, 0);
    EXPECT_EQ(back.sector, 1);
    EXPECT_EQ(front.upper_texture, "ZDOOR");
    EXPECT_EQ(front.lower_texture, "ZBRICK");  // not given: the room's wall
    EXPECT_EQ(front.middle_texture, "-");
    EXPECT_EQ(back.upper_texture, "ZBRICK");
    // The rest of the shared edge is a wall on each side: two stretches per room.
    int walls_on_edge = 0;
    // The opening takes y 32..96 of the edge x = 128, leaving 0..32 and 96..128. Each stretch gets
    // a one-sided line for either room, which makes 2 x 2 = 4.
    for (const WadLineDef& l : built->line_defs)
        if (l.back_side == WadLineDef::no_side && built->vertexes[l.start_vertex].x == 128 &&
            built->vertexes[l.end_vertex].x == 128) {
            ++walls_on_edge;
            EXPECT_EQ(l.flags, kLineBlocking);
            EXPECT_EQ(built->side_defs[l.front_side].middle_texture, "ZBRICK");
        }
    EXPECT_EQ(walls_on_edge, 4);
}

TEST(LevelBuilder, WallFlagsMarkOnlyTheRoomsOneSidedWalls) {
    Room flagged = room(128, 0, 256, 128);
    flagged.wall_flags = kLineTwoSided;
    auto built = build_level({{room(0, 0, 128, 128), flagged}, {open(0, 1, 32, 96)}, {}});
    ASSERT_TRUE(built.has_value()) << built.error();
    EXPECT_THAT(check_level(*built), IsEmpty());
    int flagged_walls = 0;
    for (const WadLineDef& l : built->line_defs) {
        // Decided by the missing back side and not by the flag, since the walls of the flagged
        // room carry kLineTwoSided here without being two-sided.
        const bool wall = l.back_side == WadLineDef::no_side;
        // Nothing is merged, so room 1 is sector 1. A one-sided line has only its front side,
        // which faces into its room.
        const bool in_flagged_room = built->side_defs[l.front_side].sector == 1;
        if (wall && in_flagged_room) {
            ++flagged_walls;
            EXPECT_EQ(l.flags, kLineBlocking | kLineTwoSided);
        } else if (wall) {
            EXPECT_EQ(l.flags, kLineBlocking);
        }
    }
    EXPECT_EQ(flagged_walls, 5);  // three edges, and the west edge on both sides of the opening
}

// A rectangle is convex already, yet the tree still gets one node with two sub-sectors. The
// dividing line needs two sides, and both belong to sector 0.
TEST(LevelBuilder, LevelOfOneRoomIsHalvedByAnInvisibleLine) {
    auto built = build_level({{room(0, 0, 256, 128)}, {}, {}});
    ASSERT_TRUE(built.has_value()) << built.error();
    EXPECT_EQ(built->nodes.size(), 1u);
    EXPECT_EQ(built->sub_sectors.size(), 2u);
    const auto cut =
        std::find_if(built->line_defs.begin(), built->line_defs.end(),
                     [](const WadLineDef& l) { return l.back_side != WadLineDef::no_side; });
    // Guards the dereference below: without a two-sided line, `cut` would be the end iterator.
    ASSERT_NE(cut, built->line_defs.end());
    EXPECT_EQ(cut->flags, kLineTwoSided | kLineNotOnMap);
    for (std::uint16_t side : {cut->front_side, cut->back_side}) {
        EXPECT_EQ(built->side_defs[side].sector, 0);
        EXPECT_EQ(built->side_defs[side].middle_texture, "-");
    }
}

// Rooms made one sector share its number, and the lines between them are invisible: two-sided,
// off the automap, without textures; their walls that continue each other are one line. Sectors
// follow in the order of their first rooms.
TEST(LevelBuilder, RoomsMadeOneSectorShareItAcrossInvisibleLines) {
    // Rooms 1 and 3 are joined only through room 2, and the second merge names the higher room
    // first. Both must still end up in sector 1, so neither the chain nor the argument order may
    // matter. Room 0 keeps its own sector behind a plain opening.
    auto built = build_level({{room(0, 0, 64, 64, 8), room(64, 0, 128, 64), room(128, 0, 192, 64),
                               room(192, 0, 256, 64)},
                              {open(0, 1), merge(1, 2), merge(3, 2)},
                              {}});
    ASSERT_TRUE(built.has_value()) << built.error();
    EXPECT_EQ(built->room_sectors, (std::vector<std::uint16_t>{0, 1, 1, 1}));
    ASSERT_EQ(built->sectors.size(), 2u);
    EXPECT_EQ(built->sectors[0].floor_height, 8);
    EXPECT_EQ(built->sectors[1].floor_height, 0);
    std::size_t invisible = 0;
    for (const WadLineDef& l : built->line_defs) {
        if (l.back_side == WadLineDef::no_side) continue;
        const WadSideDef& front = built->side_defs[l.front_side];
        const WadSideDef& back = built->side_defs[l.back_side];
        // Different sectors on the two sides single out the opening between rooms 0 and 1. Every
        // other two-sided line lies within one sector and has to be invisible.
        if (front.sector != back.sector) {
            EXPECT_EQ(l.flags, kLineTwoSided) << "the opening between the sectors";
            continue;
        }
        ++invisible;
        EXPECT_EQ(l.flags, kLineTwoSided | kLineNotOnMap);
        for (const WadSideDef* side : {&front, &back}) {
            EXPECT_EQ(side->upper_texture, "-");
            EXPECT_EQ(side->lower_texture, "-");
            EXPECT_EQ(side->middle_texture, "-");
        }
    }
    EXPECT_GE(invisible, 2u);  // the two joins, and any partition cut through the sector
    // The walls of rooms 1 to 3 continue each other: one line along their south side.
    std::size_t south_walls = 0;
    for (const WadLineDef& l : built->line_defs)
        if (l.back_side == WadLineDef::no_side && built->vertexes[l.start_vertex].y == 0 &&
            built->vertexes[l.end_vertex].y == 0)
            ++south_walls;
    // One line covers x 0..64 for room 0 and one covers 64..256 for the merged rooms. A wall per
    // room would give 4.
    EXPECT_EQ(south_walls, 2u);
    EXPECT_EQ(built->reject.size(), 1u);  // 2 x 2 bits
}

TEST(LevelBuilder, SectorsAndThingsCarryTheDescription) {
    Room r = room(0, 0, 64, 64, -24, 200);
    r.floor_flat = "ZWATER";
    r.ceiling_flat = "F_SKY1";
    r.light_level = 96;
    // Two things that differ in every field show that each is carried over unchanged and that
    // their order is kept.
    auto built = build_level({{r}, {}, {{32, 16, 270, 1, 7}, {8, 8, 45, 2, 3}}});
    ASSERT_TRUE(built.has_value()) << built.error();
    EXPECT_EQ(built->sectors, (std::vector<WadSector>{{-24, 200, "ZWATER", "F_SKY1", 96, 0, 0}}));
    EXPECT_EQ(built->things, (std::vector<WadThing>{{32, 16, 270, 1, 7}, {8, 8, 45, 2, 3}}));
    // One sector needs a single bit, which still takes a whole byte.
    EXPECT_EQ(built->reject.size(), 1u);
}

// `name` only labels a failure; `error` is the complete message, compared character for character.
struct BrokenCase {
    std::string name;
    LevelDescription level;
    std::string error;
};

// Each description breaks a rule by a small margin where it can, so the limits themselves are
// tested. Rewording a message in the builder means changing it here too.
TEST(LevelBuilder, BrokenDescriptionsAreRefusedWithTheirReason) {
    // In "too wide" every coordinate fits 16 bits, but the span is 40000. In "cuts meeting on an
    // edge" the legs 32 + 32 use up the 64 units of the south edge. In "cut off the grid" the wall
    // drops 5 units for every 12, so at x = 32, for example, it lies at y = 6.67. In "one sector
    // of differing rooms" only the last ceiling differs, 96 against 128, and the message names
    // rooms 0 and 2 though the merge was between 1 and 2.
    const std::vector<BrokenCase> cases = {
        {"no rooms", {}, "a level needs at least one room"},
        {"empty room", {{room(0, 0, 0, 64)}, {}, {}}, "room 0 is empty"},
        {"overlap",
         {{room(0, 0, 128, 128), room(64, 64, 192, 192)}, {}, {}},
         "rooms 0 and 1 overlap"},
        {"too far out", {{room(0, 0, 40000, 64)}, {}, {}}, "room 0 has a value outside 16 bits"},
        {"too wide",
         {{room(-20000, 0, 0, 64), room(0, 0, 20000, 64)}, {}, {}},
         "the level is wider or higher than 32767 units"},
        {"no shared edge",
         {{room(0, 0, 64, 64), room(64, 64, 128, 128)}, {open(0, 1)}, {}},
         "rooms 0 and 1 of opening 0 share no edge"},
        {"same room",
         {{room(0, 0, 64, 64)}, {open(0, 0)}, {}},
         "opening 0 must join two different rooms of the level"},
        {"missing room",
         {{room(0, 0, 64, 64)}, {open(0, 3)}, {}},
         "opening 0 must join two different rooms of the level"},
        {"outside stretch",
         {{room(0, 0, 64, 64), room(64, 16, 128, 48)}, {open(0, 1, 8, 40)}, {}},
         "opening 0 must lie within 16..48 of the shared edge"},
        {"reversed",
         {{room(0, 0, 64, 64), room(64, 0, 128, 64)}, {open(0, 1, 40, 20)}, {}},
         "opening 0 must lie within 0..64 of the shared edge"},
        {"overlapping openings",
         {{room(0, 0, 64, 64), room(64, 0, 128, 64)}, {open(0, 1, 0, 32), open(1, 0, 16, 48)}, {}},
         "openings 0 and 1 overlap"},
        {"cut too long",
         {{cut(room(0, 0, 64, 64), {{Corner::SouthWest, 64, 16}})}, {}, {}},
         "room 0 has a corner cut that does not fit"},
        {"corner cut twice",
         {{cut(room(0, 0, 64, 64), {{Corner::NorthEast, 16, 16}, {Corner::NorthEast, 8, 8}})},
          {},
          {}},
         "room 0 has a corner cut that does not fit"},
        {"cuts meeting on an edge",
         {{cut(room(0, 0, 64, 64), {{Corner::SouthWest, 32, 16}, {Corner::SouthEast, 32, 16}})},
          {},
          {}},
         "room 0 has corner cuts that leave no edge between them"},
        {"opening into a cut",
         {{room(0, 0, 64, 64), cut(room(64, 0, 128, 64), {{Corner::SouthWest, 16, 16}})},
          {open(0, 1, 8, 40)},
          {}},
         "opening 0 runs into a corner cut of room 1"},
        {"cut off the grid",
         {{cut(room(0, 0, 64, 64), {{Corner::SouthWest, 48, 20}})}, {}, {}},
         "a partition meets a corner cut of room 0 off the integer grid"},
        {"one sector of differing rooms",
         {{room(0, 0, 64, 64), room(64, 0, 128, 64), room(128, 0, 192, 64, 0, 96)},
          {merge(0, 1), merge(1, 2)},
          {}},
         "rooms 0 and 2 are one sector but differ in heights, flats or light"},
        {"thing far out",
         {{room(0, 0, 64, 64)}, {}, {{0, 0, 0, 40000}}},
         "thing 0 has a value outside 16 bits"},
    };
    for (const BrokenCase& c : cases) {
        auto built = build_level(c.level);
        // A level that is accepted by mistake has no error to read, so this stops the test. A
        // wrong message only records a failure and the remaining cases still run.
        ASSERT_FALSE(built.has_value()) << c.name;
        EXPECT_EQ(built.error(), c.error) << c.name;
    }
}

}  // namespace
}  // namespace testing_support
