#pragma once
// BLOCKMAP: a grid of blocks over the level, each with a list of the lines that cross it.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "framework/result.hpp"

namespace engine_core::wad_system::defs::block_map {

struct BlockMapHeader {
    static constexpr std::size_t size = 8;

    std::int16_t origin_x = 0;  // map units
    std::int16_t origin_y = 0;
    std::uint16_t columns = 0;
    std::uint16_t rows = 0;

    // Fails when fewer than 8 bytes are given.
    static framework::Result<BlockMapHeader> try_from(std::span<const std::uint8_t> bytes);
    friend bool operator==(const BlockMapHeader&, const BlockMapHeader&) = default;
};

struct BlockMap {
    // Block lists of a malformed lump can share one long run of words many times over; the lists
    // together may hold at most this many words (32 MiB), far beyond any real level.
    static constexpr std::size_t max_line_words = std::size_t{1} << 24;

    std::vector<std::uint16_t> offsets;  // columns x rows block offsets, row by row, in words
    // The words of all block lists, one after another in the order of `offsets`, each list
    // without its ending 0xFFFF; a list shared by several blocks appears once per block.
    std::vector<std::int16_t> lines;
    std::int32_t origin_x = 0;  // 16.16
    std::int32_t origin_y = 0;  // 16.16
    std::uint16_t columns = 0;
    std::uint16_t rows = 0;

    static framework::Result<BlockMap> try_from(std::span<const std::uint8_t> bytes);
    friend bool operator==(const BlockMap&, const BlockMap&) = default;
};

}  // namespace engine_core::wad_system::defs::block_map
