/*
 * Turns raw lump bytes into a list of patch names and lists of wall textures. WadTextures follows
 * its offset table to each entry, WadTexture reads the entry's header, and WadTexturePatch reads
 * each 10-byte placement after it. The little-endian readers do no length checks, so each
 * converter tests the size before it reads. The first error is returned in place of the whole
 * list.
 */
#include "engine_core/wad_system/defs/texture.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "engine_core/wad_system/little_endian.hpp"
#include "engine_core/wad_system/lump_name.hpp"

namespace engine_core::wad_system::defs::texture {

framework::Result<WallPatchesNames> WallPatchesNames::try_from(std::span<const std::uint8_t> b) {
    if (b.size() < 4)
        return framework::fail(
            "Error while converting WallPatchesNames: byte array must be at least 4 bytes!");
    const std::uint32_t count = le_u32(b, 0);
    WallPatchesNames list;
    // Integer division ignores a tail of up to 7 bytes: 27 bytes give (27 - 4) / 8 = 2 names.
    const std::size_t found = (b.size() - 4) / 8;
    // Sized by the names present, not by the header's count, so a huge count cannot cause a huge
    // allocation.
    list.names.reserve(found);
    for (std::size_t i = 0; i < found; ++i) {
        FRAMEWORK_TRY_ASSIGN(auto name, decode_lump_name(b.subspan(4 + 8 * i, 8)));
        list.names.push_back(std::move(name));
    }
    // Tested after decoding, so a bad name is reported ahead of a wrong count.
    if (count != found)
        return framework::fail(fmt::format(
            "Error while converting WallPatches: number of wall patches indicated by header ({}) "
            "differs from number of found wall patches ({})",
            count, found));
    return list;
}

framework::Result<WadTexturePatch> WadTexturePatch::try_from(std::span<const std::uint8_t> b) {
    if (b.size() != size)
        return framework::fail(fmt::format(
            "Error while converting WadTexturePatch: byte array must be {} bytes wide!", size));
    return WadTexturePatch{le_i16(b, 0), le_i16(b, 2), le_u16(b, 4), le_i16(b, 6), le_i16(b, 8)};
}

namespace {

// Placements that an entry starting at the front of these bytes yields.
std::size_t placements_in(std::span<const std::uint8_t> entry) {
    // Keeps the read at 20 in range and the unsigned subtraction below from wrapping.
    if (entry.size() < WadTexture::header_size) return 0;
    // With a count of 3 and 51 bytes, (51 - 22) / 10 = 2 placements fit, so the result is 2.
    return std::min<std::size_t>(le_u16(entry, 20),
                                 (entry.size() - WadTexture::header_size) / WadTexturePatch::size);
}

}  // namespace

framework::Result<WadTexture> WadTexture::try_from(std::span<const std::uint8_t> b) {
    if (b.size() < header_size)
        return framework::fail(fmt::format(
            "Error while converting WadTexture: byte array must be at least {} bytes wide!",
            header_size));
    const std::uint16_t patch_count = le_u16(b, 20);
    const std::size_t found = placements_in(b);
    if (found < patch_count)
        return framework::fail(fmt::format(
            "Error while converting WadTexture: expected {} texture patches, but found {}!",
            patch_count, found));
    WadTexture texture;
    texture.patches.reserve(found);
    for (std::size_t j = 0; j < found; ++j) {
        FRAMEWORK_TRY_ASSIGN(
            auto patch, WadTexturePatch::try_from(b.subspan(header_size + WadTexturePatch::size * j,
                                                            WadTexturePatch::size)));
        texture.patches.push_back(patch);
    }
    FRAMEWORK_TRY_ASSIGN(auto name, decode_lump_name(b.first(8)));
    texture.name = std::move(name);
    texture.masked_zero = le_u32(b, 8) == 0;
    texture.width = le_u16(b, 12);
    texture.height = le_u16(b, 14);
    texture.column_directory = le_u32(b, 16);
    return texture;
}

framework::Result<WadTextures> WadTextures::try_from(std::span<const std::uint8_t> b) {
    if (b.size() < 4)
        return framework::fail(
            "Error while converting WadTextures: byte array must have at least 4 elements!");
    const std::uint32_t count = le_u32(b, 0);
    // The product needs 64 bits: a count of 0x40000000 times 4 would wrap to 0 in 32 bits and
    // pass.
    if (b.size() < 4 + 4 * std::uint64_t{count})
        return framework::fail(fmt::format(
            "Error while converting WadTextures: byte array of {} bytes is too short for {} "
            "texture offsets!",
            b.size(), count));
    // Measure before converting, so that overlapping entries cannot make a huge record.
    std::size_t records = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t offset = le_u32(b, 4 + 4 * std::size_t{i});
        // An offset past the end still costs 1 here; the second loop reports it, unless the limit
        // is hit first.
        records += 1 + (offset <= b.size() ? placements_in(b.subspan(offset)) : 0);
        if (records > max_records)
            return framework::fail(fmt::format(
                "Error while converting WadTextures: more than {} textures and texture patches!",
                max_records));
    }
    WadTextures list;
    // The pass above added at least 1 per texture, so count is at most max_records here.
    list.textures.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t offset = le_u32(b, 4 + 4 * std::size_t{i});
        // An offset equal to the size passes and then fails in WadTexture for want of a header.
        if (offset > b.size())
            return framework::fail(fmt::format(
                "Error while converting WadTextures: texture offset {} points outside byte array!",
                offset));
        // The span runs to the end of the lump, not to the next entry; the entry's own patch count
        // bounds what is read.
        FRAMEWORK_TRY_ASSIGN(auto texture, WadTexture::try_from(b.subspan(offset)));
        list.textures.push_back(std::move(texture));
    }
    return list;
}

}  // namespace engine_core::wad_system::defs::texture
