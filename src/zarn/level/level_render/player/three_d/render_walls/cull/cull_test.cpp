#include "zarn/level/level_render/player/three_d/render_walls/cull/cull.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <tuple>
#include <utility>
#include <vector>

#include "framework/events.hpp"
#include "framework/function_system.hpp"
#include "framework/world.hpp"
#include "zarn/level/level_render/player/three_d/horizontal_screen.hpp"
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

// One sub-sector in front of a viewer at the origin facing east (+x): a chain of walls from
// beyond the left edge of the view to beyond the right edge, the middle one open, then a wall
// seen from behind, a wall behind the viewer, and a wall to a vertex that the level's vertex
// list holds unless a test takes it out (lay_out_without_last_vertex).
class CullSegmentsTest : public testing::Test {
  protected:
    CullSegmentsTest() {
        using engine_core::geometry::Vertex;
        auto& map = world.insert_resource(load_level::LevelMap{});
        world.insert_resource(render_flats::VisPlanes{});
        const Sector room{"FLOOR", "CEIL", 0, 128 * unit, 160, 0, 0};
        Sector step = room;
        step.floor_height = 8 * unit;
        map.sectors = {world.spawn(room), world.spawn(step)};
        const auto vertex = [&](int x, int y) {
            const framework::Entity e = world.spawn(Vertex{x * unit, y * unit});
            map.vertexes.push_back(e);
            return e;
        };
        const framework::Entity p0 = vertex(50, 100), p1 = vertex(100, 50), p2 = vertex(100, -50),
                                p3 = vertex(50, -100), q0 = vertex(-100, -50),
                                q1 = vertex(-100, 50), last = vertex(120, -20);
        Side side;
        side.middle_texture = "-";
        const framework::Entity side_entity = world.spawn(side);
        const auto segment = [&](framework::Entity from, framework::Entity to, bool open) {
            engine_core::geometry::Segment s;
            s.start_vertex = from;
            s.end_vertex = to;
            s.side = side_entity;
            s.front_sector = map.sectors[0];
            if (open) s.back_sector = map.sectors[1];
            map.segments.push_back(world.spawn(s));
        };
        segment(p0, p1, false);
        segment(p1, p2, true);
        segment(p2, p3, false);
        segment(p2, p1, false);
        segment(q0, q1, false);
        segment(p1, last, false);
        map.sub_sectors = {world.spawn(engine_core::geometry::SubSector{map.sectors[0], 6, 0})};
        lay_out();
    }

    void lay_out() {
        level_arrays::lay_out_level_arrays(world);
        angles = world.resource<level_arrays::VertexAngles>();
        level_arrays::begin_walk(angles);
        viewer = level_arrays::frame_viewer(0, 0, 0, 0);
    }
    // The last segment's end becomes a vertex the level's list lacks.
    void lay_out_without_last_vertex() {
        world.resource<load_level::LevelMap>().vertexes.pop_back();
        lay_out();
    }

    const level_arrays::LevelArrays& arrays() const {
        return world.resource<level_arrays::LevelArrays>();
    }
    std::span<const framework::Entity> segments(std::size_t first, std::size_t count) const {
        return std::span<const framework::Entity>(arrays().segments).subspan(first, count);
    }

    // A clip event as a comparable value: solid or not, segment, first and last column, start
    // angle.
    using Sent = std::tuple<bool, framework::Entity, std::uint32_t, std::uint32_t, Angle>;

    // What culling sends for the list.
    std::vector<Sent> cull(std::span<const framework::Entity> list) {
        framework::Events<CullSegments> requests;
        requests.send({list});
        std::uint64_t cursor = 0;
        framework::Events<horizontal_clip::HorizontalClipSegment> solid;
        framework::Events<horizontal_clip::HorizontalClipPassSegment> open;
        cull_segments(framework::EventReader<CullSegments>(&requests, &cursor),
                      framework::Res<horizontal_screen::ScreenLUT>(&lut),
                      framework::Res<level_arrays::LevelArrays>(&arrays()),
                      framework::Res<level_arrays::FrameViewer>(&viewer),
                      framework::ResMut<level_arrays::VertexAngles>(&angles),
                      framework::EventWriter<horizontal_clip::HorizontalClipSegment>(&solid),
                      framework::EventWriter<horizontal_clip::HorizontalClipPassSegment>(&open));
        std::vector<Sent> sent;
        for (const auto& w : solid.newer)
            sent.emplace_back(true, w.segment, w.first_column, w.last_column, w.start_angle);
        for (const auto& w : open.newer)
            sent.emplace_back(false, w.segment, w.first_column, w.last_column, w.start_angle);
        return sent;
    }

