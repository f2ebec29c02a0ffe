#include "zarn/level/level_render/player/three_d/render_walls/cull/cull.hpp"

#include <gtest/gtest.h>

#include <utility>

#include "framework/world.hpp"
#include "zarn/level/level_render/player/three_d/level_arrays.hpp"

namespace zarn::level::level_render::player::three_d::render_walls::cull {
namespace {

using engine_core::geometry::Angle;
using engine_core::geometry::Fixed;
using engine_core::geometry::Sector;
using engine_core::geometry::Side;

constexpr Fixed unit = 0x10000;

TEST(CullTest, AngleToPoint) {
    struct Case {
        Fixed x, y;
        Angle angle;
    };
    const Case cases[] = {
        {0, 0, 0},
        {unit, 0, 0},
        {0, unit, 0x3FFFFFFF},
        {-unit, 0, 0x7FFFFFFF},
        {0, -unit, 0xC0000000},
        {unit, unit, 0x1FFFFFFF},
        {0, 65, 0x1FFFFFFF},  // dy below 512: the arctangent saturates at 45 degrees
        {-unit, unit, 0x60000000},
        {-unit, -unit, 0x9FFFFFFF},
        {unit, -unit, 0xE0000000},
        // One table row per octant, at a slope of one half (index 1,024 of the arctangent).
        {2 * unit, unit, 0x12E40520},
        {unit, 2 * unit, 0x3FFFFFFF - 0x12E40520},
        {-unit, 2 * unit, 0x40000000 + 0x12E40520},
        {-2 * unit, unit, 0x7FFFFFFF - 0x12E40520},
        {-2 * unit, -unit, 0x80000000 + 0x12E40520},
        {-unit, -2 * unit, 0xBFFFFFFF - 0x12E40520},
        {unit, -2 * unit, 0xC0000000 + 0x12E40520},
        {2 * unit, -unit, 0u - 0x12E40520},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(angle_to_point(0, 0, c.x, c.y), c.angle) << c.x << ", " << c.y;
        // Only the difference counts, also when it wraps.
        EXPECT_EQ(angle_to_point(0x7FFF0000, 5 * unit,
                                 static_cast<Fixed>(0x7FFF0000u + static_cast<std::uint32_t>(c.x)),
                                 5 * unit + c.y),
                  c.angle);
    }
}

TEST(CullTest, ClipToView) {
    struct Case {
        const char* label;
        Angle angle1, angle2, view;
        std::optional<ViewSpan> span;
    };
    const Case cases[] = {
        {"straight ahead", 0x10000000, 0xF0000000, 0, ViewSpan{0x10000000, 0xF0000000}},
        {"view turned along", 0x50000000, 0x30000000, 0x40000000, ViewSpan{0x10000000, 0xF0000000}},
        {"faces away", 0xF0000000, 0x10000000, 0, std::nullopt},
        {"half a turn counts as facing away", 0x80000000, 0, 0x40000000, std::nullopt},
        {"edge-on passes here, and maps to one column", 0x100000, 0x100000, 0,
         ViewSpan{0x100000, 0x100000}},
        {"crosses the left edge", 0x30000000, 0x10000000, 0, ViewSpan{CLIP_ANGLE, 0x10000000}},
        {"crosses the right edge", 0x10000000, 0xD0000000, 0, ViewSpan{0x10000000, 0xDFF80000}},
        {"crosses both edges", 0x30000000, 0xD0000000, 0, ViewSpan{CLIP_ANGLE, 0xDFF80000}},
        {"wholly left", 0x40000000, 0x30000000, 0, std::nullopt},
        {"ends exactly at the left clip angle", 0x30000000, CLIP_ANGLE, 0, std::nullopt},
        {"ends one fine step inside on the left", 0x30000000, CLIP_ANGLE - 0x80000, 0,
         ViewSpan{CLIP_ANGLE, CLIP_ANGLE - 0x80000}},
        {"wholly right", 0xD0000000, 0xC0000000, 0, std::nullopt},
        {"starts exactly at the right clip angle", 0xDFF80000, 0xD0000000, 0, std::nullopt},
        {"behind the viewer", 0x90000000, 0x70000000, 0, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(clip_to_view(c.angle1, c.angle2, c.view), c.span) << c.label;
}

// The kind of a segment's wall as the level's arrays tell it, laid out from a segment between a
// front sector and, on a two-sided line, a back sector.
WallKind kind_of(const Sector& front, const std::optional<Sector>& back, std::string middle) {
    framework::World world;
    auto& map = world.insert_resource(load_level::LevelMap{});
    world.insert_resource(render_flats::VisPlanes{});
    Side side;
    side.middle_texture = std::move(middle);
    engine_core::geometry::Segment segment;
    segment.start_vertex = world.spawn(engine_core::geometry::Vertex{0, 0});
    segment.end_vertex = world.spawn(engine_core::geometry::Vertex{64 * unit, 0});
    segment.side = world.spawn(side);
    segment.front_sector = world.spawn(front);
    map.sectors = {segment.front_sector};
    if (back) {
        segment.back_sector = world.spawn(*back);
        map.sectors.push_back(*segment.back_sector);
    }
    map.segments = {world.spawn(segment)};
    level_arrays::lay_out_level_arrays(world);
    return world.resource<level_arrays::LevelArrays>().wall_kinds.at(0);
}

TEST(CullTest, WallKind) {
    const Sector room{"FLOOR", "CEIL", 0, 128 * unit, 160, 0, 0};
    const auto with = [&room](auto change) {
        Sector s = room;
        change(s);
        return s;
    };
    struct Case {
        const char* label;
        std::optional<Sector> back;
        std::string middle;
        WallKind kind;
    };
    const Case cases[] = {
        {"one-sided", std::nullopt, "WALL", WallKind::Solid},
        {"closed door: back ceiling at the front floor",
         with([](Sector& s) { s.ceiling_height = 0; }), "-", WallKind::Solid},
        {"back ceiling below the front floor", with([](Sector& s) {
             s.floor_height = -64 * unit;
             s.ceiling_height = -8 * unit;
         }),
         "-", WallKind::Solid},
        {"back floor at the front ceiling", with([](Sector& s) {
             s.floor_height = 128 * unit;
             s.ceiling_height = 200 * unit;
         }),
         "-", WallKind::Solid},
        {"looks the same, middle -", room, "-", WallKind::Nothing},
        {"looks the same, middle AASTINKY", room, "AASTINKY", WallKind::Nothing},
        {"middle in other letter case", room, "aastinky", WallKind::Open},
        {"middle beginning with -", room, "-X", WallKind::Open},
        {"middle with a texture", room, "WALL", WallKind::Open},
        {"other floor height", with([](Sector& s) { s.floor_height = 8 * unit; }), "-",
         WallKind::Open},
        {"other ceiling height", with([](Sector& s) { s.ceiling_height = 100 * unit; }), "-",
         WallKind::Open},
        {"other floor flat", with([](Sector& s) { s.floor_texture = "NUKAGE"; }), "-",
         WallKind::Open},
        {"floor flat in other letter case", with([](Sector& s) { s.floor_texture = "floor"; }), "-",
         WallKind::Open},
        {"other ceiling flat", with([](Sector& s) { s.ceiling_texture = "F_SKY1"; }), "-",
         WallKind::Open},
        {"other light", with([](Sector& s) { s.light_level = 96; }), "-", WallKind::Open},
    };
    for (const Case& c : cases) EXPECT_EQ(kind_of(room, c.back, c.middle), c.kind) << c.label;
}

}  // namespace
}  // namespace zarn::level::level_render::player::three_d::render_walls::cull
