#pragma once
// The patch picture format: a header, one offset per column, and each column as posts (vertical
// runs of palette indices).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "framework/result.hpp"

namespace engine_core::wad_system::defs::patch {

struct PatchHeader {
    static constexpr std::size_t size = 8;

    std::uint16_t width = 0;  // number of columns
    std::uint16_t height = 0;
    std::int16_t left_offset = 0;
    std::int16_t top_offset = 0;

    friend bool operator==(const PatchHeader&, const PatchHeader&) = default;
};

// A run of pixels from row top_delta down.
struct Post {
    std::vector<std::uint8_t> data;  // palette indices, top to bottom
    std::uint8_t top_delta = 0;

    // The post at the front of the bytes, or nothing for the column's end marker (no bytes, or a
    // first byte 0xFF). A post takes its pixel count + 4 bytes.
    static framework::Result<std::optional<Post>> try_from(std::span<const std::uint8_t> bytes);
    friend bool operator==(const Post&, const Post&) = default;
};

// Posts top to bottom; the end marker is not kept.
struct Column {
    std::vector<Post> posts;

    // The column at the front of the bytes; it ends at an end marker or at the end of the bytes.
    static framework::Result<Column> try_from(std::span<const std::uint8_t> bytes);
    friend bool operator==(const Column&, const Column&) = default;
};

struct Patch {
    // Columns of a malformed lump can share one long run of posts many times over; a picture may
    // hold at most this many posts and pixels, far beyond any real one.
    static constexpr std::size_t max_posts = std::size_t{1} << 20;
    static constexpr std::size_t max_pixels = std::size_t{1} << 24;

    std::vector<std::uint32_t> column_offsets;  // byte offset of each column from the lump start
    PatchHeader header;
    std::vector<Column> columns;

    // Each column is read from its offset to the end of the lump.
    static framework::Result<Patch> try_from(std::span<const std::uint8_t> bytes);
    friend bool operator==(const Patch&, const Patch&) = default;
};

}  // namespace engine_core::wad_system::defs::patch
