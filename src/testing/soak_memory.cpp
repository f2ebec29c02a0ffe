#include "testing/soak_memory.hpp"

#include <algorithm>

namespace testing_support {

namespace {

std::int64_t difference(std::uint64_t from, std::uint64_t to) {
    return static_cast<std::int64_t>(to) - static_cast<std::int64_t>(from);
}

}  // namespace

MemoryTrend memory_trend(std::span<const MemorySample> samples, std::uint64_t slack,
                         std::uint64_t settled) {
    MemoryTrend trend;
    if (samples.size() < 2) return trend;
    const MemorySample& first = samples.front();
    const MemorySample& last = samples.back();
    trend.heap_growth = difference(first.heap_bytes, last.heap_bytes);
    trend.cache_growth = difference(first.cache_bytes, last.cache_bytes);
    const std::uint64_t from = std::max(first.frame + (last.frame - first.frame) / 2, settled);
    const auto found = std::find_if(samples.begin(), samples.end(),
                                    [&](const MemorySample& s) { return s.frame >= from; });
    const auto middle = found == samples.end() ? samples.end() - 1 : found;
    trend.from_frame = middle->frame;
    const auto beyond_cache = [](const MemorySample& s) {
        return difference(s.cache_bytes, s.heap_bytes);
    };
    std::int64_t peak_before = beyond_cache(first);
    for (auto s = samples.begin(); s <= middle; ++s)
        peak_before = std::max(peak_before, beyond_cache(*s));
    std::int64_t peak_after = peak_before;
    for (auto s = middle + 1; s < samples.end(); ++s)
        peak_after = std::max(peak_after, beyond_cache(*s));
    trend.last_half_growth = peak_after - peak_before;
    trend.flat = trend.last_half_growth <= static_cast<std::int64_t>(slack);
    return trend;
}

}  // namespace testing_support
