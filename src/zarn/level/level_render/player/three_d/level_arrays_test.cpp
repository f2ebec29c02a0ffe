#include "zarn/level/level_render/player/three_d/level_arrays.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <random>

#include "zarn/level/level_render/player/three_d/horizontal_screen.hpp"
#include "zarn/level/level_render/player/three_d/render_walls/cull/cull.hpp"

namespace zarn::level::level_render::player::three_d::level_arrays {
namespace {

using engine_core::geometry::Angle;
using engine_core::geometry::Fixed;

constexpr Fixed unit = 0x10000;

std::array<Fixed, 4> box(double x0, double y0, double x1, double y1) {
    return {static_cast<Fixed>(x0 * unit), static_cast<Fixed>(y0 * unit),
            static_cast<Fixed>(x1 * unit), static_cast<Fixed>(y1 * unit)};
}

TEST(LevelArraysTest, BoxOutsideView) {
    struct Case {
        const char* label;
        Angle view;
        std::array<Fixed, 4> box;
        bool outside;
    };
    const Case cases[] = {
        {"ahead", 0, box(200, -50, 300, 50), false},
        {"behind", 0, box(-300, -50, -200, 50), true},
        {"left of the view", 0, box(-50, 300, 50, 400), true},
        {"right of the view", 0, box(-50, -400, 50, -300), true},
        {"astride the left edge", 0, box(200, 150, 300, 250), false},
        {"behind, turned round", 0x80000000, box(200, -50, 300, 50), true},
        {"around the viewer", 0, box(-10, -10, 10, 10), false},
        {"behind but close", 0, box(-100, -50, -20, 50), false},
        {"empty", 0, {1, 1, 0, 0}, false},
        // So far off in both directions that culling's own angles would be wrong.
        {"far behind on both axes", 0x20000000, box(-9000, -9000, -8500, -8500), false},
        {"far behind on one axis", 0, box(-20000, -100, -19000, 100), true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(box_outside_view(frame_viewer(0, 0, 0, c.view), c.box), c.outside) << c.label;
}

// Whatever the viewer and the segment, a box found outside the view holds no segment that
// culling would pass.
TEST(LevelArraysTest, NoSegmentInABoxOutsideTheViewPassesCulling) {
    const auto lut = horizontal_screen::make_screen_lut();
    std::mt19937 random(25);
    std::uniform_int_distribution<Fixed> coordinate(-3000 * unit, 3000 * unit);
    std::uniform_int_distribution<Fixed> near(-400 * unit, 400 * unit);
    std::uniform_int_distribution<Angle> angle;
    int outside = 0;
    for (int i = 0; i < 200000; ++i) {
        const Fixed vx = coordinate(random), vy = coordinate(random);
        const FrameViewer viewer = frame_viewer(vx, vy, 0, angle(random));
        const Fixed x1 = vx + near(random), y1 = vy + near(random);
        const Fixed x2 = x1 + near(random) / 4, y2 = y1 + near(random) / 4;
        const std::array<Fixed, 4> ends{std::min(x1, x2), std::min(y1, y2), std::max(x1, x2),
                                        std::max(y1, y2)};
        if (!box_outside_view(viewer, ends)) continue;
        ++outside;
        for (const bool reversed : {false, true}) {
            const Angle a1 =
                render_walls::cull::angle_to_point(vx, vy, reversed ? x2 : x1, reversed ? y2 : y1);
            const Angle a2 =
                render_walls::cull::angle_to_point(vx, vy, reversed ? x1 : x2, reversed ? y1 : y2);
            const auto span = render_walls::cull::clip_to_view(a1, a2, viewer.angle);
            if (span) {
                EXPECT_EQ(horizontal_screen::angle_to_x(lut, span->left),
                          horizontal_screen::angle_to_x(lut, span->right))
                    << vx << "," << vy << " " << viewer.angle << " " << x1 << "," << y1 << " " << x2
                    << "," << y2;
            }
        }
    }
    EXPECT_GT(outside, 50000);
}

// The walk's own test of a node's box, in single precision, against the test culling trusts:
// outside only where that finds the box outside; inside only where no box within it is outside.
TEST(LevelArraysTest, TheWalksVerdictOnABoxNeverGoesBeyondTheBoxTest) {
    struct Case {
        const char* label;
        Angle view;
        std::array<Fixed, 4> box;
        std::uint32_t verdict;
    };
    const Case cases[] = {
        {"far ahead", 0, box(2000, -50, 2100, 50), INSIDE},
        {"behind", 0, box(-300, -50, -200, 50), OUTSIDE},
        {"left of the view", 0, box(-50, 300, 50, 400), OUTSIDE},
        {"right of the view, turned round", 0x80000000, box(-50, 300, 50, 400), OUTSIDE},
        {"astride the left edge", 0, box(200, 100, 300, 600), 0},
        {"a little over the left edge", 0, box(200, 150, 300, 250), INSIDE},
        {"around the viewer", 0, box(-200, -200, 200, 200), 0},
        {"close around the viewer", 0, box(-10, -10, 10, 10), INSIDE},
        {"behind but close", 0, box(-100, -50, -20, 50), INSIDE},
        {"far behind on both axes", 0x20000000, box(-9000, -9000, -8500, -8500), 0},
        {"far behind on one axis", 0, box(-20000, -100, -19000, 100), OUTSIDE},
    };
    for (const Case& c : cases) {
        const FrameViewer viewer = frame_viewer(0, 0, 0, c.view);
        EXPECT_EQ(walk_verdict(viewer.walk_lines, view_box(c.box)), c.verdict) << c.label;
    }
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(walk_verdict(frame_viewer(0, 0, 0, 0).walk_lines, ViewBox{nan, nan, -1, -1}), 0u)
        << "around nothing";

    std::mt19937 random(7);
    std::uniform_int_distribution<Fixed> coordinate(-12000 * unit, 12000 * unit);
    std::uniform_int_distribution<Fixed> offset(-3000 * unit, 3000 * unit);
    std::uniform_int_distribution<Fixed> size(0, 1500 * unit);
    std::uniform_real_distribution<double> part(0, 1);
    std::uniform_int_distribution<Angle> angle;
    int outside = 0, missed = 0, inside = 0;
    for (int i = 0; i < 100000; ++i) {
        const Fixed vx = coordinate(random), vy = coordinate(random);
        const FrameViewer viewer = frame_viewer(vx, vy, 0, angle(random));
        const Fixed x0 = vx + offset(random), y0 = vy + offset(random);
        const std::array<Fixed, 4> outer{x0, y0, x0 + size(random), y0 + size(random)};
        const std::uint32_t verdict = walk_verdict(viewer.walk_lines, view_box(outer));
        const bool box_outside = box_outside_view(viewer, outer);
        if (verdict == OUTSIDE) {
            ++outside;
            EXPECT_TRUE(box_outside) << "outside " << i;
        } else if (box_outside) {
            ++missed;
        }
        if (verdict != INSIDE) continue;
        ++inside;
        EXPECT_FALSE(box_outside) << "inside " << i;
        // Its four corners, and boxes within it.
        const auto within = [&](Fixed lo, Fixed hi) {
            return lo + static_cast<Fixed>((hi - lo) * part(random));
        };
        for (int k = 0; k < 8; ++k) {
            std::array<Fixed, 4> inner;
            if (k < 4) {
                const Fixed x = outer[k & 1 ? 2 : 0], y = outer[k & 2 ? 3 : 1];
                inner = {x, y, x, y};
            } else {
                const Fixed a = within(outer[0], outer[2]), b = within(outer[0], outer[2]);
                const Fixed c = within(outer[1], outer[3]), d = within(outer[1], outer[3]);
                inner = {std::min(a, b), std::min(c, d), std::max(a, b), std::max(c, d)};
            }
            EXPECT_FALSE(box_outside_view(viewer, inner)) << "within inside " << i << " " << k;
        }
    }
    EXPECT_GT(outside, 20000);
    EXPECT_GT(inside, 5000);
    EXPECT_LT(missed, outside / 100) << "the walk's test misses boxes outside the view";
}

// An angle measured in one walk is never taken for the next one's, also when the walk count
// wraps around and would otherwise meet an entry's old number again.
TEST(LevelArraysTest, NoVertexAngleOfAnEarlierWalkIsThisWalks) {
    VertexAngles angles;
    angles.by_vertex.resize(3);
    begin_walk(angles);
    const std::uint32_t first = angles.walk;
    angles.by_vertex[0] = {0x1234, first};
    begin_walk(angles);
    EXPECT_NE(angles.walk, first);
    EXPECT_NE(angles.by_vertex[0].walk, angles.walk);

    angles.walk = 0xFFFFFFFF;
    angles.by_vertex[1] = {0x5678, 1};
    angles.by_vertex[2] = {0x9ABC, 0xFFFFFFFF};
    begin_walk(angles);
    for (const VertexAngles::Measured& m : angles.by_vertex) EXPECT_NE(m.walk, angles.walk);
    EXPECT_NE(angles.walk, 0u);  // 0 marks an entry never measured
}

}  // namespace
}  // namespace zarn::level::level_render::player::three_d::level_arrays
