#include "zarn/render/wipe.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include "engine_core/command_line/command_line.hpp"
#include "framework/app.hpp"
#include "framework/label_format.hpp"
#include "zarn/game_state.hpp"
#include "zarn/render/render.hpp"

namespace {

using engine_core::random::Rand;
using engine_core::video_system::ScreenBuffer;
using engine_core::video_system::VideoSystem;
using zarn::render::ChangeRenderState;
using zarn::render::RenderState;
using zarn::render::wipe::MELT_HEIGHT;
using zarn::render::wipe::melt_step;
using zarn::render::wipe::MELT_WIDTH;
using zarn::render::wipe::start_columns;
using zarn::render::wipe::WipeResource;
using zarn::render::wipe::WipeState;

constexpr std::uint8_t UNTOUCHED = 0xEE;
constexpr std::uint8_t END_COLOUR = 0xE0;

std::uint8_t start_colour(int row) {
    return static_cast<std::uint8_t>(row + 1);
}

std::uint8_t pixel(const ScreenBuffer& screen, int x, int y) {
    return screen.pixels[static_cast<std::size_t>(y * MELT_WIDTH + x)];
}

// A saved picture whose rows tell where they came from, an end screen of one colour, and a screen
// that shows which pixels a step wrote.
struct MeltFixture {
    WipeResource wipe;
    ScreenBuffer screen{MELT_HEIGHT, MELT_WIDTH};

