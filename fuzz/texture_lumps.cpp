// The patch-name list and texture-lump conversions on arbitrary bytes: the first byte picks the
// conversion, the rest is the lump.
#include <cstddef>
#include <cstdint>
#include <span>

#include "engine_core/wad_system/defs/texture.hpp"

namespace texture = engine_core::wad_system::defs::texture;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::span<const std::uint8_t> lump(data + 1, size - 1);
    switch (data[0] % 3) {
        case 0: {
            auto names = texture::WallPatchesNames::try_from(lump);
            if (names && lump.size() < 4 + 8 * names->names.size()) __builtin_trap();
            break;
        }
        case 1: {
            auto textures = texture::WadTextures::try_from(lump);
            if (textures && lump.size() < 4 + 4 * textures->textures.size()) __builtin_trap();
            break;
        }
        default: {
            auto entry = texture::WadTexture::try_from(lump);
            if (entry && entry->patches.size() * 10 + 22 > lump.size()) __builtin_trap();
        }
    }
    return 0;
}
