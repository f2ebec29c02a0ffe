/*
 * Compares whole buffers after each drawing, so a stray pixel fails a case as surely as a missing
 * one. Most expected pixels come from hand-listed writes or from plain loops that work out the
 * same placement one pixel at a time. PictureRows is instead held to draw_patch's output, which
 * makes the draw_patch tests the ground the draw_rows tests stand on. Buffers are usually filled
 * first with a value that tells untouched pixels from drawn ones. The death tests at the end pin
 * the misuse that ends the process with exit code 101.
 */
#include "engine_core/video_system/screen_buffer.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

#include "engine_core/video_system/video_system.hpp"

// Drawers and their tests see the screen without a window: the video system's header keeps SDL out.
#ifdef SDL_h_
#error "video_system.hpp must not include SDL"
#endif

namespace engine_core::video_system {
namespace {

using wad_system::defs::patch::Column;
using wad_system::defs::patch::Patch;
using wad_system::defs::patch::Post;

// A source whose every pixel tells where it came from (never 0).
ScreenBuffer numbered(std::uint32_t height, std::uint32_t width) {
    // Values run from 1 to 251 and then repeat. As 320 is no multiple of 251, rows of a 320-wide
    // source start on different values: row 0 on 1, row 1 on 320 % 251 + 1 = 70, so a copy taken
    // from the wrong row shows.
    ScreenBuffer buffer(height, width);
    for (std::size_t i = 0; i < buffer.pixels.size(); ++i)
        buffer.pixels[i] = static_cast<std::uint8_t>(i % 251 + 1);
    return buffer;
}

TEST(ScreenBuffer, StartsBlackWithHeightGivenFirst) {
    // Swapped arguments would still give 10240 pixels, which is why height and width are checked
    // on their own as well as the size.
    const ScreenBuffer status_bar(32, 320);
    EXPECT_EQ(status_bar.height, 32u);
    EXPECT_EQ(status_bar.width, 320u);
    EXPECT_EQ(status_bar.pixels.size(), 32u * 320u);
    EXPECT_TRUE(std::ranges::all_of(status_bar.pixels, [](std::uint8_t p) { return p == 0; }));
}

// The last case wraps as well: (2^32 - 1) * 321 is 2^32 - 321 in 32 bits, far beyond the 64000
// pixels, so nothing is written.
TEST(ScreenBuffer, SetPixelIsJudgedByTheLinearIndexOnly) {
    struct Case {
        std::uint32_t x, y;
        std::optional<std::size_t> written;
    };
    const Case cases[] = {
        {0, 0, 0},
        {319, 199, 63999},
        {320, 0, 320},           // past the right edge: first pixel of the next row
        {0, 200, std::nullopt},  // below the last row
        {63999, 0, 63999},
        {64000, 0, std::nullopt},
        {UINT32_MAX, 1, 319},  // 320 + (2^32 - 1) wraps to 319
        {0, 13421773, 64},     // 13421773 * 320 = 2^32 + 64
        {UINT32_MAX, UINT32_MAX, std::nullopt},
    };
    for (const Case& c : cases) {
        // A new screen for each case keeps one case's pixel out of the next comparison.
        ScreenBuffer screen(200, 320);
        screen.set_pixel(c.x, c.y, 7);
        std::vector<std::uint8_t> expected(64000, 0);
        // Without a written index the expectation stays all 0, so a dropped write must leave the
        // whole buffer alone.
        if (c.written) expected[*c.written] = 7;
        EXPECT_EQ(screen.pixels, expected) << "x " << c.x << ", y " << c.y;
    }
}

TEST(ScreenBuffer, DrawBufferClipsToBothBuffers) {
    // Sizes are given here as rows then columns, the reverse of SourceRect's width then height:
    // SourceRect{10, 4, 30, 8} copied whole is 8 rows of 30 columns.
    struct Block {
        std::uint32_t x, y, source_x, source_y, rows, columns;
    };
    // The copied block is worked out by hand from both limits. For the rect past the source's
    // corner, columns 300 to 399 stop at 320 and leave 20, and rows 20 to 119 stop at 32 and leave
    // 12. For the bar at row 180, the screen has only 200 - 180 = 20 rows left.
    struct Case {
        const char* what;
        std::uint32_t x, y;
        std::optional<SourceRect> rect;
        Block copied;  // rows or columns 0: nothing copied
    };
    // A 32x320 status bar onto the 200x320 screen.
    const Case cases[] = {
        {"whole bar at row 168", 0, 168, std::nullopt, {0, 168, 0, 0, 32, 320}},
        {"whole bar at row 180", 0, 180, std::nullopt, {0, 180, 0, 0, 20, 320}},
        {"whole bar at row 200", 0, 200, std::nullopt, {0, 0, 0, 0, 0, 0}},
        {"bar far below", 0, 4000000, std::nullopt, {0, 0, 0, 0, 0, 0}},
        {"x at the width", 320, 0, std::nullopt, {0, 0, 0, 0, 0, 0}},
        {"x beyond the width", 400, 10, std::nullopt, {0, 0, 0, 0, 0, 0}},
        {"cut at the right edge", 310, 5, std::nullopt, {310, 5, 0, 0, 32, 10}},
        {"rect of width 0", 0, 0, SourceRect{0, 0, 0, 32}, {0, 0, 0, 0, 0, 0}},
        {"rect of height 0", 0, 0, SourceRect{0, 0, 320, 0}, {0, 0, 0, 0, 0, 0}},
        {"rect inside", 100, 50, SourceRect{10, 4, 30, 8}, {100, 50, 10, 4, 8, 30}},
        {"rect past the source's corner",
         0,
         0,
         SourceRect{300, 20, 100, 100},
         {0, 0, 300, 20, 12, 20}},
        {"rect right of the source", 0, 0, SourceRect{320, 0, 5, 5}, {0, 0, 0, 0, 0, 0}},
        {"rect below the source", 0, 0, SourceRect{0, 40, 320, 10}, {0, 0, 0, 0, 0, 0}},
    };
    const ScreenBuffer bar = numbered(32, 320);
    for (const Case& c : cases) {
        ScreenBuffer screen(200, 320);
        screen.draw_buffer(c.x, c.y, bar, c.rect);

        std::vector<std::uint8_t> expected(64000, 0);
        const Block& b = c.copied;
        // A block of 0 rows never enters the loop, so those cases expect an untouched screen. Both
        // indices use 320 because the bar and the screen are equally wide; differing widths have
        // their own test below.
        for (std::uint32_t r = 0; r < b.rows; ++r) {
            for (std::uint32_t col = 0; col < b.columns; ++col) {
                expected[(b.y + r) * 320 + b.x + col] =
                    bar.pixels[(b.source_y + r) * 320 + b.source_x + col];
            }
        }
        EXPECT_EQ(screen.pixels, expected) << c.what;
    }
}

TEST(ScreenBuffer, DrawBufferBetweenWidthsUsesEachBuffersOwnPitch) {
    // The destination is 4 rows of 6 and the source 3 rows of 2, holding 1 to 6, so the two
    // pitches cannot be mixed up unnoticed.
    ScreenBuffer wide(4, 6);
    const ScreenBuffer narrow = numbered(3, 2);
    wide.draw_buffer(5, 2, narrow);
    // Only one column fits right of x 5, and two rows below y 2.
    std::vector<std::uint8_t> expected(24, 0);
    // These are indices 17 and 23, one destination row of 6 apart, while the source moves on by
    // its own 2, from value 1 to value 3.
    expected[2 * 6 + 5] = narrow.pixels[0];
    expected[3 * 6 + 5] = narrow.pixels[2];
    EXPECT_EQ(wide.pixels, expected);
}

// Builds a patch in memory from lists of posts, each given as its bytes and then its starting row
// in the column. The lists are taken by value and moved from, so a caller can pass the same named
// list again, as the holes picture below does.
Patch make_patch(std::int16_t left_offset, std::int16_t top_offset,
                 std::vector<std::vector<Post>> columns) {
    Patch patch;
    // The width always follows the number of columns, while the header's height is left at its
    // default. The column offsets are sized to match but carry no real positions, so a drawer has
    // to work from the columns themselves.
    patch.header.width = static_cast<std::uint16_t>(columns.size());
    patch.header.left_offset = left_offset;
    patch.header.top_offset = top_offset;
    for (auto& posts : columns) patch.columns.push_back(Column{std::move(posts)});
    patch.column_offsets.resize(patch.columns.size());
    return patch;
}

TEST(ScreenBuffer, DrawPatchAppliesOffsetsAndClipsToTheEdges) {
    struct Write {
        std::size_t index;
        std::uint8_t value;
    };
    // Each case lists the pixels that must change, and all others must keep the fill. In the
    // first, position (10, 20) less offsets (3, 4) puts the picture's corner at (7, 16), so the
    // post starting at row 1 lands on rows 17 and 18. In the last two, taking off the offsets
    // leaves the 32-bit range: INT32_MIN - 1 would wrap to the far right, so the sum needs a wider
    // type.
    struct Case {
        const char* what;
        std::uint32_t height;  // of a 320-wide buffer
        std::int32_t x, y;
        Patch patch;
        std::vector<Write> writes;
    };
    // Turns a position into an index for 320-wide buffers. It does no range check, so a case must
    // list only positions inside its buffer.
    const auto at = [](std::size_t x, std::size_t y) { return y * 320 + x; };
    const std::vector<Post> single_pixel = {Post{{1}, 0}};
    const Case cases[] = {
        {"offsets are taken off the position",
         200,
         10,
         20,
         make_patch(3, 4, {{Post{{5, 6}, 1}}, {Post{{7}, 0}}}),
         {{at(7, 17), 5}, {at(7, 18), 6}, {at(8, 16), 7}}},
        {"negative offsets move right and down",
         200,
         0,
         0,
         make_patch(-5, -2, {{Post{{9}, 0}}}),
         {{at(5, 2), 9}}},
        {"gaps between posts keep what was there; zeros are drawn",
         200,
         0,
         0,
         make_patch(0, 0, {{Post{{0}, 0}, Post{{4}, 2}}}),
         {{at(0, 0), 0}, {at(0, 2), 4}}},
        {"an empty post draws nothing", 200, 0, 0, make_patch(0, 0, {{Post{{}, 5}}}), {}},
        {"only the first 320 columns", 200, 0, 0,
         make_patch(0, 0, std::vector<std::vector<Post>>(321, single_pixel)),
         [&] {
             // Column 320 would have index 320, the first pixel of row 1, if it were wrapped
             // instead of cut.
             std::vector<Write> w;
             for (std::size_t c = 0; c < 320; ++c) w.push_back({at(c, 0), 1});
             return w;
         }()},
        {"a post past the end is skipped, the next one drawn",
         200,
         0,
         0,
         make_patch(0, 0, {{Post{{8}, 250}, Post{{9}, 10}}}),
         {{at(0, 10), 9}}},
        {"a post on the last row draws one pixel",
         200,
         4,
         0,
         make_patch(0, 0, {{Post{{1, 2, 3}, 199}}}),
         {{at(4, 199), 1}}},
        {"a post runs down to the end of a short buffer",
         32,
         0,
         30,
         make_patch(0, 0, {{Post{{1, 2, 3}, 0}}}),
         {{at(0, 30), 1}, {at(0, 31), 2}}},
        {"past the right edge: cut off, not wrapped onto the next row",
         200,
         319,
         5,
         make_patch(0, 0, {{Post{{1}, 0}}, {Post{{2}, 0}}}),
         {{at(319, 5), 1}}},
        {"left of column 0: cut off, not wrapped onto the row above",
         200,
         -1,
         5,
         make_patch(0, 0, {{Post{{1}, 0}}, {Post{{2}, 0}}}),
         {{at(0, 5), 2}}},
        {"left of the first pixel: only the columns inside",
         200,
         -1,
         0,
         make_patch(0, 0, {{Post{{1}, 0}}, {Post{{2}, 0}}}),
         {{at(0, 0), 2}}},
        {"above the buffer, reaching into it: the rows inside",
         200,
         0,
         -1,
         make_patch(0, 0, {{Post{{1, 2, 3}, 0}}}),
         {{at(0, 0), 2}, {at(0, 1), 3}}},
        {"a top offset lifts a post partly above row 0",
         32,
         5,
         1,
         make_patch(0, 3, {{Post{{1, 2, 3, 4}, 0}}}),
         {{at(5, 0), 3}, {at(5, 1), 4}}},
        {"wider than the buffer on both sides", 32, -2, 0,
         make_patch(0, 0, std::vector<std::vector<Post>>(324, single_pixel)),
         [&] {
             // Drawn from x -2, picture columns 2 to 321 cover the 320 buffer columns, and two are
             // lost on either side.
             std::vector<Write> w;
             for (std::size_t c = 0; c < 320; ++c) w.push_back({at(c, 0), 1});
             return w;
         }()},
        {"wholly right of the buffer", 200, 320, 0, make_patch(0, 0, {{Post{{1}, 0}}}), {}},
        {"wholly below the buffer", 32, 0, 32, make_patch(0, 0, {{Post{{1}, 0}}}), {}},
        {"wholly above the buffer", 32, 0, -4, make_patch(0, 0, {{Post{{1, 2, 3}, 0}}}), {}},
        {"starting just past the last pixel",
         200,
         64000,
         0,
         make_patch(0, 0, {{Post{{1}, 0}}}),
         {}},
        {"offsets at the ends of the position's range do not wrap",
         200,
         INT32_MIN,
         INT32_MAX,
         make_patch(1, -1, {{Post{{1}, 0}}}),
         {}},
        {"offsets taking the largest position further right do not wrap",
         200,
         INT32_MAX,
         INT32_MIN,
         make_patch(-1, 1, {{Post{{1}, 0}}}),
         {}},
    };
    for (const Case& c : cases) {
        ScreenBuffer buffer(c.height, 320);
        // No case draws the value 200, so a gap painted over and a zero left out both show.
        buffer.fill(200);
        buffer.draw_patch(c.x, c.y, c.patch);
        std::vector<std::uint8_t> expected(std::size_t{c.height} * 320, 200);
        for (const Write& w : c.writes) expected[w.index] = w.value;
        EXPECT_EQ(buffer.pixels, expected) << c.what;
    }
}

TEST(ScreenBuffer, DrawPatchOfOpaqueStretchesMatchesItsPostsPixelForPixel) {
    // A picture 56 columns wide whose columns mostly hold one post over all 35 rows, broken by a
    // column of two posts, a column one row shorter and one starting a row lower; placed wholly
    // inside, cut at each edge and straddling the edges of a 32-row buffer.
    std::vector<std::vector<Post>> columns;
    for (std::uint32_t c = 0; c < 56; ++c) {
        // Column 30 starts at row 1 and has 34 pixels, so it ends level with the full columns,
        // while column 25 starts at row 0 and ends one row early.
        const std::uint32_t top = c == 30 ? 1 : 0;
        const std::uint32_t length = c == 25 ? 34 : c == 30 ? 34 : 35;
        // Each byte is computed from its row in the picture, not its place in the post, so column
        // 30 continues its neighbours' pattern. Values stay within 1 to 250 and never match the
        // zeroed buffer.
        std::vector<std::uint8_t> bytes(length);
        for (std::uint32_t r = 0; r < length; ++r)
            bytes[r] = static_cast<std::uint8_t>((c * 7 + (top + r) * 3) % 250 + 1);
        // Rows 10 and 11 belong to neither post, so the background must show through there. The
        // second post's bytes start at 12 to agree with its starting row.
        if (c == 20)
            columns.push_back({Post{{bytes.begin(), bytes.begin() + 10}, 0},
                               Post{{bytes.begin() + 12, bytes.end()}, 12}});
        else
            columns.push_back({Post{bytes, static_cast<std::uint8_t>(top)}});
    }
    // The offsets 2 and 1 are repeated as literals in the expected positions below; change both
    // together.
    const Patch patch = make_patch(2, 1, columns);
    struct Place {
        std::uint32_t height;  // of a 320-wide buffer
        std::int32_t x, y;
    };
    // With the offsets taken off, x 300 starts at column 298 and keeps 22 of the 56 columns. At y
    // 0 the 35 rows run from -1 to 33, which cuts a 32-row buffer's picture at the top and the
    // bottom at once.
    const Place places[] = {{200, 50, 60},  {200, -5, 60}, {200, 300, 60}, {200, 50, -3},
                            {200, 50, 180}, {32, 100, 1},  {32, 100, 0},   {200, -30, 170}};
    for (const Place& place : places) {
        ScreenBuffer buffer(place.height, 320);
        buffer.draw_patch(place.x, place.y, patch);
        std::vector<std::uint8_t> expected(std::size_t{place.height} * 320, 0);
        for (std::int64_t c = 0; c < 56; ++c)
            for (const Post& post : patch.columns[static_cast<std::size_t>(c)].posts)
                for (std::size_t r = 0; r < post.data.size(); ++r) {
                    // Positions are worked out in signed 64 bits, so columns left of 0 and rows
                    // above 0 stay negative and fail the range test rather than turning into large
                    // indices.
                    const std::int64_t px = place.x - 2 + c;
                    const std::int64_t py =
                        place.y - 1 + post.top_delta + static_cast<std::int64_t>(r);
                    if (px >= 0 && px < 320 && py >= 0 && py < place.height)
                        expected[static_cast<std::size_t>(py * 320 + px)] = post.data[r];
                }
        // Pixels outside the buffer were skipped in the expectation, so a wrapped write in
        // draw_patch appears here as a difference.
        EXPECT_EQ(buffer.pixels, expected)
            << "at " << place.x << ", " << place.y << " in " << place.height << " rows";
    }
}

TEST(ScreenBuffer, DrawPatchPostsOfAnyLengthLandRowByRow) {
    // One post of 1 to 11 pixels at every height from four rows above a 12-row buffer to four
    // rows below it, in a picture of two columns (the second's post a row lower).
    for (std::uint32_t length = 1; length <= 11; ++length)
        for (std::int32_t y = -static_cast<std::int32_t>(length) - 4; y <= 16; ++y) {
            // The starting rows reach far enough both ways that each length is seen wholly
            // outside, cut at the top, inside and cut at the bottom. This brings every remainder
            // of copy_down's groups of four into play, before and after clipping.
            std::vector<std::uint8_t> bytes(length);
            // Each byte is its row in the post plus 1, so a clipped post that starts from the
            // wrong source byte is caught.
            for (std::uint32_t r = 0; r < length; ++r) bytes[r] = static_cast<std::uint8_t>(r + 1);
            const Patch patch = make_patch(0, 0, {{Post{bytes, 0}}, {Post{bytes, 1}}});
            ScreenBuffer buffer(12, 320);
            buffer.fill(200);
            buffer.draw_patch(7, y, patch);
            std::vector<std::uint8_t> expected(12 * 320, 200);
            for (std::int64_t c = 0; c < 2; ++c)
                for (std::int64_t r = 0; r < length; ++r) {
                    // Here c is both the column and the row its post starts on. With 3 pixels at y
                    // -2, column 0 shows just its 3 at row 0, while column 1 shows 2 at row 0 and
                    // 3 at row 1.
                    const std::int64_t row = y + c + r;
                    if (row >= 0 && row < 12)
                        expected[static_cast<std::size_t>(row * 320 + 7 + c)] = bytes[r];
                }
            // An ASSERT stops at the first mismatch, as one mistake in the copy would otherwise
            // repeat over much of the nearly 300 combinations.
            ASSERT_EQ(buffer.pixels, expected) << length << " pixels at row " << y;
        }
}

TEST(ScreenBuffer, DrawRowsWritesWhatDrawPatchWrites) {
    // Pictures laid out by rows against the same pictures drawn post by post, over a filled
    // buffer (so holes and gaps show): opaque ones, holes and gaps, posts of one column that
    // overlap (the later wins), empty posts and columns, offsets either way, wider than the
    // buffer, rows of 1 to 15 pixels once cut at an edge; placed inside, against each edge and one
    // pixel past it, cut at each edge, outside and at the ends of the position's range.
    const auto solid = [](std::size_t columns, std::size_t rows, std::uint8_t base) {
        std::vector<std::vector<Post>> list;
        for (std::size_t c = 0; c < columns; ++c) {
            std::vector<std::uint8_t> bytes(rows);
            for (std::size_t r = 0; r < rows; ++r)
                bytes[r] = static_cast<std::uint8_t>(base + c * 3 + r);
            list.push_back({Post{bytes, 0}});
        }
        return list;
    };
    // Starts from a solid 9 by 7 picture and swaps in broken columns. Row 0 then has pixels only
    // in columns 0 to 3 and 6 to 7, so it cannot be copied as one stretch.
    std::vector<std::vector<Post>> holes = solid(9, 7, 10);
    holes[2] = {Post{{1, 2}, 0}, Post{{3, 4, 5}, 4}};
    holes[4] = {};
    // The second post overwrites rows 2 and 3 of the first, so rows 1 to 4 must read 6, 20, 21, 9.
    // The empty post adds nothing.
    holes[5] = {Post{{6, 7, 8, 9}, 1}, Post{{20, 21}, 2}, Post{{}, 3}};
    // Two pixels of value 0 must be laid out as drawn pixels, not taken for a hole.
    holes[8] = {Post{{0, 0}, 5}};
    // The picture without columns yields no runs and must leave the buffer as filled at each
    // place.
    const Patch pictures[] = {make_patch(0, 0, solid(320, 32, 1)),
                              make_patch(3, 2, holes),
                              make_patch(-4, -6, holes),
                              make_patch(1, 1, solid(330, 3, 50)),
                              make_patch(0, 0, {}),
                              make_patch(0, 0, solid(13, 3, 90)),
                              make_patch(2, 0, solid(6, 2, 70))};
    struct Place {
        std::uint32_t height;  // of a 320-wide buffer
        std::int32_t x, y;
    };
    // Several places are tuned to one picture's offsets. For the six-column picture with left
    // offset 2, x 2 is flush with the left edge and x 1 loses one column, while x 316 covers
    // columns 314 to 319, flush with the right edge.
    const Place places[] = {
        {32, 0, 0},           {200, 0, 168},        {200, 40, 50},        {200, -3, 50},
        {200, 315, 50},       {200, 40, -4},        {200, 40, 197},       {32, 100, 30},
        {200, 320, 0},        {200, 0, 200},        {200, -400, 10},      {200, 10, -40},
        {200, INT32_MIN, 10}, {200, INT32_MAX, 10}, {200, 10, INT32_MIN}, {200, 10, INT32_MAX},
        {200, 319, 199},      {200, 2, 0},          {200, 1, 0},          {200, 4, 6},
        {200, 3, 6},          {200, 314, 198},      {200, 315, 199},      {200, 316, 197}};
    for (std::size_t p = 0; p < std::size(pictures); ++p) {
        // The layout is made once and reused at each place, so clipping has to happen while
        // drawing and not while laying out.
        const PictureRows rows = PictureRows::of(pictures[p]);
        for (const Place& place : places) {
            ScreenBuffer by_posts(place.height, 320), by_rows(place.height, 320);
            by_posts.fill(222);
            by_rows.fill(222);
            by_posts.draw_patch(place.x, place.y, pictures[p]);
            by_rows.draw_rows(place.x, place.y, rows);
            // Both drawers are compared with each other here; draw_patch's own pixels are pinned
            // by the tests above.
            EXPECT_EQ(by_rows.pixels, by_posts.pixels)
                << "picture " << p << " at " << place.x << ", " << place.y << " in " << place.height
                << " rows";
        }
    }
}

TEST(ScreenBuffer, RowsOfEveryLengthAreCopiedWhole) {
    // Rows of lengths on both sides of every way a row is copied (words, 16-byte blocks, a
    // library copy), by draw_rows against draw_patch and by draw_buffer against a pixel-by-pixel
    // copy, over a filled screen so that a byte written before or after a row shows. Each is
    // placed at the left edge, inside and against the right edge.
    const std::uint32_t lengths[] = {1,  2,  3,  4,  5,  7,  8,  9,  15, 16,  17,  31,
                                     32, 33, 47, 48, 49, 63, 64, 65, 66, 100, 319, 320};
    for (const std::uint32_t length : lengths) {
        std::vector<std::vector<Post>> columns;
        // The three rows repeat after 200, 100 and 50 columns, so long rows differ from one
        // another. Their values stay at 200 or below and so never equal the 222 fill.
        for (std::uint32_t c = 0; c < length; ++c)
            columns.push_back({Post{
                {static_cast<std::uint8_t>(c % 200 + 1), static_cast<std::uint8_t>(c % 100 + 2),
                 static_cast<std::uint8_t>(c % 50 + 3)},
                0}});
        const Patch picture = make_patch(0, 0, columns);
        const PictureRows rows = PictureRows::of(picture);
        const ScreenBuffer source = numbered(6, 320);
        // The same source at its own width: whole rows that do not follow each other on the
        // screen unless it is as wide.
        const ScreenBuffer narrow = numbered(4, length);
        // With length 320 all three positions are 0, and with 319 the first two coincide. The
        // literal is 0u because the braced list needs one element type.
        for (const std::uint32_t x : {0u, (320 - length) / 2, 320 - length}) {
            ScreenBuffer by_posts(200, 320), by_rows(200, 320);
            by_posts.fill(222);
            by_rows.fill(222);
            by_posts.draw_patch(static_cast<std::int32_t>(x), 20, picture);
            by_rows.draw_rows(static_cast<std::int32_t>(x), 20, rows);
            EXPECT_EQ(by_rows.pixels, by_posts.pixels) << length << " at " << x;

            ScreenBuffer copied(200, 320);
            copied.fill(222);
            // The rectangle takes the source's last columns, so each copied row ends exactly at
            // the source's right edge. Rows 0 and 5 of the source stay outside it.
            copied.draw_buffer(x, 30, source, SourceRect{320 - length, 1, length, 4});
            copied.draw_buffer(x, 40, narrow);
            std::vector<std::uint8_t> expected(64000, 222);
            for (std::uint32_t r = 0; r < 4; ++r)
                for (std::uint32_t c = 0; c < length; ++c) {
                    // With length 3 the first expected pixel is source index 320 + 317 = 637,
                    // which holds 637 % 251 + 1 = 136.
                    expected[(30 + r) * 320 + x + c] =
                        source.pixels[(1 + r) * 320 + 320 - length + c];
                    // The narrow source's pitch is the length itself, so with length 3 its second
                    // row starts at pixel 3.
                    expected[(40 + r) * 320 + x + c] = narrow.pixels[r * length + c];
                }
            EXPECT_EQ(copied.pixels, expected) << length << " at " << x;
        }
    }
}

TEST(ScreenBufferDeathTest, ZeroWidthIsAnInternalFailure) {
    ScreenBuffer screen(200, 320);
    const ScreenBuffer empty_source(0, 0);
    // The drawing runs in a child process, which must exit with 101 and print the message, so the
    // test itself carries on. A buffer of width 0 is fatal on either side, unlike a rectangle of
    // width 0, which copies nothing.
    EXPECT_EXIT(screen.draw_buffer(0, 0, empty_source), testing::ExitedWithCode(101),
                "chunk size must be non-zero");
    ScreenBuffer empty_destination(0, 0);
    EXPECT_EXIT(empty_destination.draw_buffer(0, 0, screen), testing::ExitedWithCode(101),
                "chunk size must be non-zero");
}

TEST(ScreenBufferDeathTest, CopyToNeedsExactlyThePixelCount) {
    const ScreenBuffer screen = numbered(200, 320);
    std::vector<std::uint8_t> copy(64000);
    // The exact size goes first, to show that the same call succeeds when just the length differs.
    screen.copy_to(copy);
    EXPECT_EQ(copy, screen.pixels);

    std::vector<std::uint8_t> short_copy(63999);
    // One byte short is enough to fail. The empty pattern matches any output, so only the exit
    // code is pinned.
    EXPECT_EXIT(screen.copy_to(short_copy), testing::ExitedWithCode(101), "");
}

TEST(ScreenBuffer, FillSetsEveryPixel) {
    // Starts from a source without zeros, so a pixel that fill missed would show.
    ScreenBuffer screen = numbered(200, 320);
    screen.fill(0);
    EXPECT_EQ(screen.pixels, std::vector<std::uint8_t>(64000, 0));
}

}  // namespace
}  // namespace engine_core::video_system
