#include "zarn/level/level_render/player/auto_map/line_drawer.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "testing/auto_map_view.hpp"

namespace zarn::level::level_render::player::auto_map::line_drawer {
namespace {

using testing_support::one_pixel_per_unit;
using testing_support::Pixel;
using testing_support::pixels_of;
using testing_support::run;
using testing_support::units;

constexpr std::uint8_t COLOUR = 5;

MapLine line(int x1, int y1, int x2, int y2) {
    return {units(x1), units(y1), units(x2), units(y2)};
}

// The window is 320 by 168 units at one pixel per unit: map (x, y) is column x, row 168 - y.
TEST(DrawMapLine, PlotsExactlyThePixelsOfTheClippedLine) {
    const struct {
        std::string name;
        MapLine line;
        std::set<Pixel> pixels;
    } cases[] = {
        {"both ends left of the window", line(-40, 10, -1, 100), {}},
        {"both ends above the window", line(10, 169, 300, 500), {}},
        {"both ends right of the window", line(321, 10, 900, 100), {}},
        {"both ends below the window", line(10, -1, 300, -50), {}},
        {"horizontal on the window's bottom edge lands on row 168", line(10, 0, 100, 0), {}},
        {"horizontal one unit up lands on row 167", line(10, 1, 20, 1), run(10, 167, 1, 0, 11)},
        {"vertical on the window's left edge lands on column 0", line(0, 10, 0, 100),
         run(0, 68, 0, 1, 91)},
        {"from inside to far right stops at column 319", line(160, 84, 10000, 84),
         run(160, 84, 1, 0, 160)},
        {"from inside to far left stops at column 0", line(160, 84, -10000, 84),
         run(0, 84, 1, 0, 161)},
        {"from inside to far up stops at row 0", line(160, 84, 160, 10000), run(160, 0, 0, 1, 85)},
        {"from inside to far down stops at row 167", line(160, 84, 160, -10000),
         run(160, 84, 0, 1, 84)},
        {"from far left to far right spans the row", line(-5000, 84, 5000, 84),
         run(0, 84, 1, 0, 320)},
        {"a diagonal out through the top edge", line(100, 84, 400, 384), run(100, 84, 1, -1, 85)},
        {"a diagonal in through the left edge", line(-50, 50, 10, 110), run(0, 68, 1, -1, 11)},
        {"a line of one point plots that pixel", line(50, 50, 50, 50), {{50, 118}}},
        {"a steep line walks by rows",
         line(10, 10, 12, 20),
         {{10, 158},
          {10, 157},
          {10, 156},
          {11, 155},
          {11, 154},
          {11, 153},
          {11, 152},
          {11, 151},
          {12, 150},
          {12, 149},
          {12, 148}}},
    };
    for (const auto& c : cases) {
        AutoMap map = one_pixel_per_unit();
        draw_map_line(map, c.line, COLOUR);
        EXPECT_EQ(pixels_of(map, COLOUR), c.pixels) << c.name;
        EXPECT_EQ(testing_support::lit_pixels(map).size(), c.pixels.size()) << c.name;
    }
}

TEST(DrawMapLine, WalksFromStartToEndWhicheverWayTheLineRuns) {
    const MapLine forward = line(20, 30, 90, 57);
    const MapLine backward{forward.x2, forward.y2, forward.x1, forward.y1};
    AutoMap a = one_pixel_per_unit();
    AutoMap b = one_pixel_per_unit();
    draw_map_line(a, forward, COLOUR);
    draw_map_line(b, backward, COLOUR);
    const std::set<Pixel> drawn = pixels_of(a, COLOUR);
    // Both end points are plotted, and the line is one pixel per column.
    EXPECT_TRUE(drawn.contains({20, 138}));
    EXPECT_TRUE(drawn.contains({90, 111}));
    EXPECT_EQ(drawn.size(), 71u);
    EXPECT_EQ(pixels_of(b, COLOUR).size(), 71u);
}

TEST(DrawMapLine, RejectsByTheMapWindowBeforeAnyPixelWork) {
    // The window's far edges say the window ends at x 100 and y 50, although the scale would
    // put map x 150..200 and y 80 on the picture: the map-space test alone rejects the line.
    AutoMap map = one_pixel_per_unit();
    map.window_x2 = units(100);
    map.window_y2 = units(50);
    draw_map_line(map, line(150, 20, 200, 20), COLOUR);
    draw_map_line(map, line(20, 80, 60, 90), COLOUR);
    EXPECT_TRUE(testing_support::lit_pixels(map).empty());
    // One end inside the map window is enough for the line to go on to the pixel stage.
    draw_map_line(map, line(90, 20, 200, 20), COLOUR);
    EXPECT_EQ(pixels_of(map, COLOUR), run(90, 148, 1, 0, 111));
}

TEST(DrawMapLine, FollowsTheWindowAndTheScale) {
    // Two pixels per unit, window's corner at (1000, 2000): map (1010, 2030) is column 20,
    // row 168 - 60.
    AutoMap map = one_pixel_per_unit();
    map.map_to_screen = 0x20000;
    map.window_x = units(1000);
    map.window_y = units(2000);
    map.window_x2 = units(1160);
    map.window_y2 = units(2084);
    draw_map_line(map, line(1010, 2030, 1020, 2030), COLOUR);
    EXPECT_EQ(pixels_of(map, COLOUR), run(20, 108, 1, 0, 21));
}

TEST(DrawMapLine, LeavesStandardOutputQuietForLinesThatStayInTheWindow) {
    testing::internal::CaptureStdout();
    AutoMap map = one_pixel_per_unit();
    for (int i = -400; i < 800; i += 37) {
        draw_map_line(map, line(i, -300, 320 - i, 500), COLOUR);
        draw_map_line(map, line(-300, i, 700, 168 - i), COLOUR);
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_FALSE(pixels_of(map, COLOUR).empty());
}

}  // namespace
}  // namespace zarn::level::level_render::player::auto_map::line_drawer
