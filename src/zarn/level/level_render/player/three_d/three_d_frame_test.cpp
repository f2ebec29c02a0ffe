// Whole frames of the 3D view on the sample data file: checksums of a few frames kept as
// regression data, and properties every frame of a closed level has.

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "engine_core/geometry/components.hpp"
#include "engine_core/video_system/video_system.hpp"
#include "testing/frame_harness.hpp"
#include "testing/sample_wad.hpp"
#include "zarn/level/level_render/player/three_d/horizontal_screen.hpp"
#include "zarn/level/level_render/player/three_d/render_walls/cull/cull.hpp"
#include "zarn/level/level_render/player/three_d/render_walls/horizontal_clip/horizontal_clip.hpp"
#include "zarn/level/load_level/load_level.hpp"

namespace {

using engine_core::geometry::Angle;
using engine_core::geometry::Fixed;
using testing_support::FrameHarness;

constexpr Fixed unit = 0x10000;

std::uint64_t checksum(const std::vector<std::uint8_t>& pixels) {
    std::uint64_t h = 0xCBF29CE484222325ull;
    for (const std::uint8_t p : pixels) h = (h ^ p) * 0x100000001B3ull;
    return h;
}

class ViewFrames : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        auto opened = FrameHarness::open(BZ_SAMPLE_WAD);
        ASSERT_TRUE(opened) << opened.error();
        harness = std::move(*opened).release();
    }
    static void TearDownTestSuite() {
        delete harness;
        harness = nullptr;
    }
    // The view drawn over a screen filled with `fill` beforehand.
    static std::vector<std::uint8_t> draw_over(std::uint8_t fill, Fixed x, Fixed y, Angle angle) {
        harness->place(x, y, angle);
        harness->world().resource<engine_core::video_system::VideoSystem>().screen.fill(fill);
        harness->draw_only();
        return harness->world().resource<testing_support::CapturedView>().pixels;
    }
    static FrameHarness* harness;
};
FrameHarness* ViewFrames::harness = nullptr;

TEST_F(ViewFrames, ChecksumsOfKnownFrames) {
    struct Case {
        const char* level;
        double x, y, degrees;
        std::uint64_t sum;
    };
    const Case cases[] = {
        {"E1M1", 64, 192, 0, 15066768281410923782ull},
        {"E1M1", 512, -300, 330, 8318363179914912801ull},  // the yard under the sky
        {"E1M2", -1, -1, -1, 15810193205228144514ull},     // the player's start
        {"E1M5", -1, -1, -1, 15466107186468946989ull},
        {"E1M5", -1, -1, 180, 7379015065496607507ull},
        {"E1M6", -1, -1, -1, 13052887965577212158ull},
        {"E1M6", -1, -1, 135, 10337847750946551104ull},
        {"E2M2", -1, -1, -1, 12480749124778488718ull},
        {"E2M2", -1, -1, 200, 12639429606753764951ull},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(harness->load(c.level)) << c.level;
        auto [x, y] = harness->player_start();
        if (c.x != -1) x = static_cast<Fixed>(c.x * unit), y = static_cast<Fixed>(c.y * unit);
        const Angle angle = c.degrees < 0 ? harness->player_angle()
                                          : static_cast<Angle>(c.degrees / 360.0 * 4294967296.0);
        const auto& view = harness->render(x, y, angle);
        EXPECT_EQ(harness->error(), std::nullopt);
        EXPECT_EQ(checksum(view), c.sum) << c.level << " " << c.x << "," << c.y << " " << c.degrees;
    }
}

TEST_F(ViewFrames, EveryPixelOfAClosedLevelIsWritten) {
    for (const auto& level : testing_support::sample_levels()) {
        ASSERT_TRUE(harness->load(level.marker)) << level.marker;
        std::vector<std::pair<Fixed, Fixed>> points{harness->player_start()};
        for (const auto& p : harness->spread_points(5)) points.push_back(p);
        for (const auto& [x, y] : points) {
            for (Angle angle = 0x01234567; angle < 0xF0000000u; angle += 0x30000000) {
                const auto black = draw_over(0, x, y, angle);
                const auto white = draw_over(255, x, y, angle);
                std::size_t unwritten = 0;
                for (std::size_t i = 0; i < black.size(); ++i) unwritten += black[i] != white[i];
                EXPECT_EQ(unwritten, 0u)
                    << level.marker << " at " << x / unit << "," << y / unit << " angle " << angle;
            }
        }
    }
}

TEST_F(ViewFrames, SkyColumnsFollowTheViewAngle) {
    ASSERT_TRUE(harness->load("E1M1"));
    // In the middle of the yard, 512 units from its east and west walls: the top row is sky in
    // the middle of the view. The sky repeats four times per turn, so east and west show the
    // same sky there, and a turn of one sky column shifts it.
    const Fixed x = 512 * unit, y = -260 * unit;
    const auto top_row = [&](Angle angle) {
        const auto view = draw_over(0, x, y, angle);
        return std::vector<std::uint8_t>(view.begin() + 100, view.begin() + 220);
    };
    const auto east = top_row(0);
    EXPECT_EQ(top_row(0x80000000), east);
    EXPECT_NE(top_row(0x00400000), east);
    EXPECT_NE(top_row(0x40000000), east) << "north, the walls come into the top row";
}

