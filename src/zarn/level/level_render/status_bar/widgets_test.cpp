/*
 * Checks the number widget and the loading of the status-bar pictures through marks: every test
 * picture carries a colour that tells which one it is. The widget tests draw glyphs into a blank
 * screen, read the marks back from one row as columns and characters, and repeat each drawing with
 * the row layouts. The loading tests write marked lumps to a temporary WAD file, load them through
 * a real world and compare the mark in each field, or the error text, with what the load order
 * predicts. That order is spelled out once in lump_names_in_load_order, on which the marks, the
 * face range and the expected errors depend.
 */
#include "zarn/level/level_render/status_bar/widgets.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine_core/wad_system/wad_system.hpp"
#include "testing/graphics_lumps.hpp"
#include "testing/scratch_folder.hpp"
#include "testing/wad_writer.hpp"

namespace zarn::level::level_render::status_bar::widgets {
namespace {

using engine_core::video_system::PictureRows;
using engine_core::video_system::ScreenBuffer;
using testing_support::Picture;
using testing_support::TestLump;

// --- the number widget

// Digit d is 4 columns wide (digit 1 only 2: every digit is placed as wide as digit 0) and marks
// its left column on the widget's row with colour 10 + d; the minus sign marks with 99.
struct Glyphs {
    std::vector<Patch> digits;
    Patch minus;
};

// The offset goes to the digits only; the minus sign keeps to_patch's default.
Glyphs glyphs(std::int16_t left_offset = 0) {
    Glyphs g;
    for (int d = 0; d < 10; ++d) {
        Picture p(d == 1 ? 2 : 4, 1);
        // Starting at 10 keeps digit 0 apart from the blank colour 0, which marks_on_row skips.
        p.set(0, 0, static_cast<std::uint8_t>(10 + d));
        g.digits.push_back(testing_support::to_patch(p, left_offset));
    }
    // At 6 columns the sign is narrower than the 8 it is set to the left, so it ends before the
    // digit begins.
    Picture m(6, 1);
    m.set(0, 0, 99);
    g.minus = testing_support::to_patch(m);
    return g;
}

// What was drawn on a row: (column, mark) from left to right; a digit as '0' to '9', minus '-'.
using Marks = std::vector<std::pair<int, char>>;

// Undoes the colours set in glyphs: 0 is blank, 99 the minus sign, and 10 to 19 the digits, so 15
// reads as '5'. Since only the left column of a glyph is marked, each mark gives the column where
// its picture starts.
Marks marks_on_row(const ScreenBuffer& screen, std::uint32_t row) {
    Marks marks;
    for (std::uint32_t x = 0; x < screen.width; ++x) {
        const std::uint8_t p = screen.pixels[row * screen.width + x];
        if (p == 0) continue;
        marks.emplace_back(static_cast<int>(x), p == 99 ? '-' : static_cast<char>('0' + p - 10));
    }
    return marks;
}

// Each row of the table is drawn twice, from patches and from row layouts, and both drawings must
// agree. Expected columns follow from 4-wide digits: 1234 in three places at x = 100 puts 4 at 96,
// 3 at 92 and 2 at 88.
TEST(DrawNumber, DrawsTheLowestDigitsRightAlignedWithTheirSign) {
    const struct {
        const char* what;
        std::uint32_t x;
        std::int32_t digits;
        // The lowest value has the magnitude 2147483648, of which four places keep 3648.
        std::int32_t value;
        bool visible;
        // Moves a digit's picture left of its place: with 1, the digits of 50 land at 91 and 95
        // instead of 92 and 96.
        std::int16_t digit_offset;
        Marks drawn;  // the widget's right edge is at x, digits are 4 wide
        // clang-format off
    } cases[] = {
        {"0 ends at x", 100, 3, 0, true, 0, {{96, '0'}}},
        {"too long: the 1 is dropped", 100, 3, 1234, true, 0, {{88, '2'}, {92, '3'}, {96, '4'}}},
        {"50 in three places takes two", 100, 3, 50, true, 0, {{92, '5'}, {96, '0'}}},
        {"a narrow digit is placed as wide as digit 0", 100, 3, 111, true, 0, {{88, '1'}, {92, '1'}, {96, '1'}}},
        {"-5: the minus 8 left of the digit", 100, 3, -5, true, 0, {{88, '-'}, {96, '5'}}},
        {"-150 in 3 digits shows -99", 100, 3, -150, true, 0, {{84, '-'}, {92, '9'}, {96, '9'}}},
        {"-150 in 2 digits shows -9", 100, 2, -150, true, 0, {{88, '-'}, {96, '9'}}},
        {"-150 in 4 digits as it is", 100, 4, -150, true, 0, {{80, '-'}, {88, '1'}, {92, '5'}, {96, '0'}}},
        {"-10 in 2 digits shows -9", 100, 2, -10, true, 0, {{88, '-'}, {96, '9'}}},
        {"-9 in 2 digits as it is", 100, 2, -9, true, 0, {{88, '-'}, {96, '9'}}},
        {"-100 in 3 digits shows -99", 100, 3, -100, true, 0, {{84, '-'}, {92, '9'}, {96, '9'}}},
        {"-1234 in 1 digit keeps its lowest digit", 100, 1, -1234, true, 0, {{88, '-'}, {96, '4'}}},
        {"1994 draws nothing", 100, 4, 1994, true, 0, {}},
        {"1994 draws nothing in any width", 100, 3, 1994, true, 0, {}},
        {"-1994 in 4 digits draws nothing", 100, 4, -1994, true, 0, {}},
        {"-1994 in 3 digits shows -99", 100, 3, -1994, true, 0, {{84, '-'}, {92, '9'}, {96, '9'}}},
        {"only 1994 itself is hidden", 100, 5, 19940, true, 0, {{80, '1'}, {84, '9'}, {88, '9'}, {92, '4'}, {96, '0'}}},
        {"digits 0: a 0 is still drawn", 100, 0, 0, true, 0, {{96, '0'}}},
        {"digits 0: 5 draws nothing", 100, 0, 5, true, 0, {}},
        {"digits 0: -5 draws the minus only, at x - 8", 100, 0, -5, true, 0, {{92, '-'}}},
        {"the lowest value keeps its magnitude", 100, 4, INT32_MIN, true, 0, {{76, '-'}, {84, '3'}, {88, '6'}, {92, '4'}, {96, '8'}}},
        {"invisible 5", 100, 3, 5, false, 0, {}},
        {"invisible 0", 100, 3, 0, false, 0, {}},
        {"invisible -5", 100, 3, -5, false, 0, {}},
        {"each digit's own offset applies", 100, 3, 50, true, 1, {{91, '5'}, {95, '0'}}},
        {"off the left edge: only what lies inside", 4, 3, -50, true, 0, {{0, '0'}}},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Glyphs g = glyphs(c.digit_offset);
        // The height comes first: a row is 320 pixels long, which the offset 50 * 320 below relies
        // on.
        ScreenBuffer screen(200, 320);
        draw_number(
            NumberWidget{
                .x = c.x, .y = 50, .digits = c.digits, .value = c.value, .visible = c.visible},
            screen, g.digits, g.minus);
        // With x = 4 and -50 the pictures start at 0, -4 and -12, so only the 0 leaves a mark.
        EXPECT_EQ(marks_on_row(screen, 50), c.drawn);
        // Nothing lands on any other row (one-row glyphs, nothing wrapped).
        ScreenBuffer only_row = screen;
        // Blanks the widget's row in a copy; any colour still there was drawn on a wrong row.
        std::fill_n(only_row.pixels.begin() + 50 * 320, 320, std::uint8_t{0});
        EXPECT_TRUE(std::ranges::all_of(only_row.pixels, [](std::uint8_t p) { return p == 0; }));
        // The pictures laid out by rows draw the same screen.
        std::vector<PictureRows> digit_rows;
        for (const Patch& digit : g.digits) digit_rows.push_back(PictureRows::of(digit));
        ScreenBuffer by_rows(200, 320);
        // This overload cannot take the width from the rows itself, so digit 0's width is passed,
        // the same one the patch overload reads from the header.
        draw_number(
            NumberWidget{
                .x = c.x, .y = 50, .digits = c.digits, .value = c.value, .visible = c.visible},
            by_rows, digit_rows, PictureRows::of(g.minus), g.digits[0].header.width);
        // Compares the whole screen, not just the marks, so a difference on any row or in any
        // column shows.
        EXPECT_EQ(by_rows.pixels, screen.pixels);
    }
}

// The widgets leave visible at its default of true, because an invisible one returns before the
// list is looked at. EXPECT_EXIT runs each call in a child process, so the test itself goes on
// after the first exit.
TEST(DrawNumberDeathTest, AnEmptyDigitListIsAnInternalFailure) {
    ScreenBuffer screen(200, 320);
    const Glyphs g = glyphs();
    EXPECT_EXIT(
        draw_number(NumberWidget{.x = 100, .y = 50, .digits = 3, .value = 7}, screen, {}, g.minus),
        testing::ExitedWithCode(101), "");
    // With no digit 0 to measure, the width 4 is simply given; it has no effect, as the empty list
    // ends the call first.
    EXPECT_EXIT(draw_number(NumberWidget{.x = 100, .y = 50, .digits = 3, .value = 7}, screen,
                            std::span<const PictureRows>{}, PictureRows::of(g.minus), 4),
                testing::ExitedWithCode(101), "");
}

// --- loading the pictures

// Every status-bar lump in the order the pictures are loaded.
std::vector<std::string> lump_names_in_load_order() {
    // Gives 82 names: keys at 0 to 5, faces at 6 to 47, minus and percent at 48 and 49, grey
    // digits from 50, yellow from 60, the bar at 70, tall digits from 71 and STARMS at 81. It is
    // written out apart from the loader, so a changed order there makes tests fail; a deliberate
    // change has to be made in both places.
    std::vector<std::string> names;
    for (int k = 0; k < 6; ++k) names.push_back("STKEYS" + std::to_string(k));
    for (int t = 0; t < 5; ++t) {
        const std::string g = std::to_string(t);
        for (const std::string& name :
             {"STFST" + g + "0", "STFST" + g + "1", "STFST" + g + "2", "STFTR" + g + "0",
              "STFTL" + g + "0", "STFOUCH" + g, "STFEVL" + g, "STFKILL" + g})
            names.push_back(name);
    }
    names.push_back("STFGOD0");
    names.push_back("STFDEAD0");
    names.push_back("STTMINUS");
    names.push_back("STTPRCNT");
    for (int d = 0; d < 10; ++d) names.push_back("STGNUM" + std::to_string(d));
    for (int d = 0; d < 10; ++d) names.push_back("STYSNUM" + std::to_string(d));
    names.push_back("STBAR");
    for (int d = 0; d < 10; ++d) names.push_back("STTNUM" + std::to_string(d));
    names.push_back("STARMS");
    return names;
}

// A 1 x 1 picture whose one pixel tells which lump it came from: the lump's place in the load
// order, plus 1.
std::uint8_t mark_of(const std::string& name) {
    // The marks run from 1 for STKEYS0 to 82 for STARMS, so they fit a byte and leave 0 free for
    // mark() to report a wrong shape. A name that is not in the list gives 83, which no lump
    // carries.
    const auto names = lump_names_in_load_order();
    return static_cast<std::uint8_t>(std::ranges::find(names, name) - names.begin() + 1);
}

// A complete set that loads without error; the tests below remove, rename or spoil single lumps in
// it by name.
std::vector<TestLump> marked_lumps() {
    std::vector<TestLump> lumps;
    for (const std::string& name : lump_names_in_load_order()) {
        Picture p(1, 1, mark_of(name));
        lumps.push_back({name, testing_support::encode_patch(testing_support::to_patch(p))});
    }
    return lumps;
}

// The pictures loaded through a world whose lump directory holds only `lumps`.
framework::Result<StatusBarAssets> load_from(const std::vector<TestLump>& lumps) {
    // Declared before the world and therefore destroyed after it, since the lumps come from a file
    // in this folder.
    const testing_support::ScratchFolder folder;
    const auto path = folder.path / "bar.wad";
    testing_support::write_file(path,
                                testing_support::write_wad(testing_support::WadKind::Iwad, lumps));
    framework::World world;
    auto& wad = world.insert_resource(engine_core::wad_system::WadSystem{});
    // EXPECT rather than ASSERT, because ASSERT returns without a value and this function has a
    // result to give.
    EXPECT_TRUE(wad.add_file(path).has_value());
    return StatusBarAssets::try_from_world(world);
}

// Reads the mark back from a decoded picture. Anything but one column with one post gives 0, which
// mark_of never returns, so a picture of another shape cannot pass for a lump.
std::uint8_t mark(const Patch& patch) {
    if (patch.columns.size() != 1 || patch.columns[0].posts.size() != 1) return 0;
    return patch.columns[0].posts[0].data.at(0);
}

TEST(StatusBarAssets, EachFieldHoldsThePicturesOfItsLumps) {
    const auto assets = load_from(marked_lumps());
    ASSERT_TRUE(assets.has_value()) << assets.error();
    const auto expect_list = [](const std::vector<Patch>& list,
                                const std::vector<std::string>& names) {
        // Ends only this lambda, before the loop could read past a list that is too short; the
        // checks of the other fields still run.
        ASSERT_EQ(list.size(), names.size());
        for (std::size_t i = 0; i < names.size(); ++i)
            EXPECT_EQ(mark(list[i]), mark_of(names[i])) << names[i];
    };
    const auto numbered = [](const char* prefix, int count) {
        std::vector<std::string> names;
        for (int i = 0; i < count; ++i) names.push_back(prefix + std::to_string(i));
        return names;
    };
    expect_list(assets->keys, numbered("STKEYS", 6));
    const auto all = lump_names_in_load_order();
    // The faces follow the 6 keys and number 42, so they take up places 6 to 47 of the load order.
    expect_list(assets->faces, std::vector<std::string>(all.begin() + 6, all.begin() + 48));
    EXPECT_EQ(mark(assets->minus), mark_of("STTMINUS"));
    EXPECT_EQ(mark(assets->percent), mark_of("STTPRCNT"));
    expect_list(assets->grey_digits, numbered("STGNUM", 10));
    expect_list(assets->yellow_digits, numbered("STYSNUM", 10));
    EXPECT_EQ(mark(assets->bar), mark_of("STBAR"));
    expect_list(assets->tall_digits, numbered("STTNUM", 10));
    EXPECT_EQ(mark(assets->arms_background), mark_of("STARMS"));
    // The face groups in their documented places.
    EXPECT_EQ(mark(assets->faces[8 * 3 + 4]), mark_of("STFTL30"));
    // Five groups of eight fill 0 to 39, which leaves 40 and 41 to the single faces.
    EXPECT_EQ(mark(assets->faces[40]), mark_of("STFGOD0"));
    EXPECT_EQ(mark(assets->faces[41]), mark_of("STFDEAD0"));
}

TEST(StatusBarAssets, TheFirstMissingPictureInLoadOrderEndsTheLoading) {
    // Taking out a lump together with the one after it reports the first of the two: every
    // picture is looked up, in exactly this order.
    const auto names = lump_names_in_load_order();
    for (std::size_t i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(names[i]);
        std::vector<TestLump> lumps = marked_lumps();
        // For STKEYS5 this also removes STFST00, the next in order, and the error must still name
        // STKEYS5. With a single lump removed, the error would be the same in whatever order the
        // loader went. The last name has no successor and goes alone.
        std::erase_if(lumps, [&](const TestLump& l) {
            return l.name == names[i] || (i + 1 < names.size() && l.name == names[i + 1]);
        });
        const auto assets = load_from(lumps);
        // Has to stop the test here, since the next line reads an error that a successful load
        // does not have.
        ASSERT_FALSE(assets.has_value());
        EXPECT_EQ(assets.error(), "Not found " + names[i]);
    }
}

// Mixes absent and undecodable lumps to show that the place in the load order, not the kind of
// failure, picks the error: a spoiled STBAR is reported before an absent STARMS, but an absent
// STKEYS5 before a spoiled STBAR.
TEST(StatusBarAssets, MissingOrUndecodablePicturesFailWithTheirText) {
    const testing_support::Bytes junk{1, 2, 3};
    const struct {
        const char* what;
        std::vector<std::string> missing;
        std::vector<std::string> undecodable;
        std::string error;
        // clang-format off
    } cases[] = {
        {"no arms panel, after every other picture loaded", {"STARMS"}, {}, "Not found STARMS"},
        {"an undecodable first key", {}, {"STKEYS0"}, "Failed to convert STKEYS0 lump data"},
        {"an undecodable dead face", {}, {"STFDEAD0"}, "Failed to convert STFDEAD0 lump data"},
        {"an undecodable bar before a missing arms panel", {"STARMS"}, {"STBAR"}, "Failed to convert STBAR lump data"},
        {"a missing key before an undecodable bar", {"STKEYS5"}, {"STBAR"}, "Not found STKEYS5"},
        {"an empty percent sign", {}, {"STTPRCNT"}, "Failed to convert STTPRCNT lump data"},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<TestLump> lumps = marked_lumps();
        std::erase_if(lumps,
                      [&](const TestLump& l) { return std::ranges::count(c.missing, l.name) > 0; });
        // A spoiled lump keeps its name, so it is still found in the directory and fails only when
        // it is decoded.
        for (TestLump& l : lumps) {
            if (std::ranges::count(c.undecodable, l.name) == 0) continue;
            // The percent sign gets no bytes at all and the others three, so both an empty and a
            // too short lump reach the decoder.
            l.data = l.name == "STTPRCNT" ? testing_support::Bytes{} : junk;
        }
        const auto assets = load_from(lumps);
        ASSERT_FALSE(assets.has_value());
        EXPECT_EQ(assets.error(), c.error);
    }
}

TEST(StatusBarAssets, NamesAreLookedUpWithoutRegardToTheCaseOfLetters) {
    std::vector<TestLump> lumps = marked_lumps();
    for (TestLump& l : lumps) {
        // Only the name in the file changes; the loader goes on asking for STBAR. The picture was
        // marked before the renaming, so it still carries STBAR's mark.
        if (l.name == "STBAR") l.name = "stbar";
    }
    const auto assets = load_from(lumps);
    ASSERT_TRUE(assets.has_value()) << assets.error();
    EXPECT_EQ(mark(assets->bar), mark_of("STBAR"));
}

TEST(StatusBarAssetsDeathTest, AWorldWithoutALumpDirectoryIsAnInternalFailure) {
    framework::World world;
    // The world is left without a WadSystem, so the call ends the process instead of returning an
    // error result; the cast to void discards the value that the expression formally has.
    EXPECT_EXIT((void)StatusBarAssets::try_from_world(world), testing::ExitedWithCode(101), "");
}

}  // namespace
}  // namespace zarn::level::level_render::status_bar::widgets
