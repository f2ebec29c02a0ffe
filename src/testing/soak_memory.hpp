#pragma once
// The soak's memory check. After the warm-up the soak samples the live heap together with the
// bytes the lump cache holds. The cache keeps filling with each new level's lumps until it reaches
// its capacity, and buffers sized for a level grow until the largest level has been seen: both
// stop. A leak does not. So memory counts as flat when, over the last half of the run, the heap
// grew by at most the slack more than the cache did.

#include <cstdint>
#include <span>

namespace testing_support {

struct MemorySample {
    std::uint64_t frame = 0;
    std::uint64_t heap_bytes = 0;   // live heap
    std::uint64_t cache_bytes = 0;  // of it, the lump cache's
};

struct MemoryTrend {
    std::int64_t heap_growth = 0;   // first sample to last
    std::int64_t cache_growth = 0;  // first sample to last
    // Heap growth beyond the cache's own, from the middle of the run (the first sample at or
    // after the frame halfway between the first and the last) to the last sample.
    std::int64_t last_half_growth = 0;
    bool flat = true;
};

inline constexpr std::uint64_t MEMORY_SLACK = std::uint64_t{256} << 10;

// Samples in the order taken; fewer than two leave nothing to compare and count as flat.
MemoryTrend memory_trend(std::span<const MemorySample> samples, std::uint64_t slack = MEMORY_SLACK);

}  // namespace testing_support
