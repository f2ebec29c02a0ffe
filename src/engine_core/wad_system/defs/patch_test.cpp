#include "engine_core/wad_system/defs/patch.hpp"

#include <gtest/gtest.h>

#include "testing/wad_writer.hpp"

namespace engine_core::wad_system::defs::patch {
namespace {

using testing_support::Bytes;
using testing_support::put_i16;
using testing_support::put_u16;
using testing_support::put_u32;

// A patch lump: the header, the given column offsets, then the raw column bytes.
Bytes patch_lump(std::uint16_t width, std::initializer_list<std::uint32_t> offsets, Bytes columns) {
    Bytes out;
    put_u16(out, width);
    put_u16(out, 72);
    put_i16(out, -5);
    put_i16(out, 67);
    for (std::uint32_t o : offsets) put_u32(out, o);
    out.insert(out.end(), columns.begin(), columns.end());
    return out;
}

TEST(PatchTest, ConvertsColumnsFromTheirOffsetsToTheEnd) {
    // Column 0 at 16: two posts, then the end marker. Column 1 at 29 runs to the end of the lump
    // without one. The bytes around each post's pixels may hold anything.
    const Bytes columns = {0,    2, 0xEE, 10,   11, 0xEE,  //
                           5,    0, 0x77, 0x77,            // a post without pixels
                           0xFF,                           //
                           3,    1, 0,    42,   0};
    auto patch = Patch::try_from(patch_lump(2, {16, 27}, columns));
    ASSERT_TRUE(patch) << patch.error();
    EXPECT_EQ(patch->header, (PatchHeader{2, 72, -5, 67}));
    EXPECT_EQ(patch->column_offsets, (std::vector<std::uint32_t>{16, 27}));
    ASSERT_EQ(patch->columns.size(), 2u);
    EXPECT_EQ(patch->columns[0].posts, (std::vector<Post>{{{10, 11}, 0}, {{}, 5}}));
    EXPECT_EQ(patch->columns[1].posts, (std::vector<Post>{{{42}, 3}}));
}

TEST(PatchTest, Errors) {
    struct Case {
        std::string_view label;
        Bytes bytes;
        std::string error;  // "" when it converts
    };
    const std::string short_column =
        "Error while converting Column: byte array must be at least 4 bytes long unless it begins "
        "with the end marker!";
    const Case cases[] = {
        {"no header", Bytes(7), "A patch header must be at least 8 bytes long"},
        {"width 0", patch_lump(0, {}, {}), ""},
        {"offsets cut", patch_lump(2, {16}, {0xFF, 0xFF, 0xFF}),
         "Error while converting PatchHeader: actual size is 15 bytes while it should be at least "
         "16 bytes!"},
        {"offsets missing", patch_lump(3, {20, 20}, {0xFF}),
         "Error while converting PatchHeader: actual size is 17 bytes while it should be at least "
         "20 bytes!"},
        {"offset beyond the lump", patch_lump(1, {17}, {}),
         "Error while converting Patch: column offset 17 points outside byte array!"},
        {"offset at the end of the lump", patch_lump(1, {12}, {}), short_column},
        {"column of one byte, not the end marker", patch_lump(1, {12}, {0}), short_column},
        {"column of two bytes, not the end marker", patch_lump(1, {12}, {5, 0xFF}), short_column},
        {"column of three bytes, not the end marker", patch_lump(1, {12}, {0, 0, 0xFF}),
         short_column},
        {"last of two columns too short", patch_lump(2, {16, 20}, {0xFF, 0, 0, 0, 3, 0xFF}),
         short_column},
        {"post cut short", patch_lump(1, {12}, {0, 3, 0, 1, 2, 3}),
         "Error while converting Post: indicated size is 7 bytes while actual size is 6 bytes!"},
        {"post of three bytes after a post", patch_lump(1, {12}, {0, 0, 0, 0, 4, 1, 0}),
         "Error while converting Post: A post must be at least 4 bytes long!"},
        {"column of 0xFF and more", patch_lump(1, {12}, {0xFF, 9, 9, 9, 9}), ""},
    };
    for (const Case& c : cases) {
        auto patch = Patch::try_from(c.bytes);
        if (c.error.empty()) {
            EXPECT_TRUE(patch) << c.label << ": " << patch.error();
        } else {
            ASSERT_FALSE(patch) << c.label;
            EXPECT_EQ(patch.error(), c.error) << c.label;
        }
    }
}

// Packers share the bytes of equal columns and end the lump with the empty last columns as one
// lone end marker (sometimes followed by a pad byte or two).
TEST(PatchTest, TightlyPackedPicturesConvert) {
    struct Case {
        std::string_view label;
        Bytes bytes;
        std::vector<std::size_t> posts;  // per column
    };
    const Case cases[] = {
        {"last column a lone end marker",
         patch_lump(2, {16, 21}, {0, 0, 0, 0, 0xFF, 0xFF}),
         {1, 0}},
        {"empty last columns sharing one end marker",
         patch_lump(3, {20, 25, 25}, {0, 0, 0, 0, 0xFF, 0xFF}),
         {1, 0, 0}},
        {"end marker and one pad byte", patch_lump(1, {12}, {0xFF, 0}), {0}},
        {"end marker and two pad bytes", patch_lump(1, {12}, {0xFF, 0xFF, 0xFF}), {0}},
        {"columns sharing one run of posts",
         patch_lump(3, {20, 20, 20}, {2, 1, 0, 7, 0, 9, 0, 0, 0, 0xFF}),
         {2, 2, 2}},
        {"a column starting inside another",
         patch_lump(2, {16, 20}, {0, 0, 0, 0, 4, 1, 0, 7, 0, 0xFF}),
         {2, 1}},
        // Width 1, height 0, both offsets 0, and column 0 at offset 0: the header and the
        // offset table are read as three empty posts, then the end marker.
        {"a column starting in the header", {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF}, {3}},
    };
    for (const Case& c : cases) {
        auto patch = Patch::try_from(c.bytes);
        ASSERT_TRUE(patch) << c.label << ": " << patch.error();
        ASSERT_EQ(patch->columns.size(), c.posts.size()) << c.label;
        for (std::size_t i = 0; i < c.posts.size(); ++i)
            EXPECT_EQ(patch->columns[i].posts.size(), c.posts[i]) << c.label << ", column " << i;
    }
}

TEST(PatchTest, EndMarkerEndsTheColumn) {
    struct Case {
        Bytes bytes;
        std::size_t posts;
    };
    const Case cases[] = {
        {{0xFF, 0, 0, 0}, 0},
        {{0xFF, 4, 0, 1, 2, 3, 4, 0}, 0},  // more bytes after the marker
        {{0, 0, 0, 0, 0xFF}, 1},
        {{0, 0, 0, 0}, 1},  // the end of the bytes without a marker
        {{0, 1, 0, 9, 0, 0xFE, 0, 0, 0}, 2},
    };
    for (const Case& c : cases) {
        auto column = Column::try_from(c.bytes);
        ASSERT_TRUE(column) << column.error();
        EXPECT_EQ(column->posts.size(), c.posts);
    }
    for (const Bytes& marker : {Bytes{}, Bytes{0xFF}}) {
        auto post = Post::try_from(marker);
        ASSERT_TRUE(post);
        EXPECT_FALSE(post->has_value());
    }
}

TEST(PatchTest, SharedColumnsCannotMakeAHugePicture) {
    // Every column points at one run of 1000 empty posts: a million posts from 8 kB.
    Bytes lump;
    put_u16(lump, 1025);
    put_u16(lump, 1);
    put_u32(lump, 0);
    const std::uint32_t start = 8 + 4 * 1025;
    for (int c = 0; c < 1025; ++c) put_u32(lump, start);
    for (int p = 0; p < 1024; ++p) lump.insert(lump.end(), {0, 0, 0, 0});
    auto patch = Patch::try_from(lump);
    ASSERT_FALSE(patch);
    EXPECT_EQ(patch.error(),
              "Error while converting Patch: more than 1048576 posts or 16777216 pixels!");
}

}  // namespace
}  // namespace engine_core::wad_system::defs::patch
