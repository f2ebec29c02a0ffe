#pragma once
// Encoders of the picture-related lumps (patch-name list, texture definitions, patch pictures),
// each the inverse of the engine's conversion, and `Picture`, a plain pixel grid with
// transparency that becomes a patch picture or a flat.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine_core/wad_system/defs/patch.hpp"
#include "engine_core/wad_system/defs/texture.hpp"
#include "testing/wad_writer.hpp"

namespace testing_support {

using engine_core::wad_system::defs::patch::Column;
using engine_core::wad_system::defs::patch::Patch;
using engine_core::wad_system::defs::patch::PatchHeader;
using engine_core::wad_system::defs::patch::Post;
using engine_core::wad_system::defs::texture::WadTexture;
using engine_core::wad_system::defs::texture::WadTexturePatch;

Bytes encode_patch_names(const std::vector<std::string>& names);
// The count, the offset table and the entries, in order.
Bytes encode_textures(const std::vector<WadTexture>& textures);

// The byte offset of each column as `encode_patch` packs them.
std::vector<std::uint32_t> column_layout(const std::vector<Column>& columns);
// Header, column offsets, then the columns packed as real data files pack them: each post (top
// delta, length, a pad byte, the pixels, a pad byte), each column ended by 0xFF; a column equal
// to an earlier one shares its bytes, and the columns without posts all point at one lone 0xFF
// at the end of the lump, and one more 0xFF pads a lump of odd length. The offsets
// written are those of `column_layout`; the patch's own `column_offsets` are not read. Stops the
// program when the column count differs from the width or a post is longer than 255 pixels or
// starts at row 255.
Bytes encode_patch(const Patch& patch);

// What the 3D view's graphics loaders need at start-up, holding nothing: a "TEXTURE1" and a
// "PNAMES" without entries, and "F_START" directly followed by "F_END". For data files of tests
// about something else.
std::vector<TestLump> empty_graphics_lumps();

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

// The patch whose posts are the picture's vertical runs of opaque pixels, with the column
// offsets of `column_layout`. Stops the program for a picture more than 255 rows high.
Patch to_patch(const Picture& picture, std::int16_t left_offset = 0, std::int16_t top_offset = 0);

}  // namespace testing_support
