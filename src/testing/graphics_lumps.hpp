#pragma once
// The picture-related lumps as records (patch-name list, texture definitions, patch pictures,
// flats) and their encoders, plus `Picture`, a plain pixel grid with transparency that becomes a
// patch picture.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "testing/wad_writer.hpp"

namespace testing_support {

struct TexturePatchRecord {
    std::int16_t origin_x = 0;
    std::int16_t origin_y = 0;
    std::uint16_t patch = 0;  // index into the patch-name list
    std::int16_t step_dir = 1;
    std::int16_t colormap = 0;
    friend bool operator==(const TexturePatchRecord&, const TexturePatchRecord&) = default;
};

struct TextureRecord {
    std::string name;
    bool masked_zero = true;  // stored as the masked word: 0 when true, 1 otherwise
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::uint32_t column_directory = 0;
    std::vector<TexturePatchRecord> patches;
    friend bool operator==(const TextureRecord&, const TextureRecord&) = default;
};

struct PostRecord {
    std::uint8_t top_delta = 0;
    std::vector<std::uint8_t> data;  // at most 255 pixels
    friend bool operator==(const PostRecord&, const PostRecord&) = default;
};

struct PatchRecord {
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::int16_t left_offset = 0;
    std::int16_t top_offset = 0;
    std::vector<std::vector<PostRecord>> columns;  // `width` columns, posts top to bottom
    friend bool operator==(const PatchRecord&, const PatchRecord&) = default;
};

Bytes encode_patch_names(const std::vector<std::string>& names);
// The count, the offset table and the entries, in order.
Bytes encode_textures(const std::vector<TextureRecord>& textures);
// Header, column offsets, then each column's posts (top delta, length, a pad byte, the pixels,
// a pad byte) ended by 0xFF. Stops the program when the column count differs from the width or
// a post is longer than 255 pixels or starts at row 255 or below.
Bytes encode_patch(const PatchRecord& patch);

inline constexpr std::size_t kFlatSide = 64;
inline constexpr std::size_t kFlatSize = kFlatSide * kFlatSide;

// A picture being drawn: palette indices row by row, or nothing where it is transparent.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::optional<std::uint8_t>> pixels;

    Picture() = default;
    Picture(int w, int h, std::optional<std::uint8_t> fill = std::nullopt)
        : width(w), height(h), pixels(static_cast<std::size_t>(w * h), fill) {}

    // Writes inside the picture only; points outside are ignored.
    void set(int x, int y, std::optional<std::uint8_t> colour);
    std::optional<std::uint8_t> at(int x, int y) const;
    void fill_rect(int x, int y, int w, int h, std::optional<std::uint8_t> colour);
    // Every pixel, transparency read as 0: the layout of a flat when the picture is 64 x 64.
    Bytes opaque_bytes() const;
};

// The patch whose posts are the picture's vertical runs of opaque pixels.
PatchRecord to_patch(const Picture& picture, std::int16_t left_offset = 0, std::int16_t top_offset = 0);

}  // namespace testing_support
