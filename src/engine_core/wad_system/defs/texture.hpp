#pragma once
// PNAMES (the patch-name list) and TEXTURE1/TEXTURE2 (wall textures built from patches).

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "framework/result.hpp"

namespace engine_core::wad_system::defs::texture {

// PNAMES: the patch lump names in lump order; a texture's placements index this list.
struct WallPatchesNames {
    std::vector<std::string> names;

    // The lump must hold exactly its count of 8-byte names, then at most 7 further bytes.
    static framework::Result<WallPatchesNames> try_from(std::span<const std::uint8_t> bytes);
    friend bool operator==(const WallPatchesNames&, const WallPatchesNames&) = default;
};

// One patch placed in a texture.
struct WadTexturePatch {
    static constexpr std::size_t size = 10;

    std::int16_t origin_x = 0;  // texture column where the patch's column 0 lands
    std::int16_t origin_y = 0;  // texture row where the patch's row 0 lands
    std::uint16_t patch = 0;    // index into WallPatchesNames
    std::int16_t step_dir = 0;
    std::int16_t colormap = 0;

    // Exactly 10 bytes.
    static framework::Result<WadTexturePatch> try_from(std::span<const std::uint8_t> bytes);
    friend bool operator==(const WadTexturePatch&, const WadTexturePatch&) = default;
};

struct WadTexture {
    static constexpr std::size_t header_size = 22;

    std::string name;
    bool masked_zero = false;  // the masked word is 0
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::uint32_t column_directory = 0;
    std::vector<WadTexturePatch> patches;

    // The entry at the start of the bytes; placements past its patch count are not read.
    static framework::Result<WadTexture> try_from(std::span<const std::uint8_t> bytes);
    friend bool operator==(const WadTexture&, const WadTexture&) = default;
};

// TEXTURE1 / TEXTURE2: the textures in the order of the lump's offset table.
struct WadTextures {
    // Entries of a malformed lump can overlap; the textures and their placements together may
    // number at most this many, far beyond any real data file.
    static constexpr std::size_t max_records = std::size_t{1} << 20;

    std::vector<WadTexture> textures;

    static framework::Result<WadTextures> try_from(std::span<const std::uint8_t> bytes);
    friend bool operator==(const WadTextures&, const WadTextures&) = default;
};

}  // namespace engine_core::wad_system::defs::texture
