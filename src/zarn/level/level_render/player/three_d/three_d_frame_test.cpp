// Whole frames of the 3D view on the sample data file: checksums of a few frames kept as
// regression data, and properties every frame of a closed level has.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine_core/geometry/components.hpp"
#include "engine_core/video_system/video_system.hpp"
#include "testing/frame_harness.hpp"
#include "testing/sample_wad.hpp"
#include "zarn/level/level_render/player/three_d/render_walls/horizontal_clip/horizontal_clip.hpp"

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

}  // namespace
