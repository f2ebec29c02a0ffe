/*
 * Exercises the automap's systems one call at a time, with no app, schedule or input events. An
 * AutoMap value carries all state between calls: setup derives the scale limits, start scale and
 * inverse from a level's vertexes, scale_map applies the zoom factor and resizes the window, and
 * follow_player moves that window onto the player. Order matters, since setup leaves the window as
 * it was and following needs a window already sized for the current scale. Small worlds supply the
 * queried components, and most expectations are exact 16.16 integers, so a change in rounding
 * fails a test.
 */
#include "zarn/level/level_render/player/auto_map/auto_map.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "testing/auto_map_view.hpp"

namespace zarn::level::level_render::player::auto_map {
namespace {

using engine_core::geometry::Fixed;
using engine_core::geometry::Vertex;
using testing_support::units;

// Dividing this by a 16.16 scale gives the 16.16 inverse: 2^32 / 14628 = 293612, about 4.48 map
// units per pixel. It is 64 bits wide because 2^32 does not fit a 32-bit Fixed.
constexpr std::int64_t TWO_TO_32 = std::int64_t{1} << 32;

// The scale fields, compared together.
struct Scale {
    Fixed min_map_to_screen;
    Fixed max_map_to_screen;
    Fixed map_to_screen;
    Fixed screen_to_map;
    friend bool operator==(const Scale&, const Scale&) = default;
};
Scale scale_of(const AutoMap& map) {
    return {map.min_map_to_screen, map.max_map_to_screen, map.map_to_screen, map.screen_to_map};
}
// GoogleTest finds this by argument-dependent lookup, so it must stay in the same namespace as
// Scale. Without it a failed comparison would print raw bytes instead of the four numbers.
void PrintTo(const Scale& s, std::ostream* os) {
    *os << "{min " << s.min_map_to_screen << ", max " << s.max_map_to_screen << ", scale "
        << s.map_to_screen << ", inverse " << s.screen_to_map << "}";
}

// A world holding a level's vertexes as entities, listed in its LevelMap.
struct LevelWorld {
    framework::World world;
    // Holds entity ids that mean something only in the world above, so the two must be used
    // together.
    load_level::LevelMap level_map;

