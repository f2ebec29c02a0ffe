#include "testing/soak_memory.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace testing_support {
namespace {

constexpr std::uint64_t KIB = 1024;
constexpr std::uint64_t MIB = 1024 * KIB;
constexpr std::uint64_t BASE_HEAP = 37 * MIB;

using Figure = std::function<std::uint64_t(std::uint64_t frame)>;

// Samples as the soak takes them: every 1,000 frames from the warm-up on, and the last frame.
std::vector<MemorySample> run(std::uint64_t frames, const Figure& heap_beyond_cache,
                              const Figure& cache) {
    std::vector<MemorySample> samples;
    const auto take = [&](std::uint64_t frame) {
        samples.push_back(
            {frame, BASE_HEAP + cache(frame) + heap_beyond_cache(frame), cache(frame)});
    };
    for (std::uint64_t frame = 1'000; frame < frames; frame += 1'000) take(frame);
    take(frames - 1);
    return samples;
}

// A figure that rises evenly from 0 at `from` to `by` at `to` and then stays.
Figure rise(std::uint64_t from, std::uint64_t to, std::uint64_t by) {
    return [=](std::uint64_t frame) -> std::uint64_t {
        if (frame <= from) return 0;
        if (frame >= to) return by;
        return by * (frame - from) / (to - from);
    };
}

Figure none() {
    return [](std::uint64_t) -> std::uint64_t { return 0; };
}

// A leak of `bytes` per frame from `from` on.
Figure leak(std::uint64_t bytes, std::uint64_t from = 0) {
    return [=](std::uint64_t frame) -> std::uint64_t {
        return frame > from ? (frame - from) * bytes : 0;
    };
}

struct Case {
    std::string name;
    Figure heap_beyond_cache;
    Figure cache;
    bool flat;
};

TEST(SoakMemory, TellsTheCacheAndSettlingBuffersFromALeak) {
    const std::vector<Case> cases = {
        {"nothing grows", none(), none(), true},
        // The lump cache takes on new levels' lumps for a while after the warm-up.
        {"the cache fills after the warm-up", none(), rise(1'000, 20'000, 5 * MIB), true},
        {"the cache still fills in the last half", none(), rise(1'000, 99'000, 6 * MIB), true},
        // Buffers sized per level grow until the largest level has been seen, then stay.
        {"per-level buffers settle in the first half", rise(1'000, 40'000, 3 * MIB), none(), true},
        {"a few pages of noise", [](std::uint64_t f) { return (f / 1'000 % 3) * 40 * KIB; },
         rise(1'000, 20'000, 4 * MIB), true},
        {"a leak of 64 bytes a frame", leak(64), none(), false},
        {"a leak of 8 bytes a frame", leak(8), none(), false},
        {"a leak while the cache fills", leak(64), rise(1'000, 99'000, 6 * MIB), false},
        {"a leak that starts late", leak(64, 70'000), none(), false},
        // A leak of 10 KiB at each of the 250 level loads.
        {"a leak at every load", [](std::uint64_t f) { return f / 400 * 10 * KIB; }, none(), false},
    };
    for (const Case& c : cases) {
        const MemoryTrend trend = memory_trend(run(100'000, c.heap_beyond_cache, c.cache));
        EXPECT_EQ(trend.flat, c.flat) << c.name << ": " << trend.last_half_growth << " bytes";
    }
}

TEST(SoakMemory, ReportsGrowthOverTheRunAndBeyondTheCacheInTheLastHalf) {
    const MemoryTrend trend =
        memory_trend(run(100'000, rise(51'000, 99'999, 300 * KIB), rise(1'000, 20'000, 5 * MIB)));
    EXPECT_EQ(trend.heap_growth, static_cast<std::int64_t>(5 * MIB + 300 * KIB));
    EXPECT_EQ(trend.cache_growth, static_cast<std::int64_t>(5 * MIB));
    EXPECT_EQ(trend.last_half_growth, static_cast<std::int64_t>(300 * KIB));
    EXPECT_FALSE(trend.flat);
}

TEST(SoakMemory, TheSlackIsTheMostTheLastHalfMayGrow) {
    const std::vector<MemorySample> at_slack = {
        {1'000, BASE_HEAP, 0}, {2'000, BASE_HEAP, 0}, {3'000, BASE_HEAP + MEMORY_SLACK, 0}};
    EXPECT_TRUE(memory_trend(at_slack).flat);
    std::vector<MemorySample> above = at_slack;
    above.back().heap_bytes += 1;
    EXPECT_FALSE(memory_trend(above).flat);
    EXPECT_TRUE(memory_trend(above, MEMORY_SLACK + 1).flat);
}

TEST(SoakMemory, FewerThanTwoSamplesCountAsFlat) {
    EXPECT_TRUE(memory_trend({}).flat);
    const std::vector<MemorySample> one = {{1'000, BASE_HEAP, 0}};
    EXPECT_TRUE(memory_trend(one).flat);
}

}  // namespace
}  // namespace testing_support
