/*
 * Checks the table by samples and by its count of different values, then the draws through one
 * full cycle of the index.
 */
#include "engine_core/random/random.hpp"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace engine_core::random {
namespace {

// Takes rand by reference, so the caller can check afterwards where the index stopped.
std::vector<unsigned> draw(Rand& rand, int count) {
    std::vector<unsigned> values;
    for (int i = 0; i < count; ++i) values.push_back(next_random(rand));
    return values;
}

TEST(RandomTable, HoldsTheKnownValuesAtItsEdges) {
    struct Case {
        std::size_t index;
        unsigned value;
    };
    for (const auto [index, value] :
         {Case{0, 0}, Case{1, 8}, Case{15, 21}, Case{16, 211}, Case{83, 0}, Case{158, 255},
          Case{254, 236}, Case{255, 249}}) {
        EXPECT_EQ(RANDOM_TABLE[index], value) << "index " << index;
    }
    EXPECT_EQ(std::set<unsigned>(RANDOM_TABLE.begin(), RANDOM_TABLE.end()).size(), 166u);
}

// 257 draws are one more than the table holds: the index climbs from 0 to 255, wraps to 0 on draw
// 256 and stops at 1, which draw 1 had read too.
TEST(NextRandom, StartsAfterTheFirstEntryAndRepeatsEvery256Draws) {
    Rand rand;
    const auto values = draw(rand, 257);
    EXPECT_EQ((std::vector<unsigned>(values.begin(), values.begin() + 4)),
              (std::vector<unsigned>{8, 109, 220, 222}));
    EXPECT_EQ(values[254], 249u);  // the 255th draw
    EXPECT_EQ(values[255], 0u);    // the 256th
    EXPECT_EQ(values[256], 8u);    // and round again
    EXPECT_EQ(rand.index, 1);
    EXPECT_EQ(rand.spare_index, 0);
}

}  // namespace
}  // namespace engine_core::random