    // Takes whole map units and stores them as 16.16. The entity is both spawned and listed,
    // because setup receives the list and the query separately.
    void add_vertex(int x, int y) {
        level_map.vertexes.push_back(world.spawn(Vertex{units(x), units(y)}));
    }
    void run_setup(AutoMap& map) {
        setup(framework::ResMut<AutoMap>(&map), framework::Res<load_level::LevelMap>(&level_map),
              framework::Query<const Vertex>(&world, 0, world.increment_change_tick()));
    }
};

// One call stands for one fixed step. No key is read here, so the factor applied is whatever the
// test left in map_to_screen_zoom.
void scale_step(AutoMap& map) {
    scale_map(framework::ResMut<AutoMap>(&map));
}

TEST(AutoMap, StartsWithTheValuesItIsDrawnWithBeforeTheFirstLevel) {
    const AutoMap map;
    EXPECT_EQ(map.screen.width, 320u);
    EXPECT_EQ(map.screen.height, 168u);
    EXPECT_EQ(map.screen.pixels, std::vector<std::uint8_t>(320 * 168, 0));
    EXPECT_EQ(map.window_width, 0xEABA500);
    EXPECT_EQ(map.window_height, 0x7B3B6A0);
    EXPECT_EQ(map.window_x, 0);
    EXPECT_EQ(map.window_y, 0);
    EXPECT_EQ(map.window_x2, 0);
    EXPECT_EQ(map.window_y2, 0);
    // 0x15D0 is 5584, and 2^32 / 5584 rounded down is 769156, or 0xBBC84, so the default scale and
    // its inverse agree.
    EXPECT_EQ(map.screen_to_map, 0xBBC84);
    EXPECT_EQ(map.map_to_screen, 0x15D0);
    EXPECT_EQ(map.map_to_screen_zoom, 0x10000);
    EXPECT_EQ(map.min_map_to_screen, 0x10000);
    EXPECT_EQ(map.max_map_to_screen, 0x10000);
    // The documented window sizes are those of the documented inverse scale.
    EXPECT_EQ(map.window_width, 320 * map.screen_to_map);
    EXPECT_EQ(map.window_height, 168 * map.screen_to_map);
}

// The smallest scale is the lesser of 320 / width and 168 / height in 16.16. For 2048 by 1024
// these are 10240 and 10752, so 0x2800 is expected. The start scale is that divided by 0.7, here
// 14628. For the 40-unit square the smallest is 275251, and dividing by 0.7 would give about
// 393216, above the limit of 344064, so the start falls back to the smallest.
TEST(AutoMapSetup, FitsTheScaleToTheLevelsExtent) {
    const Scale untouched = scale_of(AutoMap{});
    const struct {
        std::string name;
        std::vector<std::pair<int, int>> vertexes;
        Scale scale;
    } cases[] = {
        {"2048 by 1024: the width decides",
         {{0, 0}, {2048, 0}, {2048, 1024}, {0, 1024}, {700, 300}},
         {0x2800, 0x54000, 14628, 293612}},
        {"the same level about the origin",
         {{-1024, 512}, {1024, -512}},
         {0x2800, 0x54000, 14628, 293612}},
        {"the same level as a column: the height decides",
         {{0, 0}, {1024, 2048}},
         {5376, 0x54000, 7680, 559240}},
        {"40 units square: the start would pass the largest, so it is the smallest",
         {{100, 100}, {140, 140}},
         {275251, 0x54000, 275251, 15603}},
        {"flat in x: nothing to fit", {{5, 0}, {5, 100}, {5, 50}}, untouched},
        {"flat in y: nothing to fit", {{0, 7}, {100, 7}}, untouched},
        {"one vertex", {{3, 4}}, untouched},
        {"no vertexes", {}, untouched},
    };
    for (const auto& c : cases) {
        // A fresh world and map for each case, so that "untouched" really compares against the
        // defaults and not against the previous case's fit.
        LevelWorld level;
        for (const auto& [x, y] : c.vertexes) level.add_vertex(x, y);
        AutoMap map;
        level.run_setup(map);
        EXPECT_EQ(scale_of(map), c.scale) << c.name;
        // The window and the zoom wait for the next scale step.
        EXPECT_EQ(map.window_width, 0xEABA500) << c.name;
        EXPECT_EQ(map.window_x, 0) << c.name;
        EXPECT_EQ(map.map_to_screen_zoom, NO_ZOOM) << c.name;
    }
}

TEST(AutoMapSetup, ALevelWithoutExtentKeepsThePreviousLevelsScale) {
    AutoMap map;
    LevelWorld big;
    big.add_vertex(0, 0);
    big.add_vertex(2048, 1024);
    big.run_setup(map);
    map.map_to_screen = 20000;  // zoomed since
    // The scale was set by hand, so its inverse has to be set with it: 2^32 / 20000 = 214748.
    map.screen_to_map = static_cast<Fixed>(TWO_TO_32 / 20000);
    const Scale before = scale_of(map);
    LevelWorld flat;
    flat.add_vertex(10, 0);
    flat.add_vertex(10, 900);
    // The same map goes through a second world's setup, as on a level change. Both vertexes have x
    // = 10, so the width is 0 and no scale can be derived from it.
    flat.run_setup(map);
    EXPECT_EQ(scale_of(map), before);
    // And scaling goes on from there without dividing by zero.
    for (int step = 0; step < 3; ++step) scale_step(map);
    EXPECT_EQ(map.map_to_screen, 20000);
}

// EXPECT_EXIT runs the statement in a child process, which must end with code 101 and name the
// component on stderr. The DeathTest suffix makes GoogleTest run this suite before the ordinary
// ones.
TEST(AutoMapSetupDeathTest, AListedVertexWithoutItsComponentIsAnInternalFailure) {
    LevelWorld level;
    level.add_vertex(0, 0);
    level.level_map.vertexes.push_back(level.world.spawn());
    AutoMap map;
    EXPECT_EXIT(level.run_setup(map), testing::ExitedWithCode(101), "Vertex");
}

// The factors are literals, so a changed constant fails here: 66846 is 1.02 × 65536 and 64250 is
// 65536 / 1.02, both rounded down.
TEST(AutoMapZoom, ZoomingInWinsOverZoomingOut) {
    const struct {
        bool zoom_in;
        bool zoom_out;
        Fixed factor;
    } cases[] = {
        {false, false, 0x10000},
        {true, false, 66846},
        {false, true, 64250},
        {true, true, 66846},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(zoom_factor(c.zoom_in, c.zoom_out), c.factor) << c.zoom_in << c.zoom_out;
    }
}

// The 2048 by 1024 level's start: scale 14628, window centred on (1000, 500).
AutoMap fitted_level() {
    AutoMap map;
    map.min_map_to_screen = 0x2800;
    map.max_map_to_screen = 0x54000;
    map.map_to_screen = 14628;
    map.screen_to_map = 293612;
    // With no size, the corner is also the centre, so the first scale step grows the window around
    // (1000, 500). The top-right corner stays at 0 until then, so expect_consistent holds only
    // after a step.
    map.window_width = 0;
    map.window_height = 0;
    map.window_x = units(1000);
    map.window_y = units(500);
    return map;
}

// The relations that must hold after every scale step and every move of the window. The inverse,
// the size and the far corner are derived values, so code that changes the scale or the near
// corner must refresh them too.
void expect_consistent(const AutoMap& map, const std::string& context) {
    EXPECT_LE(map.min_map_to_screen, map.map_to_screen) << context;
    EXPECT_LE(map.map_to_screen, map.max_map_to_screen) << context;
    EXPECT_EQ(map.screen_to_map, static_cast<Fixed>(TWO_TO_32 / map.map_to_screen)) << context;
    EXPECT_EQ(map.window_width, 320 * map.screen_to_map) << context;
    EXPECT_EQ(map.window_height, 168 * map.screen_to_map) << context;
    EXPECT_EQ(map.window_x2, map.window_x + map.window_width) << context;
    EXPECT_EQ(map.window_y2, map.window_y + map.window_height) << context;
}

// Each product is cut to an integer before the next step: 14628 × 66846 / 65536 gives 14920, and
// that gives 15218. Results past a limit become the limit: 0x53000 × 1.02 is about 346763, so
// 0x54000 is kept.
TEST(AutoMapScale, EachStepAppliesTheZoomFactorAndResizesTheWindowAboutItsCentre) {
    const struct {
        std::string name;
        Fixed start;
        Fixed factor;
        std::vector<Fixed> scales;  // after each step
    } cases[] = {
        {"zooming in from the start", 14628, ZOOM_IN_FACTOR, {14920, 15218}},
        {"zooming out from the start", 14628, ZOOM_OUT_FACTOR, {14340, 14058}},
        {"no zoom", 14628, NO_ZOOM, {14628, 14628}},
        {"zooming in at the largest scale", 0x54000, ZOOM_IN_FACTOR, {0x54000, 0x54000}},
        {"zooming in just below the largest", 0x53000, ZOOM_IN_FACTOR, {0x54000, 0x54000}},
        {"zooming out at the smallest", 0x2800, ZOOM_OUT_FACTOR, {0x2800, 0x2800}},
    };
    for (const auto& c : cases) {
        AutoMap map = fitted_level();
        map.map_to_screen = c.start;
        map.map_to_screen_zoom = c.factor;
        for (std::size_t step = 0; step < c.scales.size(); ++step) {
            // Taken before the step, which overwrites both corner and size. The tolerance of 1
            // used below is one raw 16.16 step, 1/65536 of a map unit.
            const Fixed centre_x = map.window_x + map.window_width / 2;
            const Fixed centre_y = map.window_y + map.window_height / 2;
            scale_step(map);
            const std::string context = c.name + ", step " + std::to_string(step);
            EXPECT_EQ(map.map_to_screen, c.scales[step]) << context;
            // The factor stays as the keys left it, at the limits too.
            EXPECT_EQ(map.map_to_screen_zoom, c.factor) << context;
            expect_consistent(map, context);
            // The centre moves by less than one map unit through the halving.
            EXPECT_NEAR(map.window_x + map.window_width / 2, centre_x, 1) << context;
            EXPECT_NEAR(map.window_y + map.window_height / 2, centre_y, 1) << context;
        }
    }
}

TEST(AutoMapScale, TheStartWindowCoversAbout1433By752MapUnits) {
    AutoMap map = fitted_level();
    // The factor is still NO_ZOOM, so the scale stays 14628 and this step only gives the window
    // its size.
    scale_step(map);
    EXPECT_EQ(map.window_width, 320 * 293612);
    EXPECT_EQ(map.window_height, 168 * 293612);
    EXPECT_NEAR(map.window_width / 65536.0, 1433.65, 0.01);
    EXPECT_NEAR(map.window_height / 65536.0, 752.67, 0.01);
    // The old window had no size, so its centre was its corner.
    EXPECT_EQ(map.window_x, units(1000) - (map.window_width >> 1));
    EXPECT_EQ(map.window_y, units(500) - (map.window_height >> 1));
}

// The range is a ratio of 344064 / 10240 = 33.6, and ln 33.6 / ln 1.02 is about 177.6, hence 178
// steps.
TEST(AutoMapScale, AHeldZoomKeyGoesFromTheSmallestToTheLargestScaleIn178Steps) {
    AutoMap map = fitted_level();
    map.map_to_screen = 0x2800;
    map.map_to_screen_zoom = ZOOM_IN_FACTOR;
    int steps = 0;
    // The cap ends the loop with a failed count if the scale ever stops growing. The second loop's
    // cap of 2000 includes the steps already taken here.
    while (map.map_to_screen < 0x54000 && steps < 1000) {
        scale_step(map);
        ++steps;
        expect_consistent(map, "step " + std::to_string(steps));
    }
    EXPECT_EQ(steps, 178);
    map.map_to_screen_zoom = ZOOM_OUT_FACTOR;
    while (map.map_to_screen > 0x2800 && steps < 2000) {
        scale_step(map);
        ++steps;
    }
    EXPECT_EQ(map.map_to_screen, 0x2800);
}

using PlayerQuery =
    framework::Query<const map_object::Position, framework::With<map_object::Player>>;

// The tolerance is one pixel in map units, so it varies with the scale: 6.4 units at 0x2800 but
// about 0.19 at 0x54000. The far positions stay within 16.16: at 0x2800 the window is 2048 units
// wide, so its right edge is near 31024, below 32768.
TEST(AutoMapFollow, CentresTheWindowOnThePlayerToWithinOnePixel) {
    const struct {
        std::string name;
        Fixed scale;
        Fixed x;
        Fixed y;
    } cases[] = {
        {"at the start scale", 14628, units(1000), units(500)},
        {"off whole units", 14628, units(1234) + 0x8123, units(-567) - 0x4000},
        {"at the largest scale", 0x54000, units(-3000) + 1, units(2900)},
        {"at a small scale", 0x2800, units(30000), units(-30000)},
    };
    for (const auto& c : cases) {
        AutoMap map = fitted_level();
        map.map_to_screen = c.scale;
        // Sizes the window for the case's scale before following. Both extreme scales equal the
        // limits in fitted_level, so clamping leaves them alone.
        scale_step(map);
        framework::World world;
        world.spawn(map_object::Player{}, map_object::Position{c.x, c.y, 0});
        follow_player(framework::ResMut<AutoMap>(&map), PlayerQuery(&world, 0, 1));
        expect_consistent(map, c.name);
        const double pixel = map.screen_to_map;
        // The sum is formed in double, so the check itself cannot overflow a 32-bit Fixed.
        EXPECT_NEAR(double(map.window_x) + map.window_width / 2, c.x, pixel) << c.name;
        EXPECT_NEAR(double(map.window_y) + map.window_height / 2, c.y, pixel) << c.name;
    }
}

TEST(AutoMapFollow, WithoutAPlayerTheWindowStays) {
    AutoMap map = fitted_level();
    // Gives the window a real size and far corner, so that a reset to the defaults would show up
    // below.
    scale_step(map);
    const AutoMap before = map;
    framework::World world;
    world.spawn(map_object::Position{units(5), units(5), 0});  // not the player
    follow_player(framework::ResMut<AutoMap>(&map), PlayerQuery(&world, 0, 1));
    EXPECT_EQ(map.window_x, before.window_x);
    EXPECT_EQ(map.window_y, before.window_y);
    EXPECT_EQ(map.window_x2, before.window_x2);
    EXPECT_EQ(map.window_y2, before.window_y2);
}

}  // namespace
}  // namespace zarn::level::level_render::player::auto_map