TEST_F(ViewFrames, AClosedDoorIsDrawnAsASolidWall) {
    ASSERT_TRUE(harness->load("E1M1"));
    // From the hall, facing south across the door between the hall and the yard.
    harness->render(352 * unit, 128 * unit, 0xC0000000);
    auto& world = harness->world();
    using zarn::level::level_render::player::three_d::render_walls::horizontal_clip::
        HorizontalClipPassSegment;
    using zarn::level::level_render::player::three_d::render_walls::horizontal_clip::
        HorizontalClipSegment;
    const auto shut = [&](framework::Entity entity) {
        const auto* segment = world.get<engine_core::geometry::Segment>(entity);
        if (!segment || !segment->back_sector) return false;
        const auto* back = world.get<engine_core::geometry::Sector>(*segment->back_sector);
        return back && back->ceiling_height <= back->floor_height;
    };
    std::size_t solid_doors = 0;
    for (const auto& wall : world.events<HorizontalClipSegment>().newer)
        solid_doors += shut(wall.segment);
    for (const auto& wall : world.events<HorizontalClipPassSegment>().newer)
        EXPECT_FALSE(shut(wall.segment)) << "a shut opening went through as open";
    EXPECT_GT(solid_doors, 0u);
}

namespace three_d = zarn::level::level_render::player::three_d;

// A clip event as a comparable value: segment, first and last column, start angle.
using Sent = std::tuple<framework::Entity, std::uint32_t, std::uint32_t, Angle>;
struct SentWalls {
    std::vector<Sent> solid, open;
};

template <class C>
const C& level_part(const framework::World& world, framework::Entity e) {
    const C* c = world.get<C>(e);
    if (!c) throw std::runtime_error("a level entity lacks its component");
    return *c;
}

// The clip events for the segments of the lists, measured one by one from the level's components
// as the viewer at (x, y) facing `view` sees them.
SentWalls walls_by_their_angles(const framework::World& world,
                                const std::vector<three_d::render_walls::cull::CullSegments>& lists,
                                Fixed x, Fixed y, Angle view) {
    using namespace engine_core::geometry;
    namespace cull = three_d::render_walls::cull;
    static const auto lut = three_d::horizontal_screen::make_screen_lut();
    SentWalls walls;
    for (const cull::CullSegments& list : lists) {
        for (const framework::Entity e : list.segments) {
            const auto& segment = level_part<Segment>(world, e);
            const auto& start = level_part<Vertex>(world, segment.start_vertex);
            const auto& end = level_part<Vertex>(world, segment.end_vertex);
            const Angle a1 = cull::angle_to_point(x, y, start.x, start.y);
            const Angle a2 = cull::angle_to_point(x, y, end.x, end.y);
            const auto span = cull::clip_to_view(a1, a2, view);
            if (!span) continue;
            const std::uint32_t x1 = three_d::horizontal_screen::angle_to_x(lut, span->left);
            const std::uint32_t x2 = three_d::horizontal_screen::angle_to_x(lut, span->right);
            if (x1 == x2) continue;
            const Sent sent{e, x1, x2 - 1, a1};
            if (!segment.back_sector) {
                walls.solid.push_back(sent);
                continue;
            }
            const auto& front = level_part<Sector>(world, segment.front_sector);
            const auto& back = level_part<Sector>(world, *segment.back_sector);
            const auto& side = level_part<Side>(world, segment.side);
            if (back.ceiling_height <= front.floor_height ||
                back.floor_height >= front.ceiling_height)
                walls.solid.push_back(sent);
            else if (back.floor_height != front.floor_height ||
                     back.ceiling_height != front.ceiling_height ||
                     back.floor_texture != front.floor_texture ||
                     back.ceiling_texture != front.ceiling_texture ||
                     back.light_level != front.light_level ||
                     (side.middle_texture != "-" && side.middle_texture != "AASTINKY"))
                walls.open.push_back(sent);
        }
    }
    return walls;
}

// Every clip event a frame sends, against what the angles of each listed segment tell when
// measured one by one, without the boxes, records and shortcuts the view takes: on the large
// levels, from spread points in every direction, so that a box found outside the view wrongly
// or a segment skipped wrongly shows as a missing or an extra wall.
TEST_F(ViewFrames, CullingSendsWhatEachSegmentsOwnAnglesTell) {
    using three_d::render_walls::cull::CullSegments;
    using three_d::render_walls::horizontal_clip::HorizontalClipPassSegment;
    using three_d::render_walls::horizontal_clip::HorizontalClipSegment;
    auto& world = harness->world();
    for (const char* level : {"E1M5", "E1M6", "E2M2"}) {
        ASSERT_TRUE(harness->load(level)) << level;
        harness->draw_only();  // the load's last frame leaves its events unswapped
        std::vector<std::pair<Fixed, Fixed>> points{harness->player_start()};
        for (const auto& p : harness->spread_points(6)) points.push_back(p);
        for (const auto& [x, y] : points) {
            for (Angle turn = 0; turn < 8; ++turn) {
                const Angle view = 0x00876543 + turn * 0x20000000u;
                harness->place(x, y, view);
                harness->draw_only();
                // The frame's events, now the older buffers.
                const SentWalls expected =
                    walls_by_their_angles(world, world.events<CullSegments>().older, x, y, view);
                SentWalls sent;
                for (const auto& w : world.events<HorizontalClipSegment>().older)
                    sent.solid.emplace_back(w.segment, w.first_column, w.last_column,
                                            w.start_angle);
                for (const auto& w : world.events<HorizontalClipPassSegment>().older)
                    sent.open.emplace_back(w.segment, w.first_column, w.last_column, w.start_angle);
                const auto where = ::testing::Message() << level << " at " << x / unit << ","
                                                        << y / unit << " facing " << view;
                EXPECT_EQ(world.events<CullSegments>().older.size(),
                          world.resource<zarn::level::load_level::LevelMap>().sub_sectors.size())
                    << where;
                EXPECT_EQ(sent.solid, expected.solid) << where;
                EXPECT_EQ(sent.open, expected.open) << where;
                EXPECT_FALSE(expected.solid.empty()) << where;
            }
        }
    }
}

}  // namespace
