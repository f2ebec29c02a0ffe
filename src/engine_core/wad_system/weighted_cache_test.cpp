/*
 * Checks the weighted cache through its public calls alone: what insert accepts, what can be found
 * afterwards and what the weights add up to. An item enters cold and turns hot when get finds it,
 * so the tests call get to count a use, then insert more weight and look with peek at who was
 * evicted. Each test builds its own caches, so none depends on another.
 */
#include "engine_core/wad_system/weighted_cache.hpp"

#include <gtest/gtest.h>

#include <string>

namespace engine_core::wad_system {
namespace {

using Cache = WeightedCache<std::string, int>;

// Capacity 100, hot share 0.5: hot items weigh at most 50 together.
Cache small_cache() {
    return Cache(100, 0.5, 8);
}

TEST(WeightedCacheTest, StoresAndFinds) {
    Cache cache = small_cache();
    EXPECT_EQ(cache.get("a"), nullptr);
    EXPECT_TRUE(cache.insert("a", 1, 10));
    ASSERT_NE(cache.get("a"), nullptr);
    EXPECT_EQ(*cache.get("a"), 1);
    EXPECT_EQ(cache.weight(), 10u);

    EXPECT_TRUE(cache.insert("a", 2, 30));  // replaces value and weight
    EXPECT_EQ(*cache.get("a"), 2);
    // The key is still held once, and its old weight was taken off first: 30 in all, not 40.
    EXPECT_EQ(cache.size(), 1u);
    EXPECT_EQ(cache.weight(), 30u);
}

TEST(WeightedCacheTest, ItemAboveTheHotShareIsNotKept) {
    struct Case {
        std::uint64_t weight;
        bool kept;
    };
    // Half of 100 is 50, so 50 is the last weight accepted. 51 is refused although the empty cache
    // has room for it, and the refusal leaves the weight at 0.
    const Case cases[] = {{0, true}, {50, true}, {51, false}, {100, false}};
    for (const Case& c : cases) {
        Cache cache = small_cache();
        EXPECT_EQ(cache.insert("x", 1, c.weight), c.kept) << c.weight;
        EXPECT_EQ(cache.peek("x") != nullptr, c.kept) << c.weight;
        EXPECT_EQ(cache.weight(), c.kept ? c.weight : 0u);
    }
}

TEST(WeightedCacheTest, HotShareOfTheLumpCacheSettings) {
    const Cache cache(0x600000, 0.97, 500);
    EXPECT_EQ(cache.capacity(), 6'291'456u);
    // 6,291,456 times 0.97 is 6,102,712.32, and the fraction is dropped.
    EXPECT_EQ(cache.hot_capacity(), 6'102'712u);
}

TEST(WeightedCacheTest, ItemsUsedAgainOutliveItemsUsedOnce) {
    Cache cache = small_cache();
    cache.insert("flat", 1, 20);
    ASSERT_NE(cache.get("flat"), nullptr);  // now hot
    // The hot item and four cold ones fill the 100 exactly. From once4 on, each insert would make
    // 120, so the oldest cold item leaves: once0 first.
    for (int i = 0; i < 20; ++i) {
        cache.insert("once" + std::to_string(i), i, 20);
        EXPECT_LE(cache.weight(), cache.capacity());
    }
    EXPECT_NE(cache.peek("flat"), nullptr);
    EXPECT_EQ(cache.peek("once0"), nullptr);
    EXPECT_NE(cache.peek("once19"), nullptr);  // the newest always stays
}

TEST(WeightedCacheTest, HotItemsAboveTheHotShareTurnCold) {
    Cache cache = small_cache();
    for (const char* key : {"a", "b", "c"}) {
        cache.insert(key, 0, 20);
        cache.get(key);
    }
    // Hot would weigh 60: the least recently used hot item, a, turned cold.
    EXPECT_EQ(cache.hot_weight(), 40u);
    cache.insert("d", 0, 50);  // 110 in all: a cold item leaves first
    EXPECT_EQ(cache.peek("a"), nullptr);
    EXPECT_NE(cache.peek("b"), nullptr);
    EXPECT_NE(cache.peek("c"), nullptr);
    EXPECT_NE(cache.peek("d"), nullptr);
    EXPECT_EQ(cache.weight(), 90u);
}

TEST(WeightedCacheTest, NewItemStaysWhenOnlyHotItemsCanMakeRoom) {
    // A share of 0.9 lets both items of 45 be hot together; with 0.5 the second get would turn one
    // of them cold.
    Cache cache(100, 0.9, 8);
    cache.insert("a", 0, 45);
    cache.get("a");
    cache.insert("b", 0, 45);
    cache.get("b");
    cache.get("a");  // b is now the least recently used
    // 90 hot and 60 new make 150. The only cold item is c itself, so hot items leave by last use:
    // 105 without b, 60 without a.
    EXPECT_TRUE(cache.insert("c", 0, 60));
    EXPECT_NE(cache.peek("c"), nullptr);
    EXPECT_EQ(cache.peek("b"), nullptr);
    EXPECT_EQ(cache.peek("a"), nullptr);  // 105 was still too much
    EXPECT_EQ(cache.weight(), 60u);
    EXPECT_EQ(cache.hot_weight(), 0u);
}

TEST(WeightedCacheTest, UseRenewsAColdItem) {
    Cache cache = small_cache();
    cache.insert("a", 0, 30);
    cache.insert("b", 0, 30);
    cache.insert("c", 0, 30);
    cache.get("a");            // a turns hot; b is the oldest cold item
    cache.insert("d", 0, 30);  // 120: b leaves
    EXPECT_NE(cache.peek("a"), nullptr);
    EXPECT_EQ(cache.peek("b"), nullptr);
    EXPECT_NE(cache.peek("c"), nullptr);
    EXPECT_NE(cache.peek("d"), nullptr);
}

TEST(WeightedCacheTest, MovingKeepsTheItems) {
    Cache cache = small_cache();
    cache.insert("a", 7, 10);
    cache.get("a");
    cache.insert("b", 8, 10);
    Cache moved = std::move(cache);
    EXPECT_EQ(*moved.get("a"), 7);
    EXPECT_EQ(*moved.get("b"), 8);
    Cache assigned = small_cache();
    // The target holds an item beforehand, to show that the assignment drops the old contents and
    // does not merge them.
    assigned.insert("z", 1, 1);
    assigned = std::move(moved);
    EXPECT_EQ(assigned.peek("z"), nullptr);
    EXPECT_EQ(*assigned.get("a"), 7);
    // The gets above made a and b hot, 20 together. With c the total is 70 and with d 120, so c,
    // the older cold item, leaves.
    assigned.insert("c", 9, 50);
    assigned.insert("d", 9, 50);  // evictions still walk valid lists
    EXPECT_EQ(assigned.peek("c"), nullptr);
    EXPECT_EQ(assigned.weight(), 70u);
}

}  // namespace
}  // namespace engine_core::wad_system
