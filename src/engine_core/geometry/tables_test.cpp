/*
 * Checks the trigonometry tables from the bottom up. The stored entries are compared with formulas
 * evaluated here in extended precision, apart from listed departures; then the lookups are checked
 * for how they turn an angle or a slope into an index; last come the two screen mappings, which
 * must invert each other. Some lookup cases take their expected value from a table entry, so a
 * wrong entry shows up in the table tests first. The departure lists repeat those the tables are
 * built from, and a change to either needs the same change in the other.
 */
#include "engine_core/geometry/tables.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <numbers>
#include <random>
#include <utility>
#include <vector>

namespace engine_core::geometry {
namespace {

// The formulas the stored tables follow, evaluated independently in extended precision: the
// angle rounded to single precision, the function's value rounded to double, then scaled and
// truncated (the arctangent rounded to single before it is truncated).
constexpr long double TWO_PI = 2.0L * std::numbers::pi_v<long double>;

// The narrowing to float is part of the formula: it moves the angle slightly, which can carry a
// scaled result across a whole number and change the truncated entry.
float reference_angle(long double fine_steps) {
    return static_cast<float>(fine_steps * TWO_PI / 8192.0L);
}

Fixed reference_sine(std::size_t i) {
    const auto s =
        static_cast<double>(std::sin(static_cast<long double>(reference_angle(i + 0.5L))));
    return static_cast<Fixed>(s * 65536.0);
}

Fixed reference_tangent(std::size_t i) {
    // The half step keeps the angle off 0 and off 90 degrees: entries 0 and 4095 lie at -2047.5
    // and +2047.5 steps, entries 2047 and 2048 at -0.5 and +0.5.
    const long double steps = static_cast<long double>(i) - 2047.5L;
    const auto t = static_cast<double>(std::tan(static_cast<long double>(reference_angle(steps))));
    return static_cast<Fixed>(t * 65536.0);
}

// Returns the float before truncation, because the entries that are rounded down must step to the
// neighbouring float first and be truncated afterwards.
float reference_arctangent(std::size_t i) {
    return static_cast<float>(std::atan(i / 2048.0L) * 4294967296.0L / TWO_PI);
}

struct Row {
    std::size_t index;
    // Wide enough for both signed Fixed entries and unsigned Angle entries, so one row type serves
    // all three tables.
    std::int64_t value;
};

TEST(AngleTables, TellingRows) {
    // Rows on both sides of each quarter turn, where the sign or the direction changes. Entry 0 is
    // the sine of half a fine step, 0.00038350 × 65,536 = 25.13, stored as 25. Entries 8192 and
    // 10239 repeat entries 0 and 2047.
    const std::vector<Row> sine = {{0, 25},       {1, 75},    {1024, 46358}, {2047, 65535},
                                   {2048, 65535}, {4095, 25}, {4096, -25},   {6143, -65535},
                                   {8191, -25},   {8192, 25}, {10239, 65535}};
    // Entries 1024 and 3072 are not mirror images: they lie at -1023.5 and +1024.5 steps, on
    // either side of 45 degrees in size, hence 65,485 against 65,586.
    const std::vector<Row> tangent = {{0, -170910304},  {1, -56965752}, {1024, -65485},
                                      {2047, -25},      {2048, 25},     {3072, 65586},
                                      {4095, 170910304}};
    const std::vector<Row> arctangent = {
        {0, 0}, {1, 333772}, {1024, 0x12E40520}, {2047, 0x1FFD7400}, {2048, 0x20000000}};
    for (const auto& r : sine) EXPECT_EQ(SINE_TABLE[r.index], r.value) << "sine " << r.index;
    for (const auto& r : tangent)
        EXPECT_EQ(TANGENT_TABLE[r.index], r.value) << "tangent " << r.index;
    for (const auto& r : arctangent) {
        EXPECT_EQ(ARCTANGENT_TABLE[r.index], r.value) << "arctangent " << r.index;
    }
}

TEST(AngleTables, SineFollowsTheFormulaButForTwoEntries) {
    struct Departure {
        std::size_t index;
        Fixed stored;
        Fixed formula;
    };
    const std::vector<Departure> departures = {{863, 40300, 40299}, {7947, -12217, -12218}};
    std::map<std::size_t, Fixed> stored;
    for (const auto& d : departures) {
        // Confirms that the entry really departs from the formula, so the list cannot hold one
        // that the formula already gives.
        EXPECT_EQ(reference_sine(d.index), d.formula) << d.index;
        stored[d.index] = d.stored;
    }
    for (std::size_t i = 0; i < SINE_TABLE_SIZE; ++i) {
        // The contains test must come first, since indexing the map with a missing key would
        // insert a 0.
        const Fixed expected = stored.contains(i) ? stored[i] : reference_sine(i);
        ASSERT_EQ(SINE_TABLE[i], expected) << "entry " << i;
        // The sine stays below 1.0 (65,536) in size even at the quarter turns, because the entries
        // are taken at the middle of a step and truncated.
        ASSERT_LE(std::abs(SINE_TABLE[i]), 65535) << "entry " << i;
    }
}

TEST(AngleTables, TangentFollowsTheFormulaButForTwentyOnePairs) {
    const std::vector<Row> lower = {{0, -170910304}, {1, -56965752}, {3, -24413316}, {4, -18988036},
                                    {8, -10052327},  {17, -4882318}, {25, -3350381}, {42, -2009771},
                                    {47, -1798063},  {49, -1725348}, {62, -1366084}, {78, -1087164},
                                    {86, -986361},   {92, -922186},  {122, -695462}, {130, -652568},
                                    {142, -597229},  {154, -550455}, {156, -543354}, {272, -308983},
                                    {625, -125959}};
    std::map<std::size_t, Fixed> stored;
    for (const auto& r : lower) {
        stored[r.index] = static_cast<Fixed>(r.value);
        // Each listed entry stands for two: entry 625 at -125,959 also sets entry 3470 to
        // +125,959.
        stored[4095 - r.index] = static_cast<Fixed>(-r.value);
    }
    for (std::size_t i = 0; i < TANGENT_TABLE_SIZE; ++i) {
        const Fixed formula = reference_tangent(i);
        if (stored.contains(i)) {
            const Fixed off = std::abs(stored[i] - formula);
            // A lower bound of 1 rejects a listed entry that does not depart at all; the upper
            // bound of 6 catches a mistyped value.
            EXPECT_TRUE(off >= 1 && off <= 6) << "entry " << i << " departs by " << off;
            // Departures occur only on the steep part of the curve; the flattest listed one, entry
            // 625, is about 1.92 in size.
            EXPECT_GT(std::abs(formula), 1.9 * 65536) << "entry " << i;
            ASSERT_EQ(TANGENT_TABLE[i], stored[i]) << "entry " << i;
        } else {
            ASSERT_EQ(TANGENT_TABLE[i], formula) << "entry " << i;
        }
    }
}

// The screen mapping rests on these properties: the focal length is divided by a tangent entry, so
// none may be 0, and the column search needs columns that never rise as the angle grows.
TEST(AngleTables, TangentIsIncreasingAntisymmetricAndNeverZero) {
    for (std::size_t i = 0; i < TANGENT_TABLE_SIZE; ++i) {
        ASSERT_NE(TANGENT_TABLE[i], 0) << i;
        ASSERT_EQ(TANGENT_TABLE[4095 - i], -TANGENT_TABLE[i]) << i;
        if (i > 0) {
            ASSERT_GT(TANGENT_TABLE[i], TANGENT_TABLE[i - 1]) << i;
        }
    }
}

TEST(AngleTables, ArctangentFollowsTheFormulaButRoundsTwentyNineEntriesDown) {
    const std::vector<std::size_t> rounded_down = {
        23,   36,   115,  136,  272,  277,  599,  627,  652,  719,  726,  743,  979,  1220, 1243,
        1475, 1497, 1542, 1545, 1559, 1563, 1570, 1594, 1623, 1719, 1773, 1786, 1913, 1975};
    // One float step changes the integer by an amount that depends on its size. Between 2^22 and
    // 2^23 floats are 0.5 apart, so 7,676,436 drops to 7,676,435.5 and truncates to 7,676,435;
    // between 2^25 and 2^26 they are 4 apart, so 38,343,528 drops to 38,343,524.
    EXPECT_EQ(static_cast<Angle>(reference_arctangent(23)), 7676436u);
    EXPECT_EQ(ARCTANGENT_TABLE[23], 7676435u);
    EXPECT_EQ(static_cast<Angle>(reference_arctangent(115)), 38343528u);
    EXPECT_EQ(ARCTANGENT_TABLE[115], 38343524u);
    for (std::size_t i = 0; i < ARCTANGENT_TABLE_SIZE; ++i) {
        const bool down = std::ranges::find(rounded_down, i) != rounded_down.end();
        const float single = reference_arctangent(i);
        const float stored = down ? std::nextafter(single, 0.0f) : single;
        ASSERT_EQ(ARCTANGENT_TABLE[i], static_cast<Angle>(stored)) << "entry " << i;
        if (i > 0) {
            // Rounding an entry down must not take it below its predecessor, or a steeper slope
            // could give a smaller angle.
            ASSERT_GE(ARCTANGENT_TABLE[i], ARCTANGENT_TABLE[i - 1]) << "entry " << i;
        }
    }
}

struct LookupCase {
    Angle angle;
    Fixed value;
};

TEST(AngleLookups, SineAndCosine) {
    const std::vector<LookupCase> sine = {
        {0, 25},          {0x7FFFF, 25},  // the low 19 bits are ignored
        {0x80000, 75},    {0x40000000, 65535}, {0x80000000, -25}, {0xC0000000, -65535},
        {0xFFFFFFFF, -25}};
    // The cosine index is the fine step plus 2,048 with no wrap: 0xFFFFFFFF is step 8,191 and
    // reads entry 10,239, the last one.
    const std::vector<LookupCase> cosine = {{0, 65535},
                                            {0x40000000, -25},
                                            {0x80000000, -65535},
                                            {0xC0000000, 25},
                                            {0xFFFFFFFF, SINE_TABLE[10239]},
                                            {0xFFFFFFFF, 65535}};
    for (const auto& c : sine) EXPECT_EQ(sine_lookup(c.angle), c.value) << std::hex << c.angle;
    for (const auto& c : cosine) EXPECT_EQ(cosine_lookup(c.angle), c.value) << std::hex << c.angle;
}

TEST(AngleLookups, TangentFoldsBeyondAQuarterTurn) {
    // The index is the folded angle plus a quarter turn, shifted right by 19: 0x20000000 gives
    // 0x60000000 >> 19 = 3,072. For 0xC0000000 that sum wraps to 0, which is the first entry.
    const std::vector<LookupCase> cases = {
        {0, 25},
        {0xFFFFFFFF, -25},
        {0x80000000, 25},          // folded onto 0
        {0x7FFFFFFF, -25},         // folded onto -1
        {0x20000000, 65586},       // 45 degrees: entry 3,072
        {0x3FFFFFFF, 170910304},   // last entry
        {0x40000000, 170910304},   // index 4,096 clamped to the last entry
        {0x40000001, -170910304},  // folded to just past -90 degrees
        {0xBFFFFFFF, 170910304},   // folded to just short of +90 degrees
        {0xC0000000, -170910304},  // first entry, not folded
    };
    for (const auto& c : cases) EXPECT_EQ(tangent_lookup(c.angle), c.value) << std::hex << c.angle;
}

TEST(AngleLookups, SlopeToAngle) {
    struct Case {
        std::uint32_t num, den;
        Angle angle;
    };
    // The index is num × 8 over den / 256, so 1 / 512 reads entry 8 / 2 = 4. In the last row the
    // product wraps to 2^23 and den / 256 is also 2^23, which gives entry 1.
    const std::vector<Case> cases = {
        {0, 511, 0x20000000},  // den below 512: 45 degrees whatever num is
        {0xFFFFFFFF, 0, 0x20000000},
        {0, 512, 0},
        {1, 512, ARCTANGENT_TABLE[4]},
        {32768, 65536, 0x12E40520},  // index 1,024
        {65536, 65536, 0x20000000},
        {3 * 65536, 65536, 0x20000000},  // index clamped to 2,048
        // num × 8 wraps: 2^29 × 8 is 0, not 2^32.
        {1u << 29, 1u << 31, 0},
        {(1u << 29) + (1u << 20), 1u << 31, ARCTANGENT_TABLE[1]},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(slope_to_angle(c.num, c.den), c.angle) << c.num << " / " << c.den;
    }
}

// The quotient in double precision gives the table's entry for the integer quotient: at the edges
// of the divisor and of the quotient, where num * 8 wraps, and over many random pairs.
TEST(AngleLookups, SlopeToAngleIsTheTablesEntryForTheIntegerQuotient) {
    // The pair 0x1FFFFFFF / 0x20000000 has the largest product that does not wrap, with a quotient
    // just under 2,048 that must truncate to 2,047; one more in num wraps the product to 0.
    const std::pair<std::uint32_t, std::uint32_t> edges[] = {
        {0, 512},
        {511, 511},
        {512, 512},
        {1, 767},
        {767, 768},
        {0x10000, 0x10000},
        {0x1FFFFFFF, 0x20000000},
        {0x20000000, 0x20000001},
        {0xFFFFFFFF, 0xFFFFFFFF},
        {0x7FFFFFFF, 0x80000000},
        {255, 0x100},
        {2047, 0x20000},
    };
    // The table's entry for the quotient taken in integers.
    const auto by_integers = [](std::uint32_t num, std::uint32_t den) {
        if (den < 512) return ARCTANGENT_TABLE[2048];
        return ARCTANGENT_TABLE[std::min<std::uint32_t>((num * 8u) / (den >> 8), 2048)];
    };
    for (const auto& [num, den] : edges)
        EXPECT_EQ(slope_to_angle(num, den), by_integers(num, den)) << num << "/" << den;
    std::mt19937 random(7);
    std::uniform_int_distribution<std::uint32_t> any;
    for (int i = 0; i < 1000000; ++i) {
        // The varying shift spreads den over all magnitudes; shifts of 23 and more leave it below
        // 512 and exercise the 45-degree exit.
        std::uint32_t den = any(random) >> (i % 32);
        // Keeps num within 0..den, as the lookup requires. The 64-bit 1 stops den + 1 from
        // wrapping to 0 when den is 0xFFFFFFFF.
        const std::uint32_t num = den == 0 ? 0 : any(random) % (den + 1ull);
        ASSERT_EQ(slope_to_angle(num, den), by_integers(num, den)) << num << "/" << den;
    }
}

TEST(ScreenMapping, ColumnForViewAngle) {
    struct Case {
        Angle angle;
        std::uint32_t column;
    };
    // The position is rounded up to a whole column. Angle 0 reads tangent 25, which puts it about
    // 0.06 left of the centre at 160.0, so it rounds up to 160; one fine step to the right lies
    // about 0.06 past the centre and gives 161. Straight behind, 0x80000000, folds onto 0 and also
    // gives 160.
    const std::vector<Case> cases = {
        {0, 160},          {0x80000, 160},    {0xFFF80000, 161}, {0x1FF80000, 1},
        {0x20000000, 1},   {0x20080000, 0},   {0xE0200000, 319}, {0xE0180000, 320},
        {0xE0000000, 320}, {0xC0000000, 320}, {0x40000000, 0},   {0x80000000, 160},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(column_for_view_angle(c.angle, 320, 0x20000000), c.column) << std::hex << c.angle;
    }
    // From one step past the left edge to the last step before 90 degrees, column 0 must hold both
    // where the position itself falls off the screen and where the tangent exceeds 2.0 and the
    // position is not computed.
    for (Angle a = 0x20080000; a <= 0x3FF80000; a += FINE_STEP) {
        ASSERT_EQ(column_for_view_angle(a, 320, 0x20000000), 0u) << std::hex << a;
    }
}

TEST(ScreenMapping, ViewAngleForColumn) {
    struct Case {
        std::uint32_t x;
        Angle angle;
    };
    // Several angles can share a column, and the smallest is wanted: 0 and 0x80000 both map to
    // 160, so the answer is 0. Column 0 needs 0x20080000, one step past the half field of view,
    // because 0x20000000 itself still maps to 1.
    const std::vector<Case> cases = {
        {0, 0x20080000}, {1, 0x1FE00000},   {2, 0x1FC00000},   {159, 0x00400000},
        {160, 0},        {161, 0xFFC00000}, {318, 0xE0400000}, {319, 0xE0200000},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(view_angle_for_column(c.x, 320, 0x20000000), c.angle) << c.x;
    }
}

// Each column's angle is the smallest on the fine-step grid whose column is at most x: the next
// smaller angle lies right of x.
TEST(ScreenMapping, ViewAngleForColumnInvertsColumnForViewAngle) {
    struct Screen {
        std::uint32_t width;
        Angle half_fov;
    };
    const std::vector<Screen> screens = {{320, 0x20000000}, {640, 0x20000000}, {200, 0x1C000000}};
    for (const auto& s : screens) {
        // x stops at width - 1, because the search does not end for larger values.
        for (std::uint32_t x = 0; x < s.width; ++x) {
            const Angle a = view_angle_for_column(x, s.width, s.half_fov);
            ASSERT_EQ(a % FINE_STEP, 0u) << s.width << " " << x;
            ASSERT_LE(column_for_view_angle(a, s.width, s.half_fov), x) << s.width << " " << x;
            // Together with the check above this pins the smallest angle, since columns do not
            // rise as the angle grows. At the centre a is 0 and the subtraction wraps to
            // 0xFFF80000, one step to the right, as intended.
            ASSERT_GT(column_for_view_angle(a - FINE_STEP, s.width, s.half_fov), x)
                << s.width << " " << x;
        }
    }
}

}  // namespace
}  // namespace engine_core::geometry
