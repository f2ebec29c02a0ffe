// The block-map conversion on arbitrary bytes.
#include "engine_core/wad_system/defs/block_map.hpp"

#include <cstddef>
#include <cstdint>
#include <span>

using engine_core::wad_system::defs::block_map::BlockMap;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto map = BlockMap::try_from(std::span(data, size));
    // Rejected input is a normal outcome; an accepted map must have one offset per block, counted
    // in size_t to avoid narrower overflow.
    if (map && map->offsets.size() != std::size_t{map->columns} * map->rows) __builtin_trap();
    return 0;
}
