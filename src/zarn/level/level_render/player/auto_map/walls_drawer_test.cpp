/*
 * Builds small levels in a world and checks which pixels the walls drawer lights, and in which
 * colour. The Level fixture spawns vertexes, sectors and lines and records them in the level map,
 * since the drawer finds its lines through that list; its draw method then runs the system on a
 * fresh picture. The tests cover the choice of colour, the order of drawing and the exit when a
 * component is missing.
 */
#include "zarn/level/level_render/player/auto_map/walls_drawer.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "testing/auto_map_view.hpp"

namespace zarn::level::level_render::player::auto_map::walls_drawer {
namespace {

using engine_core::geometry::Line;
using engine_core::geometry::Sector;
using engine_core::geometry::Vertex;
using testing_support::one_pixel_per_unit;
using testing_support::pixels_of;
using testing_support::run;
using testing_support::units;

// A level of lines in a world, drawn through a window of one pixel per map unit.
struct Level {
    framework::World world;
    load_level::LevelMap level_map;

    framework::Entity vertex(int x, int y) {
        const framework::Entity e = world.spawn(Vertex{units(x), units(y)});
        level_map.vertexes.push_back(e);
        return e;
    }
    framework::Entity sector(int floor, int ceiling) {
        Sector s;
        s.floor_height = units(floor);
        s.ceiling_height = units(ceiling);
        const framework::Entity e = world.spawn(std::move(s));
        level_map.sectors.push_back(e);
        return e;
    }
    // A line from (x1, y) to (x2, y) with the given sectors, flags and special.
    void line(int x1, int x2, int y, std::optional<framework::Entity> front,
              std::optional<framework::Entity> back, std::uint16_t flags = 0,
              std::uint16_t special = 0) {
        Line l;
        // Each line gets two vertexes of its own, even where lines meet.
        l.start_vertex = vertex(x1, y);
        l.end_vertex = vertex(x2, y);
        l.front_sector = front;
        l.back_sector = back;
        // A back side is set to go with the back sector; the drawer reads only the sector, so a
        // placeholder is enough.
        if (back) l.back_side = framework::Entity::placeholder();
        l.flags = flags;
        l.special = special;
        level_map.lines.push_back(world.spawn(std::move(l)));
    }
    AutoMap draw() {
        AutoMap map = one_pixel_per_unit();
        const framework::Tick tick = world.increment_change_tick();
        // The namespace is needed: inside Level, a plain draw would find the member function
        // instead.
        walls_drawer::draw(framework::ResMut<AutoMap>(&map),
                           framework::Res<load_level::LevelMap>(&level_map),
                           framework::Query<const Line>(&world, 0, tick),
                           framework::Query<const Vertex>(&world, 0, tick),
                           framework::Query<const Sector>(&world, 0, tick));
        return map;
    }
};

TEST(WallsDrawer, ColoursEachLineByWhatItSeparates) {
    struct Heights {
        int floor;
        int ceiling;
    };
    // In the flags, 0xA0 is the hidden flag 0x80 with the wall flag 0x20, and 0x15 contains
    // neither. Special 38 is the neighbour of the one value that counts.
    const struct {
        std::string name;
        bool two_sided;
        bool has_front_sector;
        Heights front;
        Heights back;
        std::uint16_t flags;
        std::uint16_t special;
        std::optional<std::uint8_t> colour;
    } cases[] = {
        {"one-sided", false, true, {0, 128}, {0, 128}, 0, 0, 176},
        {"one-sided with special 39: one-sided comes first",
         false,
         true,
         {0, 128},
         {0, 128},
         0,
         39,
         176},
        {"one-sided, hidden", false, true, {0, 128}, {0, 128}, 0x80, 0, std::nullopt},
        {"two-sided with special 39", true, true, {0, 128}, {0, 128}, 0, 39, 184},
        {"two-sided with special 39 and the wall flag",
         true,
         true,
         {0, 128},
         {0, 128},
         0x20,
         39,
         184},
        {"two-sided with special 39, hidden",
         true,
         true,
         {0, 128},
         {8, 128},
         0x80,
         39,
         std::nullopt},
        {"two-sided with the wall flag", true, true, {0, 128}, {0, 128}, 0x20, 0, 176},
        {"two-sided, hidden whatever else", true, true, {0, 128}, {24, 96}, 0xA0, 0, std::nullopt},
        {"floors differ", true, true, {0, 128}, {24, 128}, 0, 0, 64},
        {"floors and ceilings differ", true, true, {0, 128}, {24, 96}, 0, 0, 64},
        {"equal floors, ceilings differ", true, true, {0, 128}, {0, 96}, 0, 0, 231},
        {"floors and ceilings equal", true, true, {16, 128}, {16, 128}, 0, 0, std::nullopt},
        {"two-sided without a front sector", true, false, {0, 128}, {24, 96}, 0, 0, std::nullopt},
        {"other flags and specials change nothing", true, true, {0, 128}, {0, 96}, 0x15, 38, 231},
    };
    for (const auto& c : cases) {
        Level level;
        // Both sectors are spawned in each case; the two switches only decide whether the line
        // refers to them.
        const framework::Entity front = level.sector(c.front.floor, c.front.ceiling);
        const framework::Entity back = level.sector(c.back.floor, c.back.ceiling);
        level.line(10, 300, 84, c.has_front_sector ? std::optional(front) : std::nullopt,
                   c.two_sided ? std::optional(back) : std::nullopt, c.flags, c.special);
        const AutoMap map = level.draw();
        if (c.colour) {
            // Columns 10 to 300 with both ends make 291 pixels, on row 168 - 84 = 84.
            EXPECT_EQ(pixels_of(map, *c.colour), run(10, 84, 1, 0, 291)) << c.name;
        }
        // Counts pixels of any colour, so a line drawn in a wrong colour or one that should be
        // left out fails here.
        EXPECT_EQ(testing_support::lit_pixels(map).size(), c.colour ? 291u : 0u) << c.name;
    }
}

TEST(WallsDrawer, DrawsInTheOrderOfTheLevelsLineList) {
    // Two crossing lines: the later one in the list owns the crossing pixel.
    for (const bool wall_last : {false, true}) {
        Level level;
        const framework::Entity low = level.sector(0, 128);
        const framework::Entity high = level.sector(32, 128);
        // One-sided, so it is drawn in 176; the step below has floors 0 and 32 and is drawn in 64.
        const auto add_wall = [&] { level.line(100, 200, 50, low, std::nullopt); };
        const auto add_step = [&] {
            Line l;
            l.start_vertex = level.vertex(150, 10);
            l.end_vertex = level.vertex(150, 90);
            l.front_sector = low;
            l.back_sector = high;
            l.back_side = framework::Entity::placeholder();
            level.level_map.lines.push_back(level.world.spawn(std::move(l)));
        };
        if (wall_last) {
            add_step();
            add_wall();
        } else {
            add_wall();
            add_step();
        }
        const AutoMap map = level.draw();
        // The lines cross at map (150, 50), which is row 168 - 50 = 118, column 150, in a picture
        // of 320 bytes per row.
        EXPECT_EQ(map.screen.pixels[118 * 320 + 150], wall_last ? 176 : 64) << wall_last;
    }
}

// Each EXPECT_EXIT runs its draw in a child process, so the test goes on to the next block. The
// patterns are case-sensitive and match the capitalised component name in the message.
TEST(WallsDrawerDeathTest, MissingComponentsAreInternalFailures) {
    {
        Level level;
        // An entity with no components at all, listed as a line.
        level.level_map.lines.push_back(level.world.spawn());
        EXPECT_EXIT(level.draw(), testing::ExitedWithCode(101), "Line");
    }
    {
        Level level;
        level.line(10, 20, 30, level.sector(0, 8), std::nullopt);
        // The start vertex stays intact, so the failure comes from the end vertex. A one-sided
        // line needs no sector, which rules out that message.
        level.world.get_mut<Line>(level.level_map.lines[0])->end_vertex = level.world.spawn();
        EXPECT_EXIT(level.draw(), testing::ExitedWithCode(101), "Vertex");
    }
    {
        Level level;
        // With no flags and no special the colour depends on the heights, so the sectors are
        // looked up; the front one is complete and the back one is bare.
        level.line(10, 20, 30, level.sector(0, 8), level.world.spawn());
        EXPECT_EXIT(level.draw(), testing::ExitedWithCode(101), "Sector");
    }
}

}  // namespace
}  // namespace zarn::level::level_render::player::auto_map::walls_drawer
