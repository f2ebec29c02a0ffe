/*
 * Decodes a block map in passes: the header, the offset table, a range test of the offsets, then
 * the list behind each offset. No list is read until every offset has passed. The lists are copied
 * one after another into a single vector, and an error at any point discards the map.
 */
#include "engine_core/wad_system/defs/block_map.hpp"

#include <fmt/format.h>

#include "engine_core/wad_system/little_endian.hpp"

namespace engine_core::wad_system::defs::block_map {

framework::Result<BlockMapHeader> BlockMapHeader::try_from(std::span<const std::uint8_t> b) {
    if (b.size() < size)
        return framework::fail(
            "Error while converting BlockMapHeader: header must be at least 8 bytes wide");
    return BlockMapHeader{le_i16(b, 0), le_i16(b, 2), le_u16(b, 4), le_u16(b, 6)};
}

framework::Result<BlockMap> BlockMap::try_from(std::span<const std::uint8_t> b) {
    FRAMEWORK_TRY_ASSIGN(auto header, BlockMapHeader::try_from(b));
    // Widened before multiplying, since 65535 x 65535 would overflow int.
    const std::size_t blocks = std::size_t{header.columns} * header.rows;
    // The lump must hold something after the offsets.
    if (b.size() <= BlockMapHeader::size + 2 * blocks)
        return framework::fail("Block offsets too short");

    BlockMap map;
    map.offsets.reserve(blocks);
    for (std::size_t i = 0; i < blocks; ++i)
        map.offsets.push_back(le_u16(b, BlockMapHeader::size + 2 * i));
    // Offsets count 16-bit words from the start of the lump. In a 13-byte lump offset 6 passes (12
    // < 13), but there are just 6 whole words, so its list comes out empty.
    for (std::uint16_t offset : map.offsets)
        if (2 * std::size_t{offset} >= b.size()) return framework::fail("Block list too short");

    const std::size_t words = b.size() / 2;  // a final odd byte is not read
    for (std::uint16_t offset : map.offsets) {
        for (std::size_t w = offset; w < words; ++w) {
            const std::uint16_t word = le_u16(b, 2 * w);
            if (word == 0xFFFF) break;
            // Tested before the push, so a total of exactly max_line_words is still accepted.
            if (map.lines.size() == max_line_words)
                return framework::fail(fmt::format(
                    "Error while converting BlockMap: block lists hold more than {} words!",
                    max_line_words));
            map.lines.push_back(static_cast<std::int16_t>(word));
        }
    }
    map.origin_x = to_fixed(header.origin_x);
    map.origin_y = to_fixed(header.origin_y);
    map.columns = header.columns;
    map.rows = header.rows;
    return map;
}

}  // namespace engine_core::wad_system::defs::block_map