    // The same, each segment measured on its own from its components (a line with nothing to
    // draw, as its wall kind tells, sends nothing).
    std::vector<Sent> measured(std::span<const framework::Entity> list) const {
        using engine_core::geometry::Vertex;
        std::vector<Sent> solid, open;
        for (const framework::Entity& e : list) {
            if (arrays().wall_kinds.at(static_cast<std::size_t>(&e - arrays().segments.data())) ==
                WallKind::Nothing)
                continue;
            const auto& segment = *world.get<engine_core::geometry::Segment>(e);
            const auto& start = *world.get<Vertex>(segment.start_vertex);
            const auto& end = *world.get<Vertex>(segment.end_vertex);
            const Angle a1 = angle_to_point(viewer.x, viewer.y, start.x, start.y);
            const Angle a2 = angle_to_point(viewer.x, viewer.y, end.x, end.y);
            const auto span = clip_to_view(a1, a2, viewer.angle);
            if (!span) continue;
            const std::uint32_t x1 = horizontal_screen::angle_to_x(lut, span->left);
            const std::uint32_t x2 = horizontal_screen::angle_to_x(lut, span->right);
            if (x1 == x2) continue;
            (segment.back_sector ? open : solid)
                .emplace_back(!segment.back_sector, e, x1, x2 - 1, a1);
        }
        solid.insert(solid.end(), open.begin(), open.end());
        return solid;
    }

    framework::World world;
    level_arrays::VertexAngles angles;
    level_arrays::FrameViewer viewer;
    const horizontal_screen::ScreenLUT lut = horizontal_screen::make_screen_lut();
};

TEST_F(CullSegmentsTest, SendsWhatEachSegmentsAnglesTell) {
    const auto all = segments(0, 6);
    const std::vector<Sent> expected = measured(all);
    // The chain's three walls, from the left edge (column 0) to the right edge (column 319),
    // and the wall to the last vertex; the solid ones first.
    ASSERT_EQ(expected.size(), 4u);
    EXPECT_EQ(std::get<2>(expected[0]), 0u);
    EXPECT_EQ(std::get<3>(expected[1]), 319u);
    EXPECT_FALSE(std::get<0>(expected[3])) << "the chain's middle wall is open";

    struct Case {
        const char* label;
        Angle view;
        bool visiting, shared;
        std::size_t first, count;
    };
    const Case cases[] = {
        {"the visited sub-sector", 0, true, true, 0, 6},
        {"facing west: only the wall behind", 0x80000000, true, true, 0, 6},
        {"a list other than the visited one", 0, true, true, 1, 4},
        {"not visiting a sub-sector", 0, false, true, 2, 4},
        {"vertex angles not laid out for this level", 0, true, false, 0, 6},
    };
    const auto check = [&](const Case& c) {
        SCOPED_TRACE(c.label);
        viewer = level_arrays::frame_viewer(0, 0, 0, c.view);
        if (c.visiting) {
            viewer.visiting = 0;
            viewer.visiting_record = &arrays().sub_sectors[0];
        }
        level_arrays::VertexAngles kept = angles;
        if (!c.shared) angles.by_vertex.clear();
        // Twice: the second time each vertex's angle comes from the first.
        for (int pass = 0; pass < 2; ++pass)
            EXPECT_EQ(cull(segments(c.first, c.count)), measured(segments(c.first, c.count)))
                << "pass " << pass;
        angles = kept;
    };
    for (const Case& c : cases) check(c);

    // An end that the vertex list lacks has no place to keep its angle: every end is measured.
    lay_out_without_last_vertex();
    ASSERT_EQ(arrays().segment_ends[5].vertex2, level_arrays::NONE);
    for (const Case& c : cases) check(c);
}

