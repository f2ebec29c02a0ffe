/*
 * Checks the built-in palette at chosen entries, both as stored and as shown after gamma and the
 * clearing of the low bits, and then the gamma table by itself.
 */
#include "engine_core/video_system/palette.hpp"

#include <gtest/gtest.h>

namespace engine_core::video_system {
namespace {

TEST(Palette, TellingRowsAreStoredAndShownAsGiven) {
    struct Case {
        std::size_t index;
        Rgb stored, shown;
    };
    // In row 64, 191 keeps its value in the gamma table and drops to 188 when the two low bits go,
    // while 123 first becomes 124, which has none to lose.
    const Case cases[] = {
        {0, {0, 0, 0}, {0, 0, 0}},
        {1, {31, 23, 11}, {32, 24, 12}},
        {4, {255, 255, 255}, {252, 252, 252}},
        {64, {191, 123, 75}, {188, 124, 76}},
        {96, {131, 131, 131}, {128, 128, 128}},
        {176, {255, 0, 0}, {252, 0, 0}},
        {184, {155, 0, 0}, {152, 0, 0}},
        {209, {255, 235, 219}, {252, 232, 216}},
        {231, {255, 255, 0}, {252, 252, 0}},
        {255, {167, 107, 107}, {164, 108, 108}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(BUILT_IN_PALETTE[c.index], c.stored) << "index " << c.index;
        EXPECT_EQ(shown_colour(BUILT_IN_PALETTE[c.index]), c.shown) << "index " << c.index;
    }
}

TEST(Palette, GammaAddsOneBelowTheMiddleOnly) {
    struct Case {
        unsigned in, out;
    };
    // Both ends of the table and both sides of the change at 128 are covered.
    for (const Case c : {Case{0, 1}, Case{126, 127}, Case{127, 128}, Case{128, 128}, Case{200, 200},
                         Case{255, 255}}) {
        EXPECT_EQ(GAMMA_TABLE[c.in], c.out) << "entry " << c.in;
    }
}

}  // namespace
}  // namespace engine_core::video_system
