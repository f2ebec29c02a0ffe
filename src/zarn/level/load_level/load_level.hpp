#pragma once
// The level-loading frame: the requests and announcements of a level load.

#include <cstddef>
#include <cstdint>

namespace zarn::level::load_level {

// Asks for a level by episode and map number.
struct LoadLevel {
    std::uint32_t episode = 0;
    std::uint32_t map = 0;
};

// The lump index of the requested level's marker lump; the loaders read the lumps after it.
struct LoadLevelLump {
    std::size_t marker_lump = 0;
};

// Sent when every loader has run.
struct LoadLevelDone {};

}  // namespace zarn::level::load_level
