#include "engine_core/geometry/components.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

namespace engine_core::geometry {
namespace {

constexpr Fixed F(double v) {
    return static_cast<Fixed>(v * FRACUNIT);
}

struct SlopeCase {
    const char* line;
    std::array<std::int32_t, 4> map_units;  // x1, y1, x2, y2 as in the lump
    LineSlope expected;
};

// The extents are formed as the line loader forms them: 16.16 vertexes, wrapping differences.
TEST(ClassifySlope, LinesFromMapUnits) {
    const std::vector<SlopeCase> cases = {
        {"up the y axis", {0, 0, 0, 5}, LineSlope::Vertical},
        {"along the x axis", {0, 0, 5, 0}, LineSlope::Horizontal},
        {"a single point", {0, 0, 0, 0}, LineSlope::Vertical},
        {"rising", {0, 0, 2, 3}, LineSlope::Positive},
        {"falling", {0, 0, 2, -3}, LineSlope::Negative},
        {"falling leftwards", {0, 0, -2, 3}, LineSlope::Negative},
        {"rising leftwards", {0, 0, -2, -3}, LineSlope::Positive},
        // dy of 40,000 units does not fit in 16.16 and wraps to a negative extent.
        {"dy wraps", {0, -20000, 1, 20000}, LineSlope::Negative},
    };
    for (const auto& c : cases) {
        const auto [x1, y1, x2, y2] = c.map_units;
        const Fixed dx = wrapping_sub(to_fixed(x2), to_fixed(x1));
        const Fixed dy = wrapping_sub(to_fixed(y2), to_fixed(y1));
        EXPECT_EQ(classify_slope(dy, dx), c.expected) << c.line;
    }
}

TEST(ClassifySlope, QuotientIsTestedOnItsLowBits) {
    // 32,767.0 / (1/65,536) is 0x7FFF0000 × 65,536, whose low 32 bits are 0: not positive.
    EXPECT_EQ(classify_slope(F(32767), 1), LineSlope::Negative);
    // 1.0 / 2.0 is a quotient of 0x8000: positive.
    EXPECT_EQ(classify_slope(F(1), F(2)), LineSlope::Positive);
    // A quotient that truncates to 0 (tiny dy over a long dx) is not positive.
    EXPECT_EQ(classify_slope(1, F(2)), LineSlope::Negative);
}

// The class of the quotient's low 32 bits, by division alone.
LineSlope slope_by_division(Fixed dy, Fixed dx) {
    if (dx == 0) return LineSlope::Vertical;
    if (dy == 0) return LineSlope::Horizontal;
    const auto q = static_cast<std::int32_t>((std::int64_t{dy} * FRACUNIT) / dx);
    return q > 0 ? LineSlope::Positive : LineSlope::Negative;
}

// Extents around the edges where the quotient leaves 32 bits (|dy| = 2^15 × |dx|) and where it
// truncates to 0 (|dy| × 2^16 = |dx|), in all four sign combinations, and the extreme extents.
TEST(ClassifySlope, AgreesWithTheQuotientAtItsEdges) {
    std::vector<Fixed> extents = {1,      2,       3,       7,         0x7FFF,
                                  0x8000, 0x10000, 0x10001, 123456789, INT32_MAX};
    const std::vector<std::int64_t> bases = {1, 2, 3, 5, 0x7FFF, 0x10000, 65535, 65537};
    for (const std::int64_t b : bases) {
        for (const std::int64_t edge : {b << 15, b << 16}) {
            for (std::int64_t d = -2; d <= 2; ++d)
                if (edge + d > 0 && edge + d <= INT32_MAX) extents.push_back(Fixed(edge + d));
        }
    }
    for (const Fixed dy : extents) {
        for (const Fixed dx : extents) {
            for (const auto& [sy, sx] : {std::pair{1, 1}, {1, -1}, {-1, 1}, {-1, -1}}) {
                EXPECT_EQ(classify_slope(sy * dy, sx * dx), slope_by_division(sy * dy, sx * dx))
                    << "dy " << sy * dy << " dx " << sx * dx;
            }
        }
    }
    // The most negative extents, whose magnitude does not fit in 32 bits.
    for (const Fixed other : {1, -1, 0x8000, -0x10000, INT32_MAX, INT32_MIN}) {
        EXPECT_EQ(classify_slope(INT32_MIN, other), slope_by_division(INT32_MIN, other)) << other;
        EXPECT_EQ(classify_slope(other, INT32_MIN), slope_by_division(other, INT32_MIN)) << other;
    }
}

TEST(LineBoundingBox, SmallerAndLargerOfEachAxis) {
    struct Case {
        std::array<Fixed, 4> points;
        std::array<Fixed, 4> box;
    };
    const std::vector<Case> cases = {
        {{F(10), F(-4), F(-6), F(8)}, {F(-4), F(8), F(-6), F(10)}},
        {{F(-6), F(8), F(10), F(-4)}, {F(-4), F(8), F(-6), F(10)}},
        {{F(3), F(3), F(3), F(3)}, {F(3), F(3), F(3), F(3)}},
        // Signed comparisons: the most negative value is the smallest.
        {{INT32_MIN, INT32_MAX, INT32_MAX, INT32_MIN},
         {INT32_MIN, INT32_MAX, INT32_MIN, INT32_MAX}},
    };
    for (const auto& c : cases) EXPECT_EQ(line_bounding_box(c.points), c.box);
}

BranchNode partition(Fixed x, Fixed y, Fixed dx, Fixed dy) {
    BranchNode node;
    node.x = x;
    node.y = y;
    node.dx = dx;
    node.dy = dy;
    return node;
}

TEST(PointOnBackSide, SideOfThePartitionLine) {
    struct Case {
        const char* what;
        BranchNode node;
        Fixed x, y;
        bool back;
    };
    const BranchNode along_x = partition(0, 0, F(64), 0);
    const BranchNode diagonal = partition(F(10), F(10), F(-32), F(32));
    const BranchNode fractional = partition(0, 0, F(1.5), F(1));
    const BranchNode whole = partition(0, 0, F(1), F(1));
    const BranchNode degenerate = partition(F(5), F(5), 0, 0);
    const std::vector<Case> cases = {
        {"left of +x", along_x, 0, F(1), true},
        {"right of +x", along_x, 0, F(-1), false},
        {"on the line", along_x, F(5), 0, true},
        {"behind the start, on the line", along_x, F(-100), 0, true},
        {"left of a diagonal", diagonal, F(0), F(0), true},
        {"right of a diagonal", diagonal, F(20), F(20), false},
        {"on a diagonal", diagonal, F(0), F(20), true},
        // With dx = 1.5 the point would lie left of the line; only 1.0 counts, and it lies right.
        {"fraction bits of dx ignored", fractional, F(3), F(2.5), false},
        {"as with dx = 1.0", whole, F(3), F(2.5), false},
        // The shifted products round toward minus infinity: the least step right of the line
        // gives -1, not 0.
        {"least step right", along_x, 0, -1, false},
        {"least step left", along_x, 0, 1, true},
        {"degenerate, far right", degenerate, F(1000), F(-1000), true},
        {"degenerate, far left", degenerate, F(-1000), F(1000), true},
        {"degenerate, on the point", degenerate, F(5), F(5), true},
        // x - node.x = -64,000.0 wraps to +1,536.0, which lies right of a line heading +y.
        {"difference wraps", partition(F(32000), 0, 0, F(64)), F(-32000), 0, false},
    };
    for (const auto& c : cases) EXPECT_EQ(point_on_back_side(c.node, c.x, c.y), c.back) << c.what;
}

TEST(PointOnBackSide, LargeProductsAreFormedInSixtyFourBits) {
    // 32,767.0 × 32,767 is about 2^46 before the shift: in 32 bits it would overflow.
    const BranchNode node = partition(0, 0, F(32767), F(32767));
    EXPECT_FALSE(point_on_back_side(node, F(32767), F(32766)));
    EXPECT_TRUE(point_on_back_side(node, F(32766), F(32767)));
}

TEST(BspChild, KeepsItsTagAndEntity) {
    const framework::Entity e{7, 2};
    EXPECT_TRUE(BspChild::node(e).is_node());
    EXPECT_TRUE(BspChild::sub_sector(e).is_sub_sector());
    EXPECT_EQ(BspChild::sub_sector(e).entity, e);
    EXPECT_NE(BspChild::node(e), BspChild::sub_sector(e));
}

}  // namespace
}  // namespace engine_core::geometry
