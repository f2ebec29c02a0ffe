/*
 * Round-trip checks for the encoders of graphics lumps. Values are built in memory, turned into
 * bytes by the encoders, read back by the engine's own parsers and compared with what went in.
 * Picture tests go one step further back: a Picture becomes a Patch through to_patch, and that
 * Patch is what must survive encoding. Success of the parse is asserted before the result is
 * dereferenced, so a failed parse prints its error and ends that test.
 */
#include "testing/graphics_lumps.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace testing_support {
namespace {

using engine_core::wad_system::defs::texture::WadTextures;
using engine_core::wad_system::defs::texture::WallPatchesNames;

TEST(GraphicsLumpEncoders, PatchNamesConvertBackUnchanged) {
    for (const std::vector<std::string>& names :
         {std::vector<std::string>{}, {"ZBRKA", "ABCDEFGH", "w1"}}) {
        auto back = WallPatchesNames::try_from(encode_patch_names(names));
        ASSERT_TRUE(back.has_value()) << back.error();
        EXPECT_EQ(back->names, names);
    }
}

TEST(GraphicsLumpEncoders, TexturesConvertBackUnchanged) {
    std::vector<WadTexture> textures(3);
    textures[0] = {"SKY1", true, 256, 128, 0, {{0, 0, 0, 1, 0}, {128, 0, 1, 1, 0}}};
    // These values sit at the limits of their fields: 32767 and -32768 for signed 16 bits, 65535
    // for unsigned. A reader or writer with the wrong width or sign would change them. The
    // eight-letter name fills the name field without a terminating zero.
    textures[1] = {"ABCDEFGH", false,      96,
                   72,         0x12345678, {{-32, -8, 2, -1, 5}, {32767, -32768, 65535, 0, 0}}};
    textures[2] = {"EMPTY", true, 64, 64, 0, {}};
    auto back = WadTextures::try_from(encode_textures(textures));
    ASSERT_TRUE(back.has_value()) << back.error();
    EXPECT_EQ(back->textures, textures);
    auto none = WadTextures::try_from(encode_textures({}));
    ASSERT_TRUE(none.has_value()) << none.error();
    EXPECT_TRUE(none->textures.empty());
}

TEST(GraphicsLumpEncoders, PictureBecomesPostsOfItsOpaqueRunsAndConvertsBack) {
    Picture picture(3, 8);
    picture.set(0, 1, 10);
    picture.set(0, 2, 11);
    picture.set(0, 5, 12);  // column 0: two runs with a gap
    for (int y = 0; y < 8; ++y)
        picture.set(2, y, static_cast<std::uint8_t>(20 + y));  // column 2: one full run
    const Patch patch = to_patch(picture, -5, 7);

    ASSERT_EQ(patch.columns.size(), 3u);
    // Rows 1 and 2 make one post that starts at 1. Rows 3 and 4 were not set, so row 5 begins a
    // second post of one pixel.
    EXPECT_EQ(patch.columns[0].posts, (std::vector<Post>{{{10, 11}, 1}, {{12}, 5}}));
    EXPECT_TRUE(patch.columns[1].posts.empty());
    ASSERT_EQ(patch.columns[2].posts.size(), 1u);
    EXPECT_EQ(patch.columns[2].posts[0].top_delta, 0);

    auto back = Patch::try_from(encode_patch(patch));
    ASSERT_TRUE(back.has_value()) << back.error();
    EXPECT_EQ(*back, patch);
    EXPECT_EQ(back->header, (PatchHeader{3, 8, -5, 7}));
}

TEST(GraphicsLumpEncoders, PatchEdgeSizesConvertBack) {
    // No columns at all; a column of 255 rows, one post of the largest length; and an empty last
    // column, which is only its end marker.
    Picture empty_last(2, 4);
    empty_last.set(0, 0, 1);
    for (const Picture& picture : {Picture(0, 16), Picture(1, 255, std::uint8_t{9}), empty_last}) {
        const Patch patch = to_patch(picture);
        auto back = Patch::try_from(encode_patch(patch));
        ASSERT_TRUE(back.has_value()) << back.error();
        EXPECT_EQ(*back, patch);
    }
}

TEST(GraphicsLumpEncoders, PatchesArePackedTheWayRealDataFilesPackThem) {
    // Columns 0 and 2 alike, 1 and 3 and 4 empty.
    Picture picture(5, 4);
    for (int x : {0, 2}) picture.fill_rect(x, 1, 1, 2, std::uint8_t{7});
    const Patch patch = to_patch(picture);
    const Bytes lump = encode_patch(patch);
    const std::vector<std::uint32_t>& at = patch.column_offsets;
    EXPECT_EQ(at[2], at[0]);
    EXPECT_EQ(at[1], at[3]);
    EXPECT_EQ(at[4], at[3]);
    // The empty columns share one end marker near the end, followed only by end markers.
    ASSERT_LT(at[4], lump.size());
    // Two bytes at most remain from the shared offset on: the end marker itself and one more 0xFF.
    EXPECT_LE(lump.size() - at[4], 2u);
    for (std::size_t i = at[4]; i < lump.size(); ++i) EXPECT_EQ(lump[i], 0xFF) << i;
    auto back = Patch::try_from(lump);
    ASSERT_TRUE(back.has_value()) << back.error();
    EXPECT_EQ(*back, patch);
}

}  // namespace
}  // namespace testing_support
