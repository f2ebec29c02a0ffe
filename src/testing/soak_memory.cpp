/*
 * Reduces a run's samples to signed growth figures between its first, middle and last ones, and
 * judges flatness from the second half alone.
 */
#include "testing/soak_memory.hpp"

#include <algorithm>

namespace testing_support {

namespace {

std::int64_t difference(std::uint64_t from, std::uint64_t to) {
    // Signed, so that a shrinking figure comes out negative.
    return static_cast<std::int64_t>(to) - static_cast<std::int64_t>(from);
}

}  // namespace

MemoryTrend memory_trend(std::span<const MemorySample> samples, std::uint64_t slack) {
    MemoryTrend trend;
    if (samples.size() < 2) return trend;
    const MemorySample& first = samples.front();
    const MemorySample& last = samples.back();
    trend.heap_growth = difference(first.heap_bytes, last.heap_bytes);
    trend.cache_growth = difference(first.cache_bytes, last.cache_bytes);
    const std::uint64_t halfway = first.frame + (last.frame - first.frame) / 2;
    // With ascending frames the last sample always qualifies, so the search finds one; frames
    // 1,000 to 99,999 give halfway 50,499.
    const MemorySample& middle = *std::find_if(
        samples.begin(), samples.end(), [&](const MemorySample& s) { return s.frame >= halfway; });
    trend.last_half_growth = difference(middle.heap_bytes, last.heap_bytes) -
                             difference(middle.cache_bytes, last.cache_bytes);
    // Shrinking over the last half counts as flat too.
    trend.flat = trend.last_half_growth <= static_cast<std::int64_t>(slack);
    return trend;
}

}  // namespace testing_support
