#pragma once
// The sample levels that the level fuzz targets edit, and that their first inputs name: the small
// ones. One load of a level of real size takes as long under the fuzzing build as hundreds of
// small ones, and it runs the same code.

#include <algorithm>
#include <cstddef>
#include <vector>

#include "testing/sample_wad.hpp"

namespace testing_support {

inline constexpr std::size_t FUZZ_LEVEL_MAX_ROOMS = 64;

// The sample levels of at most FUZZ_LEVEL_MAX_ROOMS rooms, in sample order.
inline std::vector<SampleLevel> fuzz_sample_levels() {
    std::vector<SampleLevel> levels = sample_levels();
    std::erase_if(levels, [](const SampleLevel& level) {
        return level.description.rooms.size() > FUZZ_LEVEL_MAX_ROOMS;
    });
    return levels;
}

}  // namespace testing_support