// The angles that the walk keeps per vertex tell what each segment's own angles tell, from
// viewers where a segment's ends or sides meet the edges of what culling lets through: on a
// segment, at its end, on the line through it beyond its ends, with an end on the view's
// edge or one fine step either side of it, and facing along each axis.
TEST_F(CullSegmentsTest, KeptVertexAnglesSendWhatEachSegmentsOwnAnglesTell) {
    struct Place {
        const char* label;
        Fixed x, y;
    };
    const Place places[] = {
        {"the origin", 0, 0},
        {"on the open wall", 100 * unit, 0},
        {"at the chain's vertex (100, 50)", 100 * unit, 50 * unit},
        {"on the open wall's line beyond its end", 100 * unit, 200 * unit},
        {"on the first wall's line beyond its start", 0, 150 * unit},
        {"inside the chain's corner", 99 * unit, 49 * unit},
    };
    const auto all = segments(0, 6);
    const level_arrays::VertexAngles fresh = angles;
    std::size_t sent = 0;
    for (const Place& place : places) {
        std::vector<Angle> views = {0, 0x40000000, 0x80000000, 0xC0000000};
        // Each listed vertex on the left edge of the view and on the right one, and a fine step
        // either side of each.
        for (const framework::Entity v : world.resource<load_level::LevelMap>().vertexes) {
            const auto& vertex = *world.get<engine_core::geometry::Vertex>(v);
            const Angle to = angle_to_point(place.x, place.y, vertex.x, vertex.y);
            for (const Angle edge : {to - CLIP_ANGLE, to + CLIP_ANGLE})
                for (const Angle step : {0u, 0x80000u, 0u - 0x80000u}) views.push_back(edge + step);
        }
        for (const Angle view : views) {
            SCOPED_TRACE(::testing::Message() << place.label << " facing " << view);
            viewer = level_arrays::frame_viewer(place.x, place.y, 0, view);
            viewer.visiting = 0;
            viewer.visiting_record = &arrays().sub_sectors[0];
            angles = fresh;
            const std::vector<Sent> expected = measured(all);
            EXPECT_EQ(cull(all), expected);
            sent += expected.size();
        }
    }
    EXPECT_GT(sent, 0u);
}

// Three sub-sectors whose segment ends culling reads in runs: a closed ring of twenty walls that
// alternate solid, open and (on a line between sectors that look the same) nothing drawn; 36
// spokes, none starting where the one before ended; and a line walked there and back, then on
// from its start.
class CullRunsTest : public CullSegmentsTest {
  protected:
    CullRunsTest() {
        using engine_core::geometry::Vertex;
        auto& map = world.resource<load_level::LevelMap>();
        map = load_level::LevelMap{};
        const Sector room{"FLOOR", "CEIL", 0, 128 * unit, 160, 0, 0};
        Sector step = room;
        step.floor_height = 8 * unit;
        map.sectors = {world.spawn(room), world.spawn(step), world.spawn(room)};
        const auto vertex = [&](Fixed x, Fixed y) {
            const framework::Entity e = world.spawn(Vertex{x, y});
            map.vertexes.push_back(e);
            return e;
        };
        Side side;
        side.middle_texture = "-";
        const framework::Entity side_entity = world.spawn(side);
        // Back: none (solid), the step (open) or the room's look-alike (nothing drawn).
        const auto segment = [&](framework::Entity from, framework::Entity to, int back) {
            engine_core::geometry::Segment s;
            s.start_vertex = from;
            s.end_vertex = to;
            s.side = side_entity;
            s.front_sector = map.sectors[0];
            if (back > 0) s.back_sector = map.sectors[back];
            map.segments.push_back(world.spawn(s));
        };
        const auto sub_sector = [&](std::size_t first) {
            map.sub_sectors.push_back(world.spawn(engine_core::geometry::SubSector{
                map.sectors[0], static_cast<std::uint16_t>(map.segments.size() - first),
                static_cast<std::uint16_t>(first)}));
        };
        // The ring runs clockwise round the origin, so that it faces inwards.
        std::vector<framework::Entity> ring;
        for (int i = 0; i < 20; ++i) {
            const double a = -2 * 3.14159265358979 * i / 20;
            ring.push_back(vertex(static_cast<Fixed>(std::lround(256 * unit * std::cos(a))),
                                  static_cast<Fixed>(std::lround(256 * unit * std::sin(a)))));
        }
        for (int i = 0; i < 20; ++i) segment(ring[i], ring[(i + 1) % 20], i % 3);
        sub_sector(0);
        const std::size_t spokes = map.segments.size();
        for (int i = 0; i < 36; ++i) {
            const double a = 2 * 3.14159265358979 * i / 36;
            const Fixed c = static_cast<Fixed>(std::lround(unit * std::cos(a)));
            const Fixed sn = static_cast<Fixed>(std::lround(unit * std::sin(a)));
            const framework::Entity inner = vertex(300 * c, 300 * sn);
            const framework::Entity outer = vertex(400 * c, 400 * sn);
            if (i % 2)
                segment(inner, outer, i % 3);
            else
                segment(outer, inner, i % 3);
        }
        sub_sector(spokes);
        // A triangle of walls that all draw nothing, with a corner shared with the next
        // sub-sector's line: its run holds only its first wall's ends.
        const std::size_t blank = map.segments.size();
        const framework::Entity a = vertex(-50 * unit, 500 * unit),
                                b = vertex(50 * unit, 500 * unit), c = vertex(0, 600 * unit);
        const framework::Entity d = vertex(-150 * unit, 450 * unit),
                                e = vertex(-100 * unit, 400 * unit);
        segment(a, d, 2);
        segment(d, e, 2);
        segment(e, a, 2);
        sub_sector(blank);
        const std::size_t line = map.segments.size();
        segment(a, b, 1);
        segment(b, a, 1);
        segment(a, c, 0);
        sub_sector(line);
        lay_out();
    }
};

