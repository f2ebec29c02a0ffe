/*
 * Tests the patch-name and wall texture converters on lumps built byte by byte. The helpers write
 * counts and offsets separately from the data they describe, so a case can make the two disagree.
 * Error cases compare the complete message, which also pins down which check comes first when a
 * lump has several faults. The last test covers the limit on records reached through shared
 * offsets.
 */
#include "engine_core/wad_system/defs/texture.hpp"

#include <gtest/gtest.h>

#include "testing/wad_writer.hpp"

namespace engine_core::wad_system::defs::texture {
namespace {

using testing_support::Bytes;
using testing_support::put_i16;
using testing_support::put_name8;
using testing_support::put_u16;
using testing_support::put_u32;

// The count is written as given, whether or not it matches the names.
Bytes pnames(std::uint32_t count, std::initializer_list<std::string_view> names,
             std::size_t extra) {
    Bytes out;
    put_u32(out, count);
    for (std::string_view name : names) put_name8(out, name);
    // The filler is valid text, so eight such bytes decode as one more name and the conversion
    // gets as far as the count check.
    out.resize(out.size() + extra, 'x');
    return out;
}

TEST(WallPatchesNamesTest, CountMustMatchTheNamesFound) {
    struct Case {
        std::string_view label;
        Bytes bytes;
        std::vector<std::string> names;  // when it converts
        std::string error;
    };
    // Seven further bytes leave (4 + 16 + 7 - 4) / 8 = 2 names, while eight make 3 and contradict
    // the count. The bad name sits in a list whose count is right, so its error comes from the
    // name decoder, without a prefix.
    const Case cases[] = {
        {"two names", pnames(2, {"WALL00_1", "w13_1"}, 0), {"WALL00_1", "w13_1"}, ""},
        {"seven bytes after", pnames(2, {"A", "B"}, 7), {"A", "B"}, ""},
        {"eight bytes after",
         pnames(2, {"A", "B"}, 8),
         {},
         "Error while converting WallPatches: number of wall patches indicated by header (2) "
         "differs from number of found wall patches (3)"},
        {"fewer than counted",
         pnames(3, {"A", "B"}, 0),
         {},
         "Error while converting WallPatches: number of wall patches indicated by header (3) "
         "differs from number of found wall patches (2)"},
        {"empty list", pnames(0, {}, 0), {}, ""},
        {"no count",
         Bytes(3),
         {},
         "Error while converting WallPatchesNames: byte array must be at least 4 bytes!"},
        {"name not UTF-8", pnames(2, {"OK", "\xFF"}, 0), {}, "invalid UTF-8 byte 0xFF at index 0"},
    };
    for (const Case& c : cases) {
        auto list = WallPatchesNames::try_from(c.bytes);
        if (c.error.empty()) {
            // The streamed error() is evaluated only when the assertion fails, so it is not called
            // on a converted list.
            ASSERT_TRUE(list) << c.label << ": " << list.error();
            EXPECT_EQ(list->names, c.names) << c.label;
        } else {
            // ASSERT leaves the test at once, so error() below is read only from a failed
            // conversion.
            ASSERT_FALSE(list) << c.label;
            EXPECT_EQ(list.error(), c.error) << c.label;
        }
    }
}

// The fields stand in the order in which texture_entry writes them, 10 bytes in all.
struct Placement {
    std::int16_t x, y;
    std::uint16_t patch;
    std::int16_t step_dir, colormap;
};

// Writes a 22-byte header and then the placements. patch_count is independent of the placements
// given, so an entry can claim more or fewer than it holds.
Bytes texture_entry(std::string_view name, std::uint32_t masked, std::uint16_t patch_count,
                    std::initializer_list<Placement> placements, std::size_t extra = 0) {
    Bytes out;
    put_name8(out, name);
    put_u32(out, masked);
    put_u16(out, 256);  // width
    put_u16(out, 128);  // height
    // Four different bytes, so a wrong byte order or width in the reader would show.
    put_u32(out, 0xDEADBEEF);
    put_u16(out, patch_count);
    for (const Placement& p : placements) {
        put_i16(out, p.x);
        put_i16(out, p.y);
        put_u16(out, p.patch);
        put_i16(out, p.step_dir);
        put_i16(out, p.colormap);
    }
    out.resize(out.size() + extra, 0x55);
    return out;
}

// A texture lump: the count, the offsets, then the entries one after another.
Bytes texture_lump(std::initializer_list<Bytes> entries) {
    Bytes out;
    put_u32(out, static_cast<std::uint32_t>(entries.size()));
    // The first entry follows the count and the offset table: with two entries it starts at 4 + 4
    // * 2 = 12.
    std::uint32_t at = 4 + 4 * static_cast<std::uint32_t>(entries.size());
    for (const Bytes& e : entries) {
        put_u32(out, at);
        at += static_cast<std::uint32_t>(e.size());
    }
    for (const Bytes& e : entries) out.insert(out.end(), e.begin(), e.end());
    return out;
}

TEST(WadTexturesTest, ConvertsEntriesInTableOrder) {
    // The first entry has 22 + 20 = 42 bytes, so the second starts at 54. Negative origins and
    // patch 65535 tell signed fields from unsigned ones.
    const Bytes lump =
        texture_lump({texture_entry("AASTINKY", 0, 2, {{0, 0, 1, 0, 0}, {-16, 8, 65535, -1, 2}}),
                      texture_entry("sky1", 1, 0, {}, 9)});
    auto textures = WadTextures::try_from(lump);
    ASSERT_TRUE(textures) << textures.error();
    ASSERT_EQ(textures->textures.size(), 2u);
    const WadTexture& first = textures->textures[0];
    EXPECT_EQ(first.name, "AASTINKY");
    EXPECT_TRUE(first.masked_zero);
    EXPECT_EQ(first.width, 256);
    EXPECT_EQ(first.height, 128);
    EXPECT_EQ(first.column_directory, 0xDEADBEEFu);
    EXPECT_EQ(first.patches,
              (std::vector<WadTexturePatch>{{0, 0, 1, 0, 0}, {-16, 8, 65535, -1, 2}}));
    const WadTexture& second = textures->textures[1];
    EXPECT_EQ(second.name, "sky1");
    EXPECT_FALSE(second.masked_zero);
    EXPECT_TRUE(second.patches.empty());  // extra bytes after the entry are ignored
}

TEST(WadTexturesTest, Errors) {
    // Unlike texture_lump, this writes the offsets untouched, so they can point past the end or
    // repeat.
    const auto with_offsets = [](std::initializer_list<std::uint32_t> offsets, Bytes tail) {
        Bytes out;
        put_u32(out, static_cast<std::uint32_t>(offsets.size()));
        for (std::uint32_t o : offsets) put_u32(out, o);
        out.insert(out.end(), tail.begin(), tail.end());
        return out;
    };
    const Bytes entry = texture_entry("GOOD", 0, 1, {{1, 2, 3, 4, 5}});
    struct Case {
        std::string_view label;
        Bytes bytes;
        std::string error;  // "" when it converts
    };
    // Offsets are chosen against the lump's length. Two offsets alone make 12 bytes, so 13 is
    // outside; one offset makes 8 bytes, so 8 is just at the end and leaves an empty entry. In the
    // cut entry 29 bytes follow the header, which hold 2 placements of the 3 counted. With three
    // offsets the entry starts at 16 and the lump ends at 48, so the first offset converts and 100
    // is the one reported.
    const Case cases[] = {
        {"no count", Bytes(3),
         "Error while converting WadTextures: byte array must have at least 4 elements!"},
        {"count 0", Bytes(4), ""},
        {"offset table cut", Bytes{2, 0, 0, 0, 8, 0, 0, 0},
         "Error while converting WadTextures: byte array of 8 bytes is too short for 2 texture "
         "offsets!"},
        {"offset beyond the lump", with_offsets({13, 8}, {}),
         "Error while converting WadTextures: texture offset 13 points outside byte array!"},
        {"offset at the end of the lump", with_offsets({8}, {}),
         "Error while converting WadTexture: byte array must be at least 22 bytes wide!"},
        {"placements cut by the end",
         with_offsets({8}, texture_entry("GOOD", 0, 3, {{1, 2, 3, 4, 5}, {1, 2, 3, 4, 5}}, 9)),
         "Error while converting WadTexture: expected 3 texture patches, but found 2!"},
        // The patch count is tested before the name.
        {"placements missing and name bad", with_offsets({8}, texture_entry("\xFF", 0, 1, {})),
         "Error while converting WadTexture: expected 1 texture patches, but found 0!"},
        {"name bad", with_offsets({8}, texture_entry("AB\xC3", 0, 0, {})),
         "invalid UTF-8 sequence of 2 bytes at index 2"},
        {"first error ends it", with_offsets({16, 100, 16}, entry),
         "Error while converting WadTextures: texture offset 100 points outside byte array!"},
    };
    for (const Case& c : cases) {
        auto textures = WadTextures::try_from(c.bytes);
        if (c.error.empty()) {
            EXPECT_TRUE(textures) << c.label << ": " << textures.error();
        } else {
            ASSERT_FALSE(textures) << c.label;
            EXPECT_EQ(textures.error(), c.error) << c.label;
        }
    }
}

TEST(WadTexturesTest, EntryReadsNoPlacementPastItsCount) {
    // The entry's bytes run on into the next entry; only patch-count placements are read.
    auto texture =
        WadTexture::try_from(texture_entry("T", 0, 1, {{1, 1, 1, 1, 1}, {2, 2, 2, 2, 2}}));
    // 42 bytes have room for two placements, but the count of 1 is the smaller number and wins.
    ASSERT_TRUE(texture);
    EXPECT_EQ(texture->patches.size(), 1u);
}

TEST(WadTexturesTest, PlacementMustBeTenBytes) {
    // Tries no bytes and one byte to either side of the required 10; a longer span is refused too,
    // not truncated.
    for (std::size_t size : {0u, 9u, 11u}) {
        auto patch = WadTexturePatch::try_from(Bytes(size));
        ASSERT_FALSE(patch);
        EXPECT_EQ(patch.error(),
                  "Error while converting WadTexturePatch: byte array must be 10 bytes wide!");
    }
}

TEST(WadTexturesTest, OverlappingEntriesCannotMakeAHugeRecord) {
    // 2000 offsets at one entry of 1000 placements: two million placements from 50 kB.
    Bytes lump;
    put_u32(lump, 2000);
    // Each offset is 8004, the first byte after the table, so all textures share one entry.
    for (int i = 0; i < 2000; ++i) put_u32(lump, 4 + 4 * 2000);
    // The placements are 10000 filler bytes: their values do not matter, only that 1000 of them
    // fit behind the header.
    const Bytes entry = texture_entry("SHARED", 0, 1000, {}, 1000 * 10);
    lump.insert(lump.end(), entry.begin(), entry.end());
    auto textures = WadTextures::try_from(lump);
    ASSERT_FALSE(textures);
    // Each offset adds 1 + 1000 records. After 1047 offsets the sum is 1048047, still within the
    // limit, and the 1048th brings it to 1049048. The offsets and the entry are valid in
    // themselves, so the limit alone makes this lump fail.
    EXPECT_EQ(
        textures.error(),
        "Error while converting WadTextures: more than 1048576 textures and texture patches!");
}

}  // namespace
}  // namespace engine_core::wad_system::defs::texture
