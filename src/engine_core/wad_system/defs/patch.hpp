#pragma once
// The patch picture format: a header, one offset per column, and each column as posts (vertical
// runs of palette indices).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <type_traits>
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
    // A first byte 0xFF is a column without posts; otherwise it needs at least 4 bytes.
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

// A post as it lies in the lump: its pixels are a view into the lump's bytes.
struct PostView {
    std::span<const std::uint8_t> data;
    std::uint8_t top_delta = 0;
};

using PostVisitor = void (*)(void* context, std::size_t column, const PostView& post);

// Reads the picture as Patch::try_from does, handing each post to the visitor as it is met
// (column by column, top to bottom) instead of keeping it. It accepts and refuses exactly the
// bytes that Patch::try_from does, with the same texts; on success it gives the header.
framework::Result<PatchHeader> read_patch_posts(std::span<const std::uint8_t> bytes, void* context,
                                                PostVisitor visitor);

// The same with a callable taking (column, post).
template <class F>
framework::Result<PatchHeader> read_patch_posts(std::span<const std::uint8_t> bytes, F&& f) {
    using Fn = std::remove_reference_t<F>;
    return read_patch_posts(bytes, static_cast<void*>(&f),
                            [](void* c, std::size_t column, const PostView& post) {
                                (*static_cast<Fn*>(c))(column, post);
                            });
}

}  // namespace engine_core::wad_system::defs::patch
