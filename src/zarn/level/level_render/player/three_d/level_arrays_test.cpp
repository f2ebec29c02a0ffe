/*
 * Checks the two shortcuts that let the 3D view skip work: judging a box against the lines of the
 * view, and reusing a vertex's angle within one walk. Box tests build a viewer with frame_viewer
 * and pass a box to box_outside_view or walk_verdict, first with fixed cases, then with random
 * ones. The answers are held against culling's own angles and against corner distances worked out
 * in double precision. Random tests also demand a least number of hits, so they cannot pass by
 * hardly checking anything.
 */
#include "zarn/level/level_render/player/three_d/level_arrays.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

#include "zarn/level/level_render/player/three_d/horizontal_screen.hpp"
#include "zarn/level/level_render/player/three_d/render_walls/cull/cull.hpp"

namespace zarn::level::level_render::player::three_d::level_arrays {
namespace {

using engine_core::geometry::Angle;
using engine_core::geometry::Fixed;

// One map unit in 16.16 fixed point.
constexpr Fixed unit = 0x10000;

// Takes map units, lower corner first, in the order x, y, x, y that view_box and box_outside_view
// expect. Values must stay within about 32767 either way to fit 16.16.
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
    // The viewer stands at the origin and angle 0 looks along positive x, so 0x80000000, half a
    // turn, puts the box at x 200 to 300 behind it. A box must be clear of a line by CLEARANCE:
    // the one ending at x = -200 is 200 units behind and counts, the one ending at -20 does not.
    // The empty box has its lower corner above its upper one and must never be called outside.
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
    // A fixed seed repeats the same draws, so a failure can be reproduced.
    std::mt19937 random(25);
    std::uniform_int_distribution<Fixed> coordinate(-3000 * unit, 3000 * unit);
    // Ends lie at most 400 + 100 units from the viewer on each axis, far below SMALL, so the limit
    // on exact angles never hides a box from this test.
    std::uniform_int_distribution<Fixed> near(-400 * unit, 400 * unit);
    std::uniform_int_distribution<Angle> angle;
    int outside = 0;
    for (int i = 0; i < 200000; ++i) {
        const Fixed vx = coordinate(random), vy = coordinate(random);
        const FrameViewer viewer = frame_viewer(vx, vy, 0, angle(random));
        const Fixed x1 = vx + near(random), y1 = vy + near(random);
        const Fixed x2 = x1 + near(random) / 4, y2 = y1 + near(random) / 4;
        // The ends may come in either order, but a box with its lower value second would count as
        // empty.
        const std::array<Fixed, 4> ends{std::min(x1, x2), std::min(y1, y2), std::max(x1, x2),
                                        std::max(y1, y2)};
        if (!box_outside_view(viewer, ends)) continue;
        ++outside;
        // Both orders of the ends are tried, so the result does not hang on which way the segment
        // faces.
        for (const bool reversed : {false, true}) {
            const Angle a1 =
                render_walls::cull::angle_to_point(vx, vy, reversed ? x2 : x1, reversed ? y2 : y1);
            const Angle a2 =
                render_walls::cull::angle_to_point(vx, vy, reversed ? x1 : x2, reversed ? y1 : y2);
            const auto span = render_walls::cull::clip_to_view(a1, a2, viewer.angle);
            // A span whose two ends fall in the same screen column is tolerated; one reaching over
            // different columns is a failure.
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

// How far a box lies beyond the view's lines, measured at its corners in double precision: per
// line the least and the most of the corners' distances past it (map units), and how far the
// box reaches from the viewer along each axis.
struct Reach {
    // Three entries, since the fourth lane of ViewLines never decides.
    std::array<double, 3> nearest{}, farthest{};
    double far_x = 0, far_y = 0;
};
Reach reach_of(const FrameViewer& viewer, const std::array<Fixed, 4>& box) {
    Reach r;
    const double vx = viewer.x / double{unit}, vy = viewer.y / double{unit};
    for (std::size_t k = 0; k < 3; ++k) {
        const double nx = viewer.lines.normal_x[k], ny = viewer.lines.normal_y[k];
        // Starting from opposite infinities lets the first corner set both values.
        r.nearest[k] = std::numeric_limits<double>::infinity();
        r.farthest[k] = -r.nearest[k];
        // Indexes 0 and 2 are the box's x edges, 1 and 3 its y edges: together the four corners.
        for (const std::size_t i : {0u, 2u})
            for (const std::size_t j : {1u, 3u}) {
                const double d =
                    nx * (box[i] / double{unit} - vx) + ny * (box[j] / double{unit} - vy);
                r.nearest[k] = std::min(r.nearest[k], d);
                r.farthest[k] = std::max(r.farthest[k], d);
            }
    }
    r.far_x = std::max(std::abs(box[0] / double{unit} - vx), std::abs(box[2] / double{unit} - vx));
    r.far_y = std::max(std::abs(box[1] / double{unit} - vy), std::abs(box[3] / double{unit} - vy));
    return r;
}

// The walk's test of a node's box and culling's test of a sub-sector's, both in single precision
// on the box's centre and half sizes, against the box's corners: outside when a line has every
// corner well beyond it and culling's angles stay exact there, inside when no corner reaches
// beyond any line; never either where the corners tell otherwise.
TEST(LevelArraysTest, TheBoxTestsAgreeWithTheBoxesCorners) {
    struct Case {
        const char* label;
        Angle view;
        std::array<Fixed, 4> box;
        std::uint32_t verdict;
    };
    // INSIDE needs the farthest corner less than CLEARANCE past each line: the box of 10 units
    // around the viewer qualifies, the one of 200 reaches 200 units behind and gets 0. The box far
    // off on both axes is beyond a line, but 9000 exceeds SMALL on both, so it gets 0 as well.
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
        EXPECT_EQ(walk_verdict(viewer.lines, view_box(c.box)), c.verdict) << c.label;
    }
    // Comparisons with a NaN are false, so neither the outside nor the inside test can succeed.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(walk_verdict(frame_viewer(0, 0, 0, 0).lines, ViewBox{nan, nan, -1, -1}), 0u)
        << "around nothing";

    std::mt19937 random(7);
    // The largest coordinate is 12000 + 9000 + 1500 = 22500, which still fits 16.16, while offsets
    // up to 10500 pass SMALL on both axes at times and so exercise that limit.
    std::uniform_int_distribution<Fixed> coordinate(-12000 * unit, 12000 * unit);
    std::uniform_int_distribution<Fixed> offset(-9000 * unit, 9000 * unit);
    std::uniform_int_distribution<Fixed> size(0, 1500 * unit);
    std::uniform_real_distribution<double> part(0, 1);
    std::uniform_int_distribution<Angle> angle;
    int outside = 0, inside = 0;
    for (int i = 0; i < 100000; ++i) {
        const Fixed vx = coordinate(random), vy = coordinate(random);
        const FrameViewer viewer = frame_viewer(vx, vy, 0, angle(random));
        const Fixed x0 = vx + offset(random), y0 = vy + offset(random);
        const std::array<Fixed, 4> outer{x0, y0, x0 + size(random), y0 + size(random)};
        const std::uint32_t verdict = walk_verdict(viewer.lines, view_box(outer));
        const bool box_outside = box_outside_view(viewer, outer);
        EXPECT_EQ(verdict == OUTSIDE, box_outside) << i;
        const Reach r = reach_of(viewer, outer);
        // One line with the whole box past it is enough for outside, hence the greatest of the
        // nearest distances; inside must hold for every line, hence the greatest of the farthest.
        const double beyond = *std::max_element(r.nearest.begin(), r.nearest.end());
        const double reaching = *std::max_element(r.farthest.begin(), r.farthest.end());
        // Slack leaves a band for rounding in which either answer passes: with a nearest distance
        // of 127 OUTSIDE is an error, at 129 it is optional, and from 130 on it is required if the
        // angles are exact with 2 units to spare.
        const auto exact = [&](double slack) {
            return r.far_x < NO_WRAP - slack && r.far_y < NO_WRAP - slack &&
                   (r.far_x < SMALL - slack || r.far_y < SMALL - slack);
        };
        if (verdict == OUTSIDE) {
            ++outside;
            EXPECT_GE(beyond, CLEARANCE) << "outside " << i;
            EXPECT_TRUE(exact(0)) << "outside " << i;
        } else if (beyond >= CLEARANCE + 2 && exact(2)) {
            ADD_FAILURE() << "not found outside " << i;
        }
        if (verdict != INSIDE) {
            EXPECT_FALSE(reaching < CLEARANCE - 2) << "not found inside " << i;
            continue;
        }
        ++inside;
        EXPECT_LT(reaching, CLEARANCE) << "inside " << i;
        // Its four corners, and boxes within it, are never outside.
        const auto within = [&](Fixed lo, Fixed hi) {
            // The factor lies between 0 and 1 and hi - lo is at most 1500 units, so the result
            // stays between lo and hi.
            return lo + static_cast<Fixed>((hi - lo) * part(random));
        };
        for (int k = 0; k < 8; ++k) {
            std::array<Fixed, 4> inner;
            if (k < 4) {
                // The two low bits of k pick the corner: 0 is the lower x and y, 3 the upper ones.
                // Each becomes a box of a single point.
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
}

// An angle measured in one walk is never taken for the next one's, also when the walk count
// wraps around and would otherwise meet an entry's old number again.
TEST(LevelArraysTest, NoVertexAngleOfAnEarlierWalkIsThisWalks) {
    VertexAngles angles;
    angles.by_vertex.resize(3);
    begin_walk(angles);
    const std::uint32_t first = angles.walk;
    // Stamped with the current walk, as culling would leave it; the next begin_walk must make it
    // stale without touching it.
    angles.by_vertex[0] = {0x1234, first};
    begin_walk(angles);
    EXPECT_NE(angles.walk, first);
    EXPECT_NE(angles.by_vertex[0].walk, angles.walk);

    // The next increment gives 0, so begin_walk clears the entries and restarts at 1. Without the
    // clearing, the entry stamped 1 below would pass for a fresh one.
    angles.walk = 0xFFFFFFFF;
    angles.by_vertex[1] = {0x5678, 1};
    angles.by_vertex[2] = {0x9ABC, 0xFFFFFFFF};
    begin_walk(angles);
    for (const VertexAngles::Measured& m : angles.by_vertex) EXPECT_NE(m.walk, angles.walk);
    EXPECT_NE(angles.walk, 0u);  // 0 marks an entry never measured
}

}  // namespace
}  // namespace zarn::level::level_render::player::three_d::level_arrays
