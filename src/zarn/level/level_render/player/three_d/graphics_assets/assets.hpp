#pragma once
// What the 3D view reads of the data file's graphics: the composed wall textures and the table
// of flat names (the flats' pixels stay in the lump cache).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "framework/result.hpp"

namespace zarn::level::level_render::player::three_d::graphics_assets {

// One patch placed in a texture.
struct WallTexturePatch {
    std::size_t lump = 0;  // index of the patch lump in the lump directory
    std::int16_t origin_x = 0;
    std::int16_t origin_y = 0;

    friend bool operator==(const WallTexturePatch&, const WallTexturePatch&) = default;
};

// The largest power of two not above the width, minus 1 (0 for the widths 0 and 1). Drawers mask
// column numbers with it, so a texture repeats after that power of two.
constexpr std::uint16_t width_mask_of(std::uint16_t width) {
    std::uint32_t power = 1;
    while (power * 2 <= width) power *= 2;
    return static_cast<std::uint16_t>(power - 1);
}

// A wall texture composed from its patches: each column that a patch covers holds `height`
// palette indices, row 0 first, rows that no post covers 0 (and, with `rows_repeated`, more).
struct WallTexture {
    static constexpr std::uint32_t NO_COLUMN = UINT32_MAX;

    std::string name;
    std::vector<WallTexturePatch> patches;  // in the order of the placements
    // Per column index, 0 to width - 1: where its bytes start in `pixels`, or NO_COLUMN when no
    // patch covers it.
    std::vector<std::uint32_t> column_starts;
    std::vector<std::uint8_t> pixels;
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::uint16_t width_mask = 0;
    // Whether each covered column holds 128 bytes: its `height` rows, then row r % height at
    // every row r up to 127, so that a drawer reads a row masked to 7 bits straight from it. Set
    // when the textures load, for textures shorter than 128 rows whose height is not a power of
    // two from 2 to 64 (those are read through fewer bits of the position).
    bool rows_repeated = false;

    // The column's first byte (`height` rows, or 128 with `rows_repeated`), or nullptr when no
    // patch covers it (or x is not below the width).
    const std::uint8_t* column(std::uint32_t x) const {
        if (x >= column_starts.size() || column_starts[x] == NO_COLUMN) return nullptr;
        return pixels.data() + column_starts[x];
    }
    // The number of columns that patches cover.
    std::size_t column_count() const {
        std::size_t n = 0;
        for (std::uint32_t start : column_starts) n += start != NO_COLUMN;
        return n;
    }
};

using WallTextures = std::map<std::string, WallTexture, std::less<>>;
using Flats = std::map<std::string, std::vector<std::uint8_t>, std::less<>>;

// Filled once at start-up by the two loaders, each replacing its map whole.
struct GraphicsAssets {
    // Flat name to a copy of that name's bytes: the names found between "F_START" and "F_END".
    Flats flats;
    // By name, as the texture lump spells it.
    WallTextures wall_textures;
    // How many times the texture loader has replaced wall_textures: what was looked up in the map
    // before it was replaced is gone.
    std::uint32_t wall_texture_loads = 0;
};

// The texture of that name: a name beginning with "-" gives the first texture there is; else an
// exact match; else the match of the name in upper case; else "wall_texture: {} not found!".
framework::Result<const WallTexture*> wall_texture(const GraphicsAssets& assets,
                                                   std::string_view name);

}  // namespace zarn::level::level_render::player::three_d::graphics_assets