    MeltFixture() {
        for (int row = 0; row < MELT_HEIGHT; ++row)
            for (int x = 0; x < MELT_WIDTH; ++x)
                wipe.start_screen[static_cast<std::size_t>(row * MELT_WIDTH + x)] =
                    start_colour(row);
        std::fill(wipe.end_screen.begin(), wipe.end_screen.end(), END_COLOUR);
        screen.fill(UNTOUCHED);
        wipe.column_y.fill(MELT_HEIGHT);  // every column finished unless a case says otherwise
    }
};

struct ColumnCase {
    std::int32_t y;
    std::int32_t next;
    bool written;
};

void PrintTo(const ColumnCase& c, std::ostream* os) {
    *os << "front " << c.y << " -> " << c.next;
}

class MeltColumn : public testing::TestWithParam<ColumnCase> {};

TEST_P(MeltColumn, MovesTheFrontAndWritesTheColumnBelowAndAboveIt) {
    const ColumnCase c = GetParam();
    MeltFixture f;
    constexpr int x = 101;
    f.wipe.column_y[x] = c.y;

    // With every other column finished, the step finds the melt over exactly when this one is.
    EXPECT_EQ(melt_step(f.wipe, f.screen), c.y >= MELT_HEIGHT);
    EXPECT_EQ(f.wipe.column_y[x], c.next);
    for (int row = 0; row < MELT_HEIGHT; ++row) {
        SCOPED_TRACE(row);
        if (!c.written) {
            EXPECT_EQ(pixel(f.screen, x, row), UNTOUCHED);
        } else if (row < c.y) {
            EXPECT_EQ(pixel(f.screen, x, row), UNTOUCHED);  // above this step's rows
        } else if (row < c.next) {
            EXPECT_EQ(pixel(f.screen, x, row), END_COLOUR);
        } else {
            EXPECT_EQ(pixel(f.screen, x, row),
                      start_colour(row - c.next));  // saved top row lands on the front
        }
    }
    // The neighbours have finished: untouched.
    for (int row = 0; row < MELT_HEIGHT; ++row) {
        EXPECT_EQ(pixel(f.screen, x - 1, row), UNTOUCHED);
        EXPECT_EQ(pixel(f.screen, x + 1, row), UNTOUCHED);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Fronts, MeltColumn,
    testing::Values(ColumnCase{-15, -14, false},  // still waiting
                    ColumnCase{-1, 0, false},     //
                    ColumnCase{0, 1, true},       // row 0 uncovered, the picture one row down
                    ColumnCase{1, 3, true},       //
                    ColumnCase{7, 15, true},      //
                    ColumnCase{15, 31, true},     // last step that doubles
                    ColumnCase{16, 24, true},     // from 16 on, 8 rows a step
                    ColumnCase{192, 200, true},   // exactly to the bottom
                    ColumnCase{195, 200, true},   // 8 cut to 5
                    ColumnCase{199, 200, true},   //
                    ColumnCase{200, 200, false},  // finished
                    ColumnCase{250, 250, false}));

TEST(Melt, FrontRunsZeroOneThreeSevenFifteenThirtyOneThenStepsOfEight) {
    MeltFixture f;
    f.wipe.column_y[0] = 0;
    std::vector<std::int32_t> fronts{0};
    while (!melt_step(f.wipe, f.screen)) fronts.push_back(f.wipe.column_y[0]);

    std::vector<std::int32_t> expected{0, 1, 3, 7, 15, 31};
    for (std::int32_t y = 39; y < 200; y += 8) expected.push_back(y);
    expected.push_back(200);
    EXPECT_EQ(fronts, expected);
    EXPECT_EQ(expected[expected.size() - 2], 199);
}

TEST(Melt, LastsTwentyEightToFortyThreeStepsWithTheFindingStep) {
    for (const auto& [start, steps] : {std::pair{0, 28}, std::pair{-15, 43}, std::pair{-4, 32}}) {
        SCOPED_TRACE(start);
        MeltFixture f;
        f.wipe.column_y.fill(start);
        int calls = 1;
        while (!melt_step(f.wipe, f.screen)) ++calls;
        EXPECT_EQ(calls, steps);
    }
}

TEST(Melt, UncoversPaletteIndexZeroSinceNothingWritesTheEndScreen) {
    WipeResource wipe;
    std::fill(wipe.start_screen.begin(), wipe.start_screen.end(), 9);
    wipe.column_y.fill(15);
    ScreenBuffer screen(MELT_HEIGHT, MELT_WIDTH);
    screen.fill(UNTOUCHED);
    melt_step(wipe, screen);
    for (int x = 0; x < MELT_WIDTH; x += 53) {
        for (int row = 15; row < 31; ++row) EXPECT_EQ(pixel(screen, x, row), 0);
        for (int row = 31; row < MELT_HEIGHT; ++row) EXPECT_EQ(pixel(screen, x, row), 9);
    }
}

TEST(StartColumns, DrawsOneValuePerPairAndKeepsPairsWithinOneStepOfEachOther) {
    for (const std::uint8_t first_index : {std::uint8_t{0}, std::uint8_t{200}}) {
        SCOPED_TRACE(int{first_index});
        Rand rand{0, first_index};
        std::array<std::int32_t, MELT_WIDTH> c{};
        c.fill(1234);
        start_columns(c, rand);
        EXPECT_EQ(rand.index, static_cast<std::uint8_t>(first_index + 160));  // wraps past 255
        EXPECT_EQ(c[0], -static_cast<std::int32_t>(
                            engine_core::random::RANDOM_TABLE[first_index + 1u] % 16));
        for (std::size_t i = 0; i < c.size(); i += 2) {
            EXPECT_EQ(c[i], c[i + 1]) << i;
            EXPECT_GE(c[i], -15) << i;
            EXPECT_LE(c[i], 0) << i;
            if (i > 0) {
                EXPECT_LE(std::abs(c[i] - c[i - 1]), 1) << i;
            }
        }
    }
}

TEST(StartColumns, FollowsTheRandomTableFromItsStart) {
    // Table bytes 1.. are 8, 109, 220, 222: -(8 mod 16), then steps of 109 mod 3 - 1 = 0,
    // 220 mod 3 - 1 = 0 and 222 mod 3 - 1 = -1.
    Rand rand;
    std::array<std::int32_t, MELT_WIDTH> c{};
    start_columns(c, rand);
    EXPECT_EQ((std::vector<std::int32_t>(c.begin(), c.begin() + 8)),
              (std::vector<std::int32_t>{-8, -8, -8, -8, -8, -8, -9, -9}));
}

// The render plugin with a window on SDL's dummy driver, driven frame by frame on virtual time.
struct WipeApp {
    framework::App app;
    framework::ManualClock clock;

    explicit WipeApp(zarn::GameState game_state = zarn::GameState::Level) {
        auto video = VideoSystem::create();
        if (!video) ADD_FAILURE() << video.error();
        app.insert_main_thread_resource(std::move(*video));
        app.init_resource<Rand>();
        app.set_fixed_step_hz(35.0);
        app.set_clock(clock.clock());
        app.add_plugins(zarn::render::RenderPlugin{});
        app.init_state(game_state);
        app.update();  // start-up; no fixed step in the first frame
    }

    framework::World& world() { return app.world(); }
    ScreenBuffer& screen() { return world().resource<VideoSystem>().screen; }
    RenderState render_state() {
        return world().resource<framework::CurrentState<RenderState>>().value;
    }
    WipeState wipe_state() { return world().resource<framework::CurrentState<WipeState>>().value; }
    void ask(RenderState state) { world().send_event(ChangeRenderState{state}); }
    // A frame with one fixed step, or with none.
    void frame(bool fixed_step = true) {
        if (fixed_step) clock.advance(std::chrono::nanoseconds(1'000'000'000 / 35 + 1));
        app.update();
    }
};

TEST(WipeSystems, TheLaterOfTwoRequestsInOneFrameDecides) {
    for (const auto& [first, second] : {std::pair{RenderState::Wipe, RenderState::Default},
                                        std::pair{RenderState::Default, RenderState::Wipe}}) {
        WipeApp t;
        t.ask(first);
        t.ask(second);
        t.frame(false);
        t.frame(false);
        EXPECT_EQ(t.render_state(), second);
        EXPECT_EQ(t.world().resource<Rand>().index, second == RenderState::Wipe ? 160 : 0);
    }
}

TEST(WipeSystems, ScreenIsPresentedAndClearedEachFrameOnlyOutsideSetupAndWipe) {
    for (const zarn::GameState state : {zarn::GameState::Setup, zarn::GameState::Level}) {
        SCOPED_TRACE(fmt::format("{}", state));
        WipeApp t(state);
        for (int frame = 0; frame < 3; ++frame) {
            t.screen().set_pixel(5, 6, 42);
            t.frame(frame != 1);
            EXPECT_EQ(pixel(t.screen(), 5, 6), state == zarn::GameState::Setup ? 42 : 0);
        }
    }
}

TEST(WipeSystems, AskedForWipeTheMeltRunsPresentsItselfAndReturnsToDefault) {
    WipeApp t;
    t.ask(RenderState::Wipe);
    t.frame(false);  // the request
    ASSERT_EQ(t.render_state(), RenderState::Default);

    // The picture on screen when the state changes is what melts away.
    for (int row = 0; row < MELT_HEIGHT; ++row)
        for (int x = 0; x < MELT_WIDTH; ++x)
            t.screen().set_pixel(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(row),
                                 static_cast<std::uint8_t>(x ^ row));
    const std::vector<std::uint8_t> picture = t.screen().pixels;
    t.frame();  // Wipe entered: setup_wipe; the melt starts with the next transition
    ASSERT_EQ(t.render_state(), RenderState::Wipe);
    EXPECT_EQ(t.wipe_state(), WipeState::Done);
    const auto& wipe = t.world().resource<WipeResource>();
    EXPECT_EQ(wipe.start_screen, picture);
    EXPECT_EQ(t.world().resource<Rand>().index, 160);
    EXPECT_EQ(t.screen().pixels, picture);  // not presented while wiping
    const std::int32_t slowest = *std::min_element(wipe.column_y.begin(), wipe.column_y.end());

    // A frame without a fixed step does not melt, and nothing else presents.
    t.frame(false);
    EXPECT_EQ(t.wipe_state(), WipeState::DoMelt);
    EXPECT_EQ(t.screen().pixels, picture);

    int steps = 0;
    while (t.render_state() == RenderState::Wipe && steps < 100) {
        t.screen().set_pixel(3, 4, 77);
        t.frame();
        ++steps;
        EXPECT_EQ(pixel(t.screen(), 3, 4), 0);  // each step presents and clears
    }
    // The finishing step asks for Default; the state follows one frame later.
    EXPECT_EQ(steps, 28 - slowest + 1);
    EXPECT_EQ(t.wipe_state(), WipeState::Done);
    EXPECT_EQ(t.world().resource<Rand>().index, 160);  // nothing drawn while melting

    t.screen().set_pixel(3, 4, 77);
    t.frame(false);
    EXPECT_EQ(pixel(t.screen(), 3, 4), 0);  // update_screen again
}

}  // namespace
