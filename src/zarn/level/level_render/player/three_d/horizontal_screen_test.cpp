/*
 * Checks the two lookup tables between view angles and screen columns against fixed values and
 * against each other. The tests read one shared table pair through the two lookup functions, or
 * walk its arrays directly for properties that must hold across a whole table.
 */
#include "zarn/level/level_render/player/three_d/horizontal_screen.hpp"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace {

using engine_core::geometry::Angle;
using engine_core::geometry::FINE_STEP;
using namespace zarn::level::level_render::player::three_d::horizontal_screen;

// Built on the first call and constant afterwards, so the tests can run in any order.
const ScreenLUT& lut() {
    static const ScreenLUT made = make_screen_lut();
    return made;
}

struct AngleRow {
    Angle angle;
    std::uint32_t column;
};

TEST(ScreenLUT, AnglesGiveTheirColumns) {
    // Rows sit on both sides of a change: 0xE0180000 is the last step at column 320 and 0xE0200000
    // the first at 319.
    std::vector<AngleRow> rows{
        {0xC0000000, 320}, {0xDFF80000, 320}, {0xE0180000, 320}, {0xE0200000, 319},
        {0xFFF80000, 161}, {0x00400000, 159}, {0x1FF80000, 1},   {0x20000000, 1},
        {0x20080000, 0},   {0x3FF80000, 0},   {0x40000000, 0},
    };
    // Eight fine steps, 0 to 0x380000, share column 160; the next, 0x00400000, is already 159.
    for (Angle a = 0; a <= 0x380000; a += FINE_STEP) rows.push_back({a, 160});
    for (const AngleRow& r : rows)
        EXPECT_EQ(angle_to_x(lut(), r.angle), r.column) << std::hex << r.angle;
}

TEST(ScreenLUT, AnglesBetweenFineStepsAndBeyondAQuarterTurnFoldOntoTheTable) {
    // Within a fine step the column does not change; past 90 degrees the tangent's fold gives
    // the column of the opposite direction.
    EXPECT_EQ(angle_to_x(lut(), 0x0007FFFF), 160);
    EXPECT_EQ(angle_to_x(lut(), 0x20080000 + 0x7FFFF), 0);
    EXPECT_EQ(angle_to_x(lut(), 0x80000000), angle_to_x(lut(), 0));
    // Just past +90 degrees folds to just past -90, hence column 320 and not 0.
    EXPECT_EQ(angle_to_x(lut(), 0x40000001), 320);
    EXPECT_EQ(angle_to_x(lut(), 0xBFFFFFFF), 0);
    EXPECT_EQ(angle_to_x(lut(), 0xA0000000), angle_to_x(lut(), 0x20000000));
}

TEST(ScreenLUT, TheAngleMapHasOneEntryPerTangentWithTheShapeOfANinetyDegreeView) {
    EXPECT_EQ(lut().angle_to_x_lut.size(), 4096u);
    std::map<std::uint32_t, int> per_column;
    for (std::uint32_t column : lut().angle_to_x_lut) ++per_column[column];
    // Steps 0xC0000000 to 0xE0180000 inclusive: 0x20180000 / 0x80000 + 1 = 1028.
    EXPECT_EQ(per_column[320], 1028);
    EXPECT_EQ(per_column[0], 1023);
    // Must precede the loop below, whose operator[] would insert any missing column and hide the
    // gap.
    EXPECT_EQ(per_column.size(), 321u);
    for (std::uint32_t x = 1; x < 320; ++x) {
        EXPECT_GE(per_column[x], 4) << x;
        EXPECT_LE(per_column[x], 9) << x;
    }
    // Columns fall as the angle rises from -90 degrees.
    for (std::size_t i = 1; i < lut().angle_to_x_lut.size(); ++i)
        EXPECT_LE(lut().angle_to_x_lut[i], lut().angle_to_x_lut[i - 1]) << i;
}

TEST(ScreenLUT, ColumnsGiveTheAnglesOfTheirRays) {
    const std::vector<std::pair<std::uint32_t, Angle>> rows{
        {0, 0x20080000},   {1, 0x1FE00000},   {2, 0x1FC00000},   {40, 0x1A380000},
        {80, 0x12E80000},  {120, 0x0A000000}, {159, 0x00400000}, {160, 0},
        {161, 0xFFC00000}, {200, 0xF6000000}, {240, 0xED180000}, {280, 0xE5C80000},
        {318, 0xE0400000}, {319, 0xE0200000},
    };
    for (const auto& [x, angle] : rows) EXPECT_EQ(x_to_angle(lut(), x), angle) << x;
    EXPECT_EQ(lut().x_to_angle_lut.size(), 320u);
}

TEST(ScreenLUT, EachColumnsAngleIsTheSmallestGridAngleMappedToItOrFurtherLeft) {
    for (std::uint32_t x = 0; x < 320; ++x) {
        const Angle a = x_to_angle(lut(), x);
        EXPECT_EQ(a % FINE_STEP, 0u) << x;
        EXPECT_LE(angle_to_x(lut(), a), x) << x;
        // One step clockwise must land further right. For x = 160 the angle 0 wraps to 0xFFF80000,
        // column 161.
        EXPECT_GT(angle_to_x(lut(), a - FINE_STEP), x) << x;
    }
}

TEST(ScreenLUT, AColumnOutsideTheScreenStopsTheProgram) {
    // 320 is a valid result of angle_to_x but not a valid argument here.
    EXPECT_EXIT(x_to_angle(lut(), 320), testing::ExitedWithCode(101),
                "x_to_angle: trying to project outside screen!");
}

}  // namespace
