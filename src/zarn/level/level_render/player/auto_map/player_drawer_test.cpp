/*
 * Checks the arrow by the pixels it lights in a picture of one pixel per map unit. Static asserts
 * first pin the fixed-point end points, then the tests call draw_arrow for the four main
 * directions, for exact columns at angle 0 and for a doubled scale. The helper outermost finds the
 * tip and the feather ends as the pixels farthest towards one side. The last test goes through the
 * system itself, with a world and a query.
 */
#include "zarn/level/level_render/player/auto_map/player_drawer.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "testing/auto_map_view.hpp"

namespace zarn::level::level_render::player::auto_map::player_drawer {
namespace {

using testing_support::one_pixel_per_unit;
using testing_support::Pixel;
using testing_support::pixels_of;
using testing_support::units;

// Integer division drops the fraction: 1198372 / 8 is 149796, and -1198372 + 149796 is -1048576,
// exactly 16 units behind the player in 16.16.
static_assert(ARROW[0].x1 == -1048576 && ARROW[0].x2 == 1198372);
static_assert(ARROW[1].x2 == 599186 && ARROW[1].y2 == 299593);
static_assert(ARROW[3].x2 == -1348168 && ARROW[4].y2 == -299593);
// The product is taken before the division: 3 * 1198372 / 8 is 449389, where three times the
// truncated eighth would give 449388 and move this point by one.
static_assert(ARROW[5].x1 == -748983 && ARROW[5].x2 == -1048576);

enum class Side { Right, Up, Left, Down };

// The lit pixels farthest towards `side`.
std::set<Pixel> outermost(const std::set<Pixel>& lit, Side side) {
    // Rows grow downwards, so Up negates the row as Left negates the column; a larger key then
    // means farther out for each side.
    const auto key = [side](const Pixel& p) {
        switch (side) {
            case Side::Right:
                return p.first;
            case Side::Left:
                return -p.first;
            case Side::Up:
                return -p.second;
            case Side::Down:
                return p.second;
        }
        return 0;
    };
    // The first pixel seeds the maximum, so `lit` must not be empty.
    int best = key(*lit.begin());
    for (const Pixel& p : lit) best = std::max(best, key(p));
    std::set<Pixel> out;
    for (const Pixel& p : lit)
        if (key(p) == best) out.insert(p);
    return out;
}

Side opposite(Side s) {
    switch (s) {
        case Side::Right:
            return Side::Left;
        case Side::Left:
            return Side::Right;
        case Side::Up:
            return Side::Down;
        case Side::Down:
            return Side::Up;
    }
    return s;
}

// The player stands on the window's centre pixel, (160, 84), at one pixel per map unit.
TEST(PlayerDrawer, TheArrowPointsAlongTheViewDirection) {
    const struct {
        std::string name;
        engine_core::geometry::Angle angle;
        Side front;
    } cases[] = {
        {"angle 0 points right", 0, Side::Right},
        {"a quarter turn points up the window", 0x40000000, Side::Up},
        {"a half turn points left", 0x80000000, Side::Left},
        {"three quarters point down", 0xC0000000, Side::Down},
    };
    for (const auto& c : cases) {
        AutoMap map = one_pixel_per_unit();
        draw_arrow(map, units(160), units(84), c.angle);
        const std::set<Pixel> arrow = pixels_of(map, ARROW_COLOUR);
        // Comparing with the pixels of any colour shows that nothing but ARROW_COLOUR was drawn.
        ASSERT_EQ(testing_support::lit_pixels(map), arrow) << c.name;
        // The front is the one tip of the head, on the player's line of sight; the back ends
        // in the two feathers, one either side of the shaft.
        const std::set<Pixel> tip = outermost(arrow, c.front);
        // Stops the test before the tip is dereferenced if there is no single front pixel.
        ASSERT_EQ(tip.size(), 1u) << c.name;
        const Pixel t = *tip.begin();
        const bool across_columns = c.front == Side::Left || c.front == Side::Right;
        EXPECT_NEAR(across_columns ? t.second : t.first, across_columns ? 84 : 160, 1) << c.name;
        // The tip is 18.29 units from the player: 160 + 18.29 gives column 178, 160 - 18.29 gives
        // 141, and upwards map y 102.29 gives row 168 - 102 = 66. One pixel of tolerance covers
        // rounding in the turned directions.
        EXPECT_NEAR(across_columns ? t.first : t.second,
                    across_columns ? (c.front == Side::Right ? 178 : 141)
                                   : (c.front == Side::Up ? 66 : 102),
                    1)
            << c.name;
        const std::set<Pixel> back = outermost(arrow, opposite(c.front));
        ASSERT_EQ(back.size(), 2u) << c.name;
        // A set of pixels is ordered by column, then row. The two back pixels share one
        // coordinate, so last minus first is their distance in the other and is positive.
        const int spread = across_columns ? back.rbegin()->second - back.begin()->second
                                          : back.rbegin()->first - back.begin()->first;
        // The feather ends lie 4.57 units either side of the shaft, about 9 pixels apart.
        EXPECT_GE(spread, 8) << c.name;
    }
}

TEST(PlayerDrawer, AtAngleZeroTheShaftLiesOnThePlayersRow) {
    AutoMap map = one_pixel_per_unit();
    draw_arrow(map, units(160), units(84), 0);
    const std::set<Pixel> arrow = pixels_of(map, ARROW_COLOUR);
    // From 16 units behind the player to 18.29 ahead of it.
    for (int column = 144; column <= 178; ++column) {
        EXPECT_TRUE(arrow.contains({column, 84})) << column;
    }
    EXPECT_FALSE(arrow.contains({179, 84}));
    // The feathers end 20.57 units back, at column 139. Their map y of 88.57 and 79.43 is cut to
    // 88 and 79 before it is taken from 168, hence rows 80 and 89.
    EXPECT_EQ(outermost(arrow, Side::Left), (std::set<Pixel>{{139, 80}, {139, 89}}));
}

TEST(PlayerDrawer, TheArrowScalesWithTheZoom) {
    AutoMap near = one_pixel_per_unit();
    near.map_to_screen = 0x20000;  // two pixels per unit, window corner at (80, 42)
    near.window_x = units(80);
    near.window_y = units(42);
    near.window_x2 = units(240);
    near.window_y2 = units(126);
    AutoMap far = one_pixel_per_unit();
    draw_arrow(near, units(160), units(84), 0);
    draw_arrow(far, units(160), units(84), 0);
    const auto width = [](const std::set<Pixel>& lit) {
        // Either pixel of a tied side will do, since the outermost pixels share their column.
        return outermost(lit, Side::Right).begin()->first -
               outermost(lit, Side::Left).begin()->first;
    };
    EXPECT_EQ(width(pixels_of(far, ARROW_COLOUR)), 39);
    // The tip is at (178.29 - 80) * 2, column 196, and the feathers at (139.43 - 80) * 2, column
    // 118, which makes 78.
    EXPECT_EQ(width(pixels_of(near, ARROW_COLOUR)), 78);
}

using PlayerQuery = framework::Query<const map_object::PlayerAngle, const map_object::Position,
                                     framework::With<map_object::Player>>;

TEST(PlayerDrawer, DrawsThePlayersArrowAndNothingWithoutAPlayer) {
    framework::World world;
    AutoMap without = one_pixel_per_unit();
    // Has an angle and a position but no Player, so the query's filter must pass it over.
    world.spawn(map_object::PlayerAngle{0}, map_object::Position{units(100), units(100), 0});
    draw(framework::ResMut<AutoMap>(&without), PlayerQuery(&world, 0, 1));
    EXPECT_TRUE(testing_support::lit_pixels(without).empty());

    // Differs from the first entity in place and angle, so drawing the wrong one would change the
    // picture.
    world.spawn(map_object::Player{}, map_object::PlayerAngle{0x40000000},
                map_object::Position{units(50), units(60), 0});
    AutoMap with = one_pixel_per_unit();
    draw(framework::ResMut<AutoMap>(&with), PlayerQuery(&world, 0, 1));
    AutoMap expected = one_pixel_per_unit();
    draw_arrow(expected, units(50), units(60), 0x40000000);
    // Keeps the comparison below from passing on two empty pictures.
    EXPECT_FALSE(testing_support::lit_pixels(with).empty());
    EXPECT_EQ(with.screen.pixels, expected.screen.pixels);
}

}  // namespace
}  // namespace zarn::level::level_render::player::auto_map::player_drawer