// Culling each sub-sector in turn from its run of ends sends what each segment's own angles
// tell, with the angles of one sub-sector's ends kept for the next ones: from inside the ring,
// on it, on a wall's line beyond its ends, at a spoke's end and from far off, facing along each
// axis and with each end on either edge of the view or a fine step either side. A sub-sector of
// walls that draw nothing sends nothing, and the one after it what its own walls tell.
TEST_F(CullRunsTest, EachSubSectorsRunSendsWhatEachSegmentsOwnAnglesTell) {
    const auto& map = world.resource<load_level::LevelMap>();
    const auto vertex = [&](std::size_t i) {
        const auto& v = *world.get<engine_core::geometry::Vertex>(map.vertexes[i]);
        return std::pair(v.x, v.y);
    };
    const auto [r0x, r0y] = vertex(0);
    const auto [r1x, r1y] = vertex(1);
    const auto [spoke_x, spoke_y] = vertex(20 + 5);
    struct Place {
        const char* label;
        Fixed x, y;
    };
    const Place places[] = {
        {"the ring's centre", 0, 0},
        {"at a vertex of the ring", r0x, r0y},
        {"on a wall of the ring", r0x + (r1x - r0x) / 2, r0y + (r1y - r0y) / 2},
        {"on a wall's line beyond its end", r1x + (r1x - r0x), r1y + (r1y - r0y)},
        {"at a spoke's end", spoke_x, spoke_y},
        {"on the line walked there and back", 0, 500 * unit},
        {"far off", 900 * unit, -300 * unit},
    };
    ASSERT_EQ(arrays().sub_sectors.size(), 4u);
    // Of every three walls one draws nothing and is left out of the runs: the ring keeps seven
    // pairs of walls, each pair sharing its middle end; each spoke kept has two ends of its own.
    ASSERT_EQ(arrays().end_runs[0].count, 21u);
    ASSERT_EQ(arrays().end_runs[1].count, 48u);
    ASSERT_EQ(arrays().end_runs[2].count, 2u);
    const level_arrays::VertexAngles fresh = angles;
    std::size_t sent = 0;
    for (const Place& place : places) {
        std::vector<Angle> views = {0, 0x40000000, 0x80000000, 0xC0000000};
        for (std::size_t v = 0; v < map.vertexes.size(); v += 3) {
            const auto [x, y] = vertex(v);
            const Angle to = angle_to_point(place.x, place.y, x, y);
            for (const Angle edge : {to - CLIP_ANGLE, to + CLIP_ANGLE})
                for (const Angle step : {0u, 0x80000u, 0u - 0x80000u}) views.push_back(edge + step);
        }
        for (const Angle view : views) {
            SCOPED_TRACE(::testing::Message() << place.label << " facing " << view);
            viewer = level_arrays::frame_viewer(place.x, place.y, 0, view);
            angles = fresh;
            level_arrays::begin_walk(angles);
            for (std::uint32_t sub = 0; sub < 4; ++sub) {
                viewer.visiting = sub;
                viewer.visiting_record = &arrays().sub_sectors[sub];
                const level_arrays::SubSectorRecord& record = arrays().sub_sectors[sub];
                const auto list = segments(record.first_segment, record.segment_count);
                const std::vector<Sent> expected = measured(list);
                EXPECT_EQ(cull(list), expected) << "sub-sector " << sub;
                sent += expected.size();
            }
        }
    }
    EXPECT_GT(sent, 0u);
}

TEST_F(CullSegmentsTest, SendsNothingOutsideTheViewOrAWalk) {
    const auto all = segments(0, 6);
    viewer.visiting = 0;
    viewer.visiting_record = &arrays().sub_sectors[0];
    viewer.visiting_outside = true;  // a box around it lies outside the view
    EXPECT_TRUE(cull(all).empty());

    viewer = level_arrays::FrameViewer{};  // no walk
    EXPECT_TRUE(cull(all).empty());
}

TEST_F(CullSegmentsTest, AListThatIsNotTheLevelsStopsTheProgram) {
    const std::vector<framework::Entity> other(arrays().segments);
    EXPECT_EXIT(cull(other), testing::ExitedWithCode(101), "not the laid-out level's");
}

}  // namespace
}  // namespace zarn::level::level_render::player::three_d::render_walls::cull
