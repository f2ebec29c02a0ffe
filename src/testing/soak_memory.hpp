#pragma once
// The soak's memory check. After the warm-up the soak samples the live heap together with the
// bytes the lump cache holds. The cache keeps filling with each new level's lumps until it reaches
// its capacity, and buffers sized for a level grow until the largest level has been seen: both
// stop. A leak does not. The heap also rises and falls with the level loaded at the time. So
// memory counts as flat when, in the last half of the run and after the first load of the last
// level the run loads, the heap beyond the cache's bytes never rises more than the slack above
// its highest before.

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
    // How far the heap beyond the cache's bytes rises after the middle sample (the first at or
    // after the frame halfway between the first and the last, and at or after the settled frame)
    // above its highest up to that sample.
    std::int64_t last_half_growth = 0;
    std::uint64_t from_frame = 0;  // the frame of the middle sample
    bool flat = true;
};

inline constexpr std::uint64_t MEMORY_SLACK = std::uint64_t{256} << 10;

// Samples in the order taken; fewer than two leave nothing to compare and count as flat.
// `settled` is the frame from which on every level the run loads had been loaded before.
MemoryTrend memory_trend(std::span<const MemorySample> samples, std::uint64_t slack = MEMORY_SLACK,
                         std::uint64_t settled = 0);

}  // namespace testing_support
