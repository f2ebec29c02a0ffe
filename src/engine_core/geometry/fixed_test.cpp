/*
 * Checks the 16.16 operations at raw values where rounding down, truncation and 32-bit wrapping
 * give different answers. The expectations share no state, and the multiply and divide loops print
 * both operands when a row fails.
 */
#include "engine_core/geometry/fixed.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace engine_core::geometry {
namespace {

struct BinaryCase {
    Fixed a, b, result;
};

TEST(Fixed, MultiplyShiftsTheWideProductArithmetically) {
    const std::vector<BinaryCase> cases = {
        {FRACUNIT * 3 / 2, 2 * FRACUNIT, 3 * FRACUNIT},
        {-FRACUNIT * 3 / 2, FRACUNIT * 3 / 2, -FRACUNIT * 9 / 4},
        {-1, 1, -1},  // rounds toward minus infinity, not toward zero
        {1, 1, 0},
        {INT32_MIN, FRACUNIT, INT32_MIN},
        // 32,767.0 × 4.0 = 131,068.0 keeps only its low 32 bits.
        {0x7FFF0000, 4 * FRACUNIT, static_cast<Fixed>(0xFFFC0000)},
    };
    for (const auto& c : cases) EXPECT_EQ(fixed_mul(c.a, c.b), c.result) << c.a << " * " << c.b;
}

TEST(Fixed, DivideTruncatesTowardZero) {
    // The dividend is scaled before it is divided: -1 / 2.0 becomes -65,536 / 131,072, which
    // truncates to 0, and the raw pair -3 / 2 becomes -196,608 / 2 = -98,304, which is -1.5.
    const std::vector<BinaryCase> cases = {
        {3 * FRACUNIT, 2 * FRACUNIT, FRACUNIT * 3 / 2},
        {-1, 2 * FRACUNIT, 0},
        {-3, 2, -FRACUNIT * 3 / 2},
        {INT32_MIN, -FRACUNIT, INT32_MIN},  // 32,768.0 wraps to -32,768.0
    };
    for (const auto& c : cases) EXPECT_EQ(fixed_div(c.a, c.b), c.result) << c.a << " / " << c.b;
}

TEST(Fixed, SumsAndDifferencesWrap) {
    EXPECT_EQ(wrapping_add(INT32_MAX, 1), INT32_MIN);
    EXPECT_EQ(wrapping_sub(INT32_MIN, 1), INT32_MAX);
    // 40,000.0 lies past the signed range, so the same bits read as -25,536.0.
    EXPECT_EQ(wrapping_sub(to_fixed(20000), to_fixed(-20000)), static_cast<Fixed>(40000u << 16));
    EXPECT_EQ(wrapping_neg(INT32_MIN), INT32_MIN);
    EXPECT_EQ(wrapping_neg(FRACUNIT), -FRACUNIT);
}

TEST(Fixed, IntegerConversions) {
    EXPECT_EQ(to_fixed(-4), -4 * FRACUNIT);
    EXPECT_EQ(to_fixed(32767), 0x7FFF0000);
    EXPECT_EQ(to_fixed(-32768), INT32_MIN);
    // The raw value -1 is -1/65,536, so rounding down gives -1 where truncation would give 0.
    EXPECT_EQ(fixed_to_int(-1), -1);
    EXPECT_EQ(fixed_to_int(FRACUNIT * 5 / 2), 2);
}

}  // namespace
}  // namespace engine_core::geometry
