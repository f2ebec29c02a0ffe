/*
 * Checks how walls are cut against columns already covered, first by calling clip_opaque_range and
 * clip_open_range directly, then by running the two clip systems by hand without an app. The
 * direct tests compare the returned pieces and the covered list left behind: for a table of cases,
 * for random walls set against one bit per column, and for the fullest list 320 columns allow. The
 * system tests build their own event buffers and read cursor, swap the buffers at chosen moments
 * and compare the DrawColumn events that come out. Order matters throughout, since a solid wall
 * hides the walls clipped after it.
 */
#include "zarn/level/level_render/player/three_d/render_walls/horizontal_clip/horizontal_clip.hpp"

#include <gtest/gtest.h>

#include <bitset>
#include <ostream>
#include <random>
#include <tuple>
#include <vector>

#include "framework/events.hpp"
#include "framework/function_system.hpp"
#include "zarn/level/level_render/player/three_d/render_walls/draw_columns/draw_column.hpp"

namespace zarn::level::level_render::player::three_d::render_walls::horizontal_clip {

// GoogleTest finds this by argument-dependent lookup, so it has to stay in ColumnRange's own
// namespace: inside the unnamed namespace below it would not be found, and a failed comparison
// would print raw bytes.
void PrintTo(const ColumnRange& r, std::ostream* out) {
    *out << "(" << r.first << ", " << r.last << ")";
}

namespace {

using Ranges = std::vector<ColumnRange>;

// Copies only the pieces held, since the rest of the inline store is uninitialized. As a vector
// the result compares with the expected lists and prints range by range on failure.
Ranges as_vector(const ColumnRanges& pieces) {
    return Ranges(pieces.begin(), pieces.end());
}

enum class Wall { Solid, Open };

// One wall clipped against a given covered list. The covered list has to be sorted with at least
// one free column between neighbours, as HorizontalSpace keeps it; otherwise laying it wall by
// wall would merge ranges and the set-up check in the loop would fail.
struct ClipCase {
    const char* label;
    Ranges covered;
    Wall wall;
    std::uint32_t first;
    std::uint32_t last;
    Ranges pieces;
    Ranges covered_after;
};

TEST(HorizontalClipTest, PiecesAndCoveredColumns) {
    // The cases sit on both sides of the merging rule: beside 10..20, a wall 0..8 leaves column 9
    // free (8 + 1 < 10) and is inserted as its own range, while 0..9 touches and the two become
    // 0..20. In "spans both", 5..50 gives 5..9 before the first range, 21..29 between the two and
    // 41..50 after the last, and then all of it collapses into 5..50.
    const ClipCase cases[] = {
        {"empty list", {}, Wall::Solid, 10, 20, {{10, 20}}, {{10, 20}}},
        {"touching on the right merges", {{10, 20}}, Wall::Solid, 21, 30, {{21, 30}}, {{10, 30}}},
        {"one free column keeps them apart",
         {{10, 20}},
         Wall::Solid,
         0,
         8,
         {{0, 8}},
         {{0, 8}, {10, 20}}},
        {"touching on the left merges", {{10, 20}}, Wall::Solid, 0, 9, {{0, 9}}, {{0, 20}}},
        {"wholly hidden", {{10, 20}}, Wall::Solid, 12, 18, {}, {{10, 20}}},
        {"fills the gap", {{10, 20}, {30, 40}}, Wall::Solid, 15, 35, {{21, 29}}, {{10, 40}}},
        {"spans both",
         {{10, 20}, {30, 40}},
         Wall::Solid,
         5,
         50,
         {{5, 9}, {21, 29}, {41, 50}},
         {{5, 50}}},
        {"open wall leaves the list",
         {{10, 20}, {30, 40}},
         Wall::Open,
         5,
         50,
         {{5, 9}, {21, 29}, {41, 50}},
         {{10, 20}, {30, 40}}},
        {"whole screen covered, solid", {{0, 319}}, Wall::Solid, 0, 319, {}, {{0, 319}}},
        {"whole screen covered, open", {{0, 319}}, Wall::Open, 100, 200, {}, {{0, 319}}},
        {"reversed range", {{10, 20}}, Wall::Solid, 30, 25, {}, {{10, 20}}},
        {"past the last column", {{10, 20}}, Wall::Solid, 300, 320, {}, {{10, 20}}},
        {"first past the screen", {}, Wall::Open, 320, 320, {}, {}},
        {"open, empty list", {}, Wall::Open, 0, 319, {{0, 319}}, {}},
        {"open, ends in the gap before a range",
         {{10, 20}},
         Wall::Open,
         0,
         5,
         {{0, 5}},
         {{10, 20}}},
        {"open, ends inside a range", {{10, 20}}, Wall::Open, 0, 15, {{0, 9}}, {{10, 20}}},
        {"open, from inside to past a range",
         {{10, 20}},
         Wall::Open,
         15,
         30,
         {{21, 30}},
         {{10, 20}}},
        {"solid ends where the next range begins less one",
         {{10, 20}, {30, 40}},
         Wall::Solid,
         25,
         29,
         {{25, 29}},
         {{10, 20}, {25, 40}}},
        {"solid joins three ranges and ends inside the last",
         {{0, 5}, {10, 20}, {30, 40}, {50, 60}},
         Wall::Solid,
         3,
         55,
         {{6, 9}, {21, 29}, {41, 49}},
         {{0, 60}}},
        {"solid covers two of three and stops in a gap",
         {{10, 20}, {30, 40}, {50, 60}},
         Wall::Solid,
         15,
         45,
         {{21, 29}, {41, 45}},
         {{10, 45}, {50, 60}}},
        {"solid touching the next range's first column",
         {{10, 20}, {30, 40}},
         Wall::Solid,
         21,
         29,
         {{21, 29}},
         {{10, 40}}},
        {"one column", {{10, 20}}, Wall::Solid, 22, 22, {{22, 22}}, {{10, 20}, {22, 22}}},
        {"last column", {{0, 318}}, Wall::Solid, 319, 319, {{319, 319}}, {{0, 319}}},
    };
    for (const ClipCase& c : cases) {
        SCOPED_TRACE(c.label);
        // The covered list as given, and as solid walls laid it (which also tells each column
        // where its range ends).
        HorizontalSpace given{c.covered};
        // Laying the ranges through clip_opaque_range fills covered_to as well, which the space
        // given as a bare list leaves at 0.
        HorizontalSpace laid = HorizontalSpace::with_capacity();
        for (const ColumnRange r : c.covered) clip_opaque_range(laid, r.first, r.last);
        // Laying the ranges must reproduce the list exactly, or the two spaces would not start
        // from the same cover.
        ASSERT_EQ(laid.occluded_ranges, c.covered);
        // The two spaces take different ways to the same answer. For "wholly hidden", 12..18
        // behind 10..20, the laid space has covered_to[12] = 21, which is above 18, and returns at
        // once; the given one has 0 there and must search the list.
        for (HorizontalSpace* space : {&given, &laid}) {
            const ColumnRanges pieces = c.wall == Wall::Solid
                                            ? clip_opaque_range(*space, c.first, c.last)
                                            : clip_open_range(*space, c.first, c.last);
            EXPECT_EQ(as_vector(pieces), c.pieces) << (space == &given ? "given" : "laid");
            EXPECT_EQ(space->occluded_ranges, c.covered_after);
        }
    }
}

// A model of the covered columns as a set of columns.
using Columns = std::bitset<SCREEN_COLUMNS>;

// Turns a set of columns into its maximal runs, left to right: columns 3, 4, 5 and 9 give 3..5 and
// 9..9. Adjacent columns always join one run, so the result has the same form as a covered list
// whose touching ranges are merged.
Ranges runs_of(const Columns& columns) {
    Ranges runs;
    for (std::uint32_t x = 0; x < SCREEN_COLUMNS; ++x) {
        if (!columns[x]) continue;
        // The emptiness test must come first, because back() on an empty vector is undefined.
        if (!runs.empty() && runs.back().last + 1 == x)
            runs.back().last = x;
        else
            runs.push_back({x, x});
    }
    return runs;
}

// The model holds one bit per column and knows nothing of ranges, so it cannot share a mistake in
// the range arithmetic. The fixed seed repeats the same walls from run to run with a given
// standard library, so a failure can be reproduced.
TEST(HorizontalClipTest, RandomWallsAgreeWithAColumnSet) {
    // Frames of random walls, mostly short ones so that the list fills with many small ranges.
    std::mt19937 random(1234);
    std::uniform_int_distribution<std::uint32_t> column(0, SCREEN_COLUMNS - 1);
    std::uniform_int_distribution<std::uint32_t> length(0, 12);
    std::bernoulli_distribution solid(0.6);
    std::size_t most_ranges = 0;
    // One space for every frame, emptied between them as the view empties it, so that what
    // one frame covered must not hide a wall of the next.
    HorizontalSpace space = HorizontalSpace::with_capacity();
    for (int frame = 0; frame < 200; ++frame) {
        // Both the list and covered_to have to be emptied here: known_hidden goes by covered_to
        // alone and never looks at the list.
        clean_up(framework::ResMut<HorizontalSpace>(&space));
        Columns model;
        for (int wall = 0; wall < 120; ++wall) {
            const std::uint32_t first = column(random);
            // Every seventh wall spans up to 61 columns, so that it crosses several ranges; the
            // others span 1 to 13. The cut at 319 is needed because a range past the last column
            // is refused whole: a wall from 315 with length 12 would end at 327, give no pieces,
            // and index the bitset out of range.
            const std::uint32_t last =
                std::min<std::uint32_t>(first + (wall % 7 == 0 ? 60 : length(random)), 319);
            const bool is_solid = solid(random);
            Columns wanted;
            // The visible columns are those of the wall not yet in the model, so this has to be
            // worked out before a solid wall is added to it.
            for (std::uint32_t x = first; x <= last; ++x) wanted[x] = !model[x];
            const ColumnRanges pieces = is_solid ? clip_opaque_range(space, first, last)
                                                 : clip_open_range(space, first, last);
            ASSERT_EQ(as_vector(pieces), runs_of(wanted)) << first << ".." << last;
            if (is_solid)
                for (std::uint32_t x = first; x <= last; ++x) model[x] = true;
            // Compared after open walls too, which must leave the list unchanged.
            ASSERT_EQ(space.occluded_ranges, runs_of(model));
            most_ranges = std::max(most_ranges, space.occluded_ranges.size());
        }
    }
    EXPECT_GT(most_ranges, 12u);  // the walls did build long lists
}

// Reaches the full capacity of ColumnRanges. push_back does not check its index, so it relies on
// 160 being the most pieces a wall can have.
TEST(HorizontalClipTest, MostPiecesOfOneWall) {
    // Every other column covered: 160 ranges, and a wall across the screen sees 160 pieces.
    HorizontalSpace space = HorizontalSpace::with_capacity();
    // Covers 1, 3, and so on to 319. Each new column leaves one free column after the previous
    // range, so nothing merges and the free columns are 0, 2, up to 318.
    for (std::uint32_t x = 1; x < SCREEN_COLUMNS; x += 2) clip_opaque_range(space, x, x);
    ASSERT_EQ(space.occluded_ranges.size(), 160u);
    // The open wall goes first because it leaves the 160 ranges in place for the solid one, which
    // merges them all.
    EXPECT_EQ(clip_open_range(space, 0, 319).size(), 160u);
    const ColumnRanges pieces = clip_opaque_range(space, 0, 319);
    ASSERT_EQ(pieces.size(), 160u);
    // The last piece lies between the ranges at 317 and 319, hence the single column 318.
    EXPECT_EQ(pieces[159], (ColumnRange{318, 318}));
    EXPECT_EQ(space.occluded_ranges, (Ranges{{0, 319}}));
}

// The clip systems over one run's walls, hidden ones before, between and after the ones that
// show, some of them sent before the buffers' swap: each wall that shows becomes one DrawColumn,
// in the order sent, with its pieces, segment and angle; only solid walls cover columns.
TEST(HorizontalClipTest, SystemsSendADrawColumnForEachWallThatShows) {
    // segment, pieces, start angle
    using Sent = std::tuple<std::uint32_t, Ranges, engine_core::geometry::Angle>;
    const auto entity = [](std::uint32_t i) { return framework::Entity{i, 0}; };
    // Sends six walls, swapping the buffers just before the wall at index before_swap, then runs
    // one clip system over them. Returns what was sent on and the covered list afterwards.
    const auto run = [&](bool solid, std::size_t before_swap) {
        HorizontalSpace space = HorizontalSpace::with_capacity();
        clip_opaque_range(space, 100, 199);  // hides 100..199
        // segment, first, last: hidden, shows, hidden, shows in two pieces around the cover,
        // hidden, shows.
        const std::uint32_t walls[][3] = {{1, 120, 150}, {2, 10, 20},   {3, 100, 199},
                                          {4, 90, 210},  {5, 150, 160}, {6, 300, 319}};
        framework::Events<HorizontalClipSegment> solid_walls;
        framework::Events<HorizontalClipPassSegment> open_walls;
        for (std::size_t i = 0; i < std::size(walls); ++i) {
            if (i == before_swap) {
                solid_walls.update();
                open_walls.update();
            }
            // The angle is 16 times the segment number, so a DrawColumn that paired one wall's
            // pieces with another's angle would show up.
            const auto [segment, first, last] = walls[i];
            if (solid)
                solid_walls.send({entity(segment), first, last, segment * 16});
            else
                open_walls.send({entity(segment), first, last, segment * 16});
        }
        // A cursor at 0 leaves all six walls unread, so the system takes the way for several walls
        // rather than the one for a single pending wall.
        std::uint64_t cursor = 0;
        framework::Events<draw_columns::DrawColumn> draw;
        if (solid)
            clip_segments(framework::EventReader<HorizontalClipSegment>(&solid_walls, &cursor),
                          framework::ResMut<HorizontalSpace>(&space),
                          framework::EventWriter<draw_columns::DrawColumn>(&draw));
        else
            clip_pass_segments(
                framework::EventReader<HorizontalClipPassSegment>(&open_walls, &cursor),
                framework::Res<HorizontalSpace>(&space),
                framework::EventWriter<draw_columns::DrawColumn>(&draw));
        std::vector<Sent> sent;
        for (const auto& d : draw.newer)
            sent.emplace_back(d.segment.index, as_vector(d.ranges), d.start_angle);
        return std::pair(sent, space.occluded_ranges);
    };
    // Swapping at 0 leaves all walls in the newer buffer, at 2 puts walls 1 and 2 in the older
    // one, and at 4 puts walls 1 to 4 there. The results must not depend on it.
    for (const std::size_t swap : {std::size_t{0}, std::size_t{2}, std::size_t{4}}) {
        SCOPED_TRACE(::testing::Message() << "swapped before wall " << swap);
        const auto [solid_sent, solid_covered] = run(true, swap);
        EXPECT_EQ(solid_sent, (std::vector<Sent>{{2, {{10, 20}}, 32},
                                                 {4, {{90, 99}, {200, 210}}, 64},
                                                 {6, {{300, 319}}, 96}}));
        // Wall 4, 90..210, swallows the cover 100..199 it overlaps, while walls 2 and 6 touch
        // nothing and stay apart.
        EXPECT_EQ(solid_covered, (Ranges{{10, 20}, {90, 210}, {300, 319}}));
        const auto [open_sent, open_covered] = run(false, swap);
        EXPECT_EQ(open_sent, (std::vector<Sent>{{2, {{10, 20}}, 32},
                                                {4, {{90, 99}, {200, 210}}, 64},
                                                {6, {{300, 319}}, 96}}));
        EXPECT_EQ(open_covered, (Ranges{{100, 199}}));
    }
}

// One wall pending, as after most runs: the wall read before it stays read, whichever buffer
// either lies in and whether or not the pending one shows, and a solid one covers its columns.
TEST(HorizontalClipTest, SystemsClipTheOneWallPendingAfterTheReadOnes) {
    using Sent = std::tuple<std::uint32_t, Ranges, engine_core::geometry::Angle>;
    // Where the buffers swap: never, between the read wall and the pending one, or after both
    // (the pending one then lies in the older buffer and the newer one is empty).
    enum class Swap { None, Between, After };
    struct Case {
        const char* label;
        bool solid;
        Swap swap;
        std::uint32_t first, last;
        // What the pending wall alone sends; the DrawColumn of wall 1 is left out.
        std::vector<Sent> sent;
        Ranges covered;
    };
    // Wall 1 (10..20) is read first, then wall 2 (first..last) is pending; 100..199 is covered.
    const Case cases[] = {
        {"solid, shows",
         true,
         Swap::Between,
         30,
         40,
         {{2, {{30, 40}}, 32}},
         {{10, 20}, {30, 40}, {100, 199}}},
        {"solid, shows in two pieces, older buffer",
         true,
         Swap::After,
         90,
         210,
         {{2, {{90, 99}, {200, 210}}, 32}},
         {{10, 20}, {90, 210}}},
        {"solid, joins the read wall's cover",
         true,
         Swap::None,
         21,
         99,
         {{2, {{21, 99}}, 32}},
         {{10, 199}}},
        {"solid, hidden", true, Swap::Between, 120, 150, {}, {{10, 20}, {100, 199}}},
        {"solid, hidden behind the read wall, older buffer",
         true,
         Swap::After,
         12,
         18,
         {},
         {{10, 20}, {100, 199}}},
        {"open, shows in two pieces",
         false,
         Swap::Between,
         90,
         210,
         {{2, {{90, 99}, {200, 210}}, 32}},
         {{100, 199}}},
        {"open, shows, older buffer",
         false,
         Swap::After,
         300,
         319,
         {{2, {{300, 319}}, 32}},
         {{100, 199}}},
        {"open, the read wall covers nothing",
         false,
         Swap::None,
         10,
         20,
         {{2, {{10, 20}}, 32}},
         {{100, 199}}},
        {"open, hidden", false, Swap::None, 150, 160, {}, {{100, 199}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        HorizontalSpace space = HorizontalSpace::with_capacity();
        clip_opaque_range(space, 100, 199);
        framework::Events<HorizontalClipSegment> solid_walls;
        framework::Events<HorizontalClipPassSegment> open_walls;
        framework::Events<draw_columns::DrawColumn> draw;
        // Shared by all the clip() calls of a case. Each call builds a new reader, and only this
        // cursor carries over which walls have been read.
        std::uint64_t cursor = 0;
        const auto clip = [&] {
            if (c.solid)
                clip_segments(framework::EventReader<HorizontalClipSegment>(&solid_walls, &cursor),
                              framework::ResMut<HorizontalSpace>(&space),
                              framework::EventWriter<draw_columns::DrawColumn>(&draw));
            else
                clip_pass_segments(
                    framework::EventReader<HorizontalClipPassSegment>(&open_walls, &cursor),
                    framework::Res<HorizontalSpace>(&space),
                    framework::EventWriter<draw_columns::DrawColumn>(&draw));
        };
        const auto send = [&](std::uint32_t segment, std::uint32_t first, std::uint32_t last) {
            if (c.solid)
                solid_walls.send({framework::Entity{segment, 0}, first, last, segment * 16});
            else
                open_walls.send({framework::Entity{segment, 0}, first, last, segment * 16});
        };
        const auto swap = [&] {
            solid_walls.update();
            open_walls.update();
        };
        send(1, 10, 20);
        clip();
        // Wall 1 always shows, as 10..20 is free at the start. The comparison below skips the
        // first DrawColumn on the strength of this.
        ASSERT_EQ(draw.newer.size(), 1u);
        if (c.swap == Swap::Between) swap();
        send(2, c.first, c.last);
        if (c.swap == Swap::After) swap();
        // An open wall read twice would send a second DrawColumn in the further call below. A
        // solid one would not give itself away, being hidden by its own cover.
        clip();
        clip();  // nothing is pending now
        std::vector<Sent> sent;
        for (std::size_t i = 1; i < draw.newer.size(); ++i)
            sent.emplace_back(draw.newer[i].segment.index, as_vector(draw.newer[i].ranges),
                              draw.newer[i].start_angle);
        EXPECT_EQ(sent, c.sent);
        // For the solid wall 21..99 the cover shows both joins at once: it touches 10..20 on its
        // left and 100..199 on its right, leaving the single range 10..199.
        EXPECT_EQ(space.occluded_ranges, c.covered);
    }
}

}  // namespace
}  // namespace zarn::level::level_render::player::three_d::render_walls::horizontal_clip
