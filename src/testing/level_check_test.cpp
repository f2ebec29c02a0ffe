/*
 * Builds one sound three-room level and tests the checker from both sides: it must report nothing
 * for that level and something for each damaged copy of it. A fault is a name and a function that
 * edits the built records in place, after build_level has finished, so the damage does not pass
 * through the builder. The faults pick fixed nodes, segments and lines, so they depend on the
 * level that sound_level returns.
 */
#include "testing/level_check.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

namespace testing_support {
namespace {

// Two rooms side by side, joined along part of their shared edge, and a third to the north of
// both, so the tree has several nodes and the lines are cut into several segments.
BuiltLevel sound_level() {
    LevelDescription d;
    d.rooms = {{0, 0, 128, 128, 0, 128, "ZFLOOR", "ZCEIL", 160, "ZBRICK", {}},
               {128, 0, 256, 128, 24, 128, "ZFLOOR", "ZCEIL", 160, "ZBRICK", {}},
               {0, 128, 256, 256, 0, 160, "ZFLOOR", "ZCEIL", 160, "ZBRICK", {}}};
    // The two rooms meet at x = 128 for y from 0 to 128, so an opening from 32 to 96 leaves 32
    // units of wall at each end of it.
    Opening a;
    a.front = 0;
    a.back = 1;
    a.from = 32;
    a.to = 96;
    // Room 2 is joined to room 0 alone, so its border with room 1 stays closed.
    Opening b;
    b.front = 2;
    b.back = 0;
    d.openings = {a, b};
    auto built = build_level(d);
    if (!built) ADD_FAILURE() << built.error();
    return *built;
}

TEST(LevelCheck, SoundLevelPasses) {
    EXPECT_THAT(check_level(sound_level()), testing::IsEmpty());
}

// The function has to make a real change: swapping two equal values would leave the level sound
// and fail the test.
struct Fault {
    std::string name;
    std::function<void(BuiltLevel&)> apply;
};

// Each fault breaks something the renderer or movement relies on; the check must notice it.
TEST(LevelCheck, EveryKindOfFaultIsReported) {
    const std::vector<Fault> faults = {
        {"children swapped at the root",
         [](BuiltLevel& l) { std::swap(l.nodes.back().right_child, l.nodes.back().left_child); }},
        {"partition turned around",
         [](BuiltLevel& l) {
             // Negating both components keeps the same line but exchanges its front and back, so
             // the children no longer match their sides.
             l.nodes.back().dx = static_cast<std::int16_t>(-l.nodes.back().dx);
             l.nodes.back().dy = static_cast<std::int16_t>(-l.nodes.back().dy);
         }},
        {"partition moved",
         [](BuiltLevel& l) {
             l.nodes.back().x = static_cast<std::int16_t>(l.nodes.back().x + 40);
             l.nodes.back().y = static_cast<std::int16_t>(l.nodes.back().y + 40);
         }},
        {"root not last", [](BuiltLevel& l) { std::swap(l.nodes.front(), l.nodes.back()); }},
        {"node reached twice",
         [](BuiltLevel& l) { l.nodes.back().left_child = l.nodes.back().right_child; }},
        {"sub-sector left open", [](BuiltLevel& l) { --l.sub_sectors.front().segment_count; }},
        {"segment direction flipped",
         [](BuiltLevel& l) { l.segments.front().direction = !l.segments.front().direction; }},
        {"segment turned around",
         [](BuiltLevel& l) { std::swap(l.segments[1].start_vertex, l.segments[1].end_vertex); }},
        {"segment angle wrong",
         [](BuiltLevel& l) {
             // A quarter turn, as 0x10000 is the full circle; the cast wraps the sum back into 16
             // bits.
             l.segments[2].angle = static_cast<std::uint16_t>(l.segments[2].angle + 0x4000);
         }},
        {"segment offset wrong",
         [](BuiltLevel& l) {
             l.segments[3].offset = static_cast<std::int16_t>(l.segments[3].offset + 8);
         }},
        {"segment on another line",
         [](BuiltLevel& l) { l.segments[0].line_def = l.segments[2].line_def; }},
        {"vertex moved", [](BuiltLevel& l) { l.vertexes[l.segments[0].end_vertex].x += 4; }},
        {"side in another sector",
         [](BuiltLevel& l) { l.side_defs[l.line_defs[0].front_side].sector = 2; }},
        {"two-sided flag lost",
         [](BuiltLevel& l) {
             for (WadLineDef& line : l.line_defs)
                 if (line.back_side != WadLineDef::no_side) line.flags = 0;
         }},
        {"line missing from the block map",
         [](BuiltLevel& l) { l.block_map.blocks.front().resize(1); }},
        {"block map too small", [](BuiltLevel& l) { l.block_map.origin_x = 8; }},
    };
    for (const Fault& fault : faults) {
        // A new level for each fault keeps the damage from adding up, or one fault could pass on
        // the report of an earlier one.
        BuiltLevel level = sound_level();
        fault.apply(level);
        EXPECT_THAT(check_level(level), testing::Not(testing::IsEmpty())) << fault.name;
    }
}

}  // namespace
}  // namespace testing_support
