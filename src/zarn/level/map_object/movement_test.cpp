// The player's movement, driven through the whole program on the sample data file: frames on
// virtual time, key events injected as the keyboard would send them.

#include "zarn/level/map_object/movement.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine_core/app/app.hpp"
#include "engine_core/video_system/video_imp/input_system.hpp"
#include "input_actions/input_actions.hpp"
#include "testing/sample_wad.hpp"
#include "testing/scratch_folder.hpp"
#include "testing/wad_writer.hpp"
#include "zarn/level/map_object/controls.hpp"
#include "zarn/level/map_object/player.hpp"
#include "zarn/zarn.hpp"

namespace {

using engine_core::geometry::Angle;
using engine_core::geometry::Fixed;
using engine_core::geometry::FRACUNIT;
using framework::KeyCode;
using testing_support::CurrentFolderGuard;
using testing_support::ScratchFolder;
using namespace zarn::level::map_object;
using controls::PlayerAction;

constexpr Angle EAST = 0;
constexpr Angle NORTH = 0x40000000;
constexpr Angle WEST = 0x80000000;
constexpr Angle SOUTH = 0xC0000000;
constexpr Fixed units(double u) {
    return static_cast<Fixed>(u * FRACUNIT);
}

struct KeyEvent {
    KeyCode key;
    bool down;
};
constexpr KeyEvent press(KeyCode k) {
    return {k, true};
}
constexpr KeyEvent release(KeyCode k) {
    return {k, false};
}

// The program on a main data file, its first level loaded and its player settled on the floor.
struct Game {
    ScratchFolder work;
    CurrentFolderGuard in_work{work.path};
    framework::App app;
    framework::ManualClock clock;

    explicit Game(const std::filesystem::path& iwad = BZ_SAMPLE_WAD) {
        zarn::build_app(app, {"brem-zarn", "--nogui", "--iwad", iwad.string()});
        app.set_clock(clock.clock());
        app.finish_plugins();
        app.cleanup_plugins();
        app.update();  // start-up: asks for E1M1
        step();        // loads it; the game state becomes Level in the next frame
        step();        // the first movement step
    }
    framework::World& world() { return app.world(); }

    void keys(const std::vector<KeyEvent>& events) {
        for (const KeyEvent& e : events)
            world().send_event(
                framework::KeyboardInput{.key_code = e.key,
                                         .logical_key = {},
                                         .state = e.down ? framework::ButtonState::Pressed
                                                         : framework::ButtonState::Released});
    }
    // One frame with exactly one fixed step.
    void step(const std::vector<KeyEvent>& events = {}) {
        keys(events);
        clock.advance(world().resource<framework::FixedTime>().step);
        app.update();
    }

    std::optional<framework::Entity> player() {
        auto* store = world().try_store<Player>();
        if (!store || store->entities.empty()) return std::nullopt;
        EXPECT_EQ(store->entities.size(), 1u);
        return store->entities.front();
    }
    template <class C>
    const C& get() {
        const auto e = player();
        if (!e) ADD_FAILURE() << "no player";
        const C* c = world().get<C>(*e);
        if (!c) ADD_FAILURE() << "the player has no " << framework::type_name<C>();
        return *c;
    }
    // Written as a system would write it, so that it counts as a change.
    template <class C>
    void set(C value) {
        *world().get_mut<C>(*player()) = value;
    }
    // Puts the player at (x, y) with its feet at `feet`, the eyes at full height, at rest.
    void place(double x, double y, double feet, Angle angle) {
        set(Position{units(x), units(y), units(feet) + VIEW_HEIGHT});
        set(PlayerAngle{angle});
        set(Momentum{});
        set(PlayerView{VIEW_HEIGHT, 0});
    }
    Fixed feet() { return get<Position>().z - get<PlayerView>().eye_height; }
    std::optional<std::string> error() {
        const auto* e = engine_core::app::pending_exit_error(world());
        return e ? std::optional<std::string>(e->text) : std::nullopt;
    }
};

// In the sample's first level the player starts at (96, 192) facing east in a hall with floor 0;
// the hall ends at x = 512, where a stair of steps 24 high climbs east. South of the gallery at
// the stair's top (floor 96, from y = -16) a ledge drops into a yard with floor 0.

// A key event as SDL delivers it.
SDL_Event sdl_key(bool down, SDL_Scancode scan_code, SDL_Keycode key_code) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.scancode = scan_code;
    e.key.keysym.sym = key_code;
    return e;
}

TEST(PlayerMovement, SpawnsWithTheDefaultMapAndAnEmptyActionStateAndWalksWithTheArrowKeys) {
    Game game;
    EXPECT_EQ(game.error(), std::nullopt);
    const auto& map = game.get<input_actions::InputMap<PlayerAction>>();
    const auto expected = controls::player_input_map();
    ASSERT_EQ(map.bindings().size(), expected.bindings().size());
    for (std::size_t i = 0; i < expected.bindings().size(); ++i) {
        EXPECT_EQ(map.bindings()[i].action, expected.bindings()[i].action) << i;
        EXPECT_EQ(map.bindings()[i].chord, expected.bindings()[i].chord) << i;
    }
    EXPECT_EQ(game.get<Position>().x, units(96));
    EXPECT_EQ(game.get<Position>().z, units(41));

    // The keys come from SDL's queue, as the runner drains it before every update.
    auto input = engine_core::video_system::video_imp::InputSystem::create();
    ASSERT_TRUE(input) << input.error();
    auto sdl_step = [&](std::vector<SDL_Event> events) {
        for (SDL_Event& e : events) ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
        engine_core::video_system::video_imp::poll_events(*input, game.world());
        game.step();
    };
    sdl_step({sdl_key(true, SDL_SCANCODE_UP, SDLK_UP)});
    for (int i = 0; i < 20; ++i) sdl_step({});
    EXPECT_GT(game.get<Position>().x, units(100));
    const Angle before = game.get<PlayerAngle>().angle;
    sdl_step(
        {sdl_key(false, SDL_SCANCODE_UP, SDLK_UP), sdl_key(true, SDL_SCANCODE_LEFT, SDLK_LEFT)});
    EXPECT_EQ(game.get<PlayerAngle>().angle, before + 0x1400000);
    sdl_step({sdl_key(false, SDL_SCANCODE_LEFT, SDLK_LEFT)});
    EXPECT_EQ(game.get<PlayerAngle>().angle, before + 0x1400000);
}

TEST(PlayerMovement, TurnsSlowlyForFiveStepsThenAtTheSpeedHeld) {
    constexpr Angle slow = 0x1400000, normal = 0x2800000, fast = 0x5000000;
    struct Step {
        std::vector<KeyEvent> events;
        Angle turn;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    const KeyEvent left = press(KeyCode::ArrowLeft), right = press(KeyCode::ArrowRight),
                   shift = press(KeyCode::ShiftLeft);
    const std::vector<Case> cases{
        {"TurnLeft",
         {{{left}, slow},
          {{}, slow},
          {{}, slow},
          {{}, slow},
          {{}, slow},
          {{}, normal},
          {{}, normal}}},
        {"TurnLeft and TurnRight together turn right",
         {{{left, right}, -slow},
          {{}, -slow},
          {{}, -slow},
          {{}, -slow},
          {{}, -slow},
          {{}, -normal},
          {{}, -normal}}},
        {"FastRightTurn is slow for five steps",
         {{{shift, right}, -slow},
          {{}, -slow},
          {{}, -slow},
          {{}, -slow},
          {{}, -slow},
          {{}, -fast}}},
        {"FastLeftTurn is slow for five steps",
         {{{shift, left}, slow}, {{}, slow}, {{}, slow}, {{}, slow}, {{}, slow}, {{}, fast}}},
        {"Shift pressed during the turn speeds up only from the sixth step",
         {{{left}, slow}, {{}, slow}, {{shift}, slow}, {{}, slow}, {{}, slow}, {{}, fast}}},
        {"one step without a turn restarts the count",
         {{{left}, slow},
          {{}, slow},
          {{}, slow},
          {{}, slow},
          {{}, slow},
          {{}, normal},
          {{release(KeyCode::ArrowLeft)}, 0},
          {{left}, slow},
          {{}, slow}}},
    };
    for (const Case& c : cases) {
        Game game;
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            const Angle before = game.get<PlayerAngle>().angle;
            game.step(c.steps[i].events);
            EXPECT_EQ(game.get<PlayerAngle>().angle - before, c.steps[i].turn)
                << c.name << ", step " << i + 1;
        }
    }
}

TEST(PlayerMovement, HeldActionsPushAlongTheViewOrAQuarterTurnToItsRight) {
    using K = KeyCode;
    struct Case {
        const char* name;
        std::vector<KeyEvent> keys;
        Angle angle;
        Fixed dx, dy;  // the move of the first step from rest: the push
    };
    const std::vector<Case> cases{
        // cos(0) is 65535 and sin(0) 25 in the tables; FixedMul rounds toward minus infinity.
        {"MoveForward", {press(K::ArrowUp)}, EAST, 51199, 19},
        {"RunForward", {press(K::ShiftRight), press(K::ArrowUp)}, EAST, 102398, 39},
        {"MoveBackward", {press(K::ArrowDown)}, EAST, -51200, -20},
        {"RunBackward facing west", {press(K::ShiftLeft), press(K::ArrowDown)}, WEST, 102398, 39},
        {"StrafeRight", {press(K::Period)}, EAST, 18, -49152},
        {"StrafeLeft", {press(K::Comma)}, EAST, -19, 49151},
        {"StrafeLeft by Alt with ArrowLeft",
         {press(K::AltLeft), press(K::ArrowLeft)},
         EAST,
         -19,
         49151},
        {"FastStrafeLeft",
         {press(K::AltRight), press(K::ShiftRight), press(K::ArrowLeft)},
         EAST,
         -32,
         81918},
        {"FastStrafeRight", {press(K::ShiftLeft), press(K::Period)}, EAST, 31, -81919},
        {"MoveForward and StrafeRight",
         {press(K::ArrowUp), press(K::Period)},
         EAST,
         51199 + 18,
         19 - 49152},
    };
    for (const Case& c : cases) {
        Game game;
        game.place(96, 192, 0, c.angle);
        game.step();
        const Position before = game.get<Position>();
        game.step(c.keys);
        EXPECT_EQ(game.get<Position>().x - before.x, c.dx) << c.name;
        EXPECT_EQ(game.get<Position>().y - before.y, c.dy) << c.name;
    }
}

TEST(PlayerMovement, CancellingActionsWriteNoMomentumSoASmallOneStops) {
    using K = KeyCode;
    const std::vector<std::pair<const char*, std::vector<KeyEvent>>> cases{
        {"nothing held", {}},
        {"MoveForward and MoveBackward", {press(K::ArrowUp), press(K::ArrowDown)}},
        {"RunForward and RunBackward",
         {press(K::ShiftLeft), press(K::ArrowUp), press(K::ArrowDown)}},
        {"StrafeLeft and StrafeRight", {press(K::Comma), press(K::Period)}},
        {"FastStrafeLeft and FastStrafeRight",
         {press(K::ShiftRight), press(K::Comma), press(K::Period)}},
    };
    for (const auto& [name, keys] : cases) {
        Game game;
        game.keys(keys);
        game.place(96, 192, 0, EAST);
        game.set(Momentum{0x800, 0x800, 0});
        game.step();  // the test's own write counts as a push: slowed
        EXPECT_EQ(game.get<Momentum>().x, 0x740) << name;
        game.step();  // nothing wrote it since: stopped
        EXPECT_EQ(game.get<Momentum>().x, 0) << name;
        EXPECT_EQ(game.get<Momentum>().y, 0) << name;
    }
}

TEST(PlayerMovement, RunForwardWithMoveBackwardPushesByTheWalkAmount) {
    // The default keys cannot hold the two together (Shift makes ArrowDown run backward too),
    // so the player gets a map of its own.
    Game game;
    game.set(
        input_actions::InputMap<PlayerAction>{{PlayerAction::RunForward, KeyCode::KeyR},
                                              {PlayerAction::MoveBackward, KeyCode::ArrowDown}});
    game.place(96, 192, 0, EAST);
    game.step();
    const Position before = game.get<Position>();
    game.step({press(KeyCode::KeyR), press(KeyCode::ArrowDown)});
    EXPECT_EQ(game.get<Position>().x - before.x, 51199);
    EXPECT_EQ(game.get<Position>().y - before.y, 19);
}

TEST(PlayerMovement, MomentumStopsAtExactlyThirtyEitherWay) {
    struct Case {
        Angle angle;
        Fixed start;
        Fixed moved;  // the move of the step: the limited momentum
        Fixed after;  // then slowed by 29/32
    };
    const std::vector<Case> cases{
        {EAST, units(29.5), units(30), 0x1B3000},
        {WEST, units(-29.5), units(-30), -0x1B3000},
        {EAST, units(30), units(30), 0x1B3000},
    };
    for (const Case& c : cases) {
        Game game;
        game.place(200, 192, 0, c.angle);
        game.set(Momentum{c.start, 0, 0});
        const Position before = game.get<Position>();
        game.step({press(KeyCode::ShiftLeft), press(KeyCode::ArrowUp)});
        EXPECT_EQ(game.get<Position>().x - before.x, c.moved) << c.start;
        EXPECT_EQ(game.get<Momentum>().x, c.after) << c.start;
    }
}

TEST(PlayerMovement, MovesAboveFifteenInHalvesAndNegativeMovesInOnePiece) {
    struct Case {
        Fixed mx, my;
        Fixed dx, dy;
    };
    const std::vector<Case> cases{
        {units(20), 0, units(20), 0},                  // 10.0, then 10.0
        {0x140001, 0, 0x140000, 0},                    // the odd unit is lost in the halves
        {units(-20), 0, units(-20), 0},                // negative: not split
        {-0x140001, 0, -0x140001, 0},                  // and nothing lost
        {-0x140001, units(20), -0x140001, units(20)},  // split by y: x halved with it
        {0x100001, 0x1E0003, 0x100000, 0x1E0001},      // split twice, by x and then by y
        {units(15), 0x10001, units(15), 0x10001},      // 15.0 itself is not split: nothing lost
    };
    for (const Case& c : cases) {
        Game game;
        game.place(200, 192, 0, EAST);
        game.set(Momentum{c.mx, c.my, 0});
        const Position before = game.get<Position>();
        game.step();
        EXPECT_EQ(game.get<Position>().x - before.x, c.dx) << c.mx << ", " << c.my;
        EXPECT_EQ(game.get<Position>().y - before.y, c.dy) << c.mx << ", " << c.my;
    }
}

TEST(PlayerMovement, FrictionSlowsBy29Over32AndStopsInsideTheStopRange) {
    struct Case {
        Momentum start;
        std::vector<std::pair<Fixed, Fixed>> after;  // x, y after each step
    };
    const std::vector<Case> cases{
        {{4608, 0, 0}, {{4176, 0}, {3784, 0}, {0, 0}, {0, 0}}},
        {{4520, 0, 0}, {{0x1000, 0}, {3712, 0}, {0, 0}}},  // +0x1000 is outside the range
        {{-4519, 0, 0}, {{-0x1000, 0}, {0, 0}}},           // -0x1000 is inside
        {{0, -4519, 0}, {{0, -0x1000}, {0, 0}}},
        {{-4608, 4608, 0}, {{-4176, 4176}, {-3785, 3784}, {0, 0}}},
    };
    for (const Case& c : cases) {
        Game game;
        game.place(200, 192, 0, EAST);
        game.set(c.start);
        for (std::size_t i = 0; i < c.after.size(); ++i) {
            game.step();
            EXPECT_EQ(game.get<Momentum>().x, c.after[i].first) << c.start.x << " step " << i + 1;
            EXPECT_EQ(game.get<Momentum>().y, c.after[i].second) << c.start.y << " step " << i + 1;
        }
    }
}

TEST(PlayerMovement, OnAStepUpTheEyesDropAndRecoverByGrowingDeltas) {
    Game game;
    game.place(500, 192, 0, EAST);  // the floor 13 units ahead is the first step's, 24 up
    struct After {
        double eye, delta;
    };
    const std::vector<After> expected{{17, 3},       {20.5, 3.25}, {23.75, 3.5},
                                      {27.25, 3.75}, {31, 4},      {35, 4.25},
                                      {39.25, 4.5},  {41, 0},      {41, 0}};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        game.step();
        EXPECT_EQ(game.get<PlayerView>().eye_height, units(expected[i].eye)) << "step " << i + 1;
        EXPECT_EQ(game.get<PlayerView>().eye_height_delta, units(expected[i].delta))
            << "step " << i + 1;
        EXPECT_EQ(game.feet(), units(24)) << "step " << i + 1;
    }
    EXPECT_EQ(game.get<Position>().z, units(24 + 41));
}

TEST(PlayerMovement, TheFloorIsThatThirteenUnitsAhead) {
    struct Case {
        double x;
        Angle angle;
        double feet;
    };
    const std::vector<Case> cases{
        {490, EAST, 0},   // 13 ahead is still the hall
        {500, EAST, 24},  // the first step
        {500, WEST, 0},  {500, NORTH, 0}, {505, SOUTH, 0},
    };
    for (const Case& c : cases) {
        Game game;
        game.place(c.x, 192, 0, c.angle);
        game.step();
        EXPECT_EQ(game.feet(), units(c.feet)) << c.x << " facing " << c.angle;
    }
}

TEST(PlayerMovement, OffALedgeTheFeetFallByGrowingStepsAndLand) {
    Game game;
    game.place(768, -8, 96, SOUTH);  // on the gallery, its ledge 8 units ahead of the feet
    game.set(Momentum{0x800, 0, 0});
    struct After {
        double feet, mz;
    };
    const std::vector<After> expected{{96, -2},  {94, -3},  {91, -4}, {87, -5},  {82, -6},
                                      {76, -7},  {69, -8},  {61, -9}, {52, -10}, {42, -11},
                                      {31, -12}, {19, -13}, {6, -14}, {0, 0},    {0, 0}};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        game.step();
        EXPECT_EQ(game.feet(), units(expected[i].feet)) << "step " << i + 1;
        EXPECT_EQ(game.get<Momentum>().z, units(expected[i].mz)) << "step " << i + 1;
        // Falling and just landed: the momentum was written, so it is slowed, not stopped.
        EXPECT_NE(game.get<Momentum>().x, 0) << "step " << i + 1;
    }
    game.step();
    EXPECT_EQ(game.get<Momentum>().x, 0);
    EXPECT_EQ(game.get<PlayerView>().eye_height, VIEW_HEIGHT);
}

TEST(PlayerMovement, ALevelWithoutAPlayerStartRunsEverySystemWithoutAPlayer) {
    const ScratchFolder data;
    std::vector<testing_support::TestLump> lumps = testing_support::sample_wad_lumps();
    testing_support::LevelDescription empty = testing_support::sample_levels().front().description;
    empty.things.clear();
    auto built = testing_support::build_level(empty);
    ASSERT_TRUE(built);
    for (auto& lump : built->lumps("E1M1")) lumps.push_back(std::move(lump));  // the last E1M1 wins
    const auto iwad = data.path / "zarn.wad";
    testing_support::write_file(iwad,
                                testing_support::write_wad(testing_support::WadKind::Iwad, lumps));

    Game game(iwad);
    EXPECT_EQ(game.player(), std::nullopt);
    game.step({press(KeyCode::ShiftLeft), press(KeyCode::ArrowUp), press(KeyCode::ArrowLeft)});
    for (int i = 0; i < 10; ++i) game.step();
    EXPECT_EQ(game.player(), std::nullopt);
    EXPECT_EQ(game.world().resource<framework::CurrentState<zarn::GameState>>().value,
              zarn::GameState::Level);
    EXPECT_EQ(game.error(), std::nullopt);
}

TEST(PlayerMovement, AReloadWhoseTreeFailedToLoadLeavesThePlayerWhereItIsAndReportsTheLoadError) {
    const ScratchFolder data;
    std::vector<testing_support::TestLump> lumps = testing_support::sample_wad_lumps();
    auto built = testing_support::build_level(testing_support::sample_levels()[1].description);
    ASSERT_TRUE(built);
    std::vector<testing_support::TestLump> broken = built->lumps("E1M2");
    ASSERT_EQ(broken[7].name, "NODES");
    broken[7].data.pop_back();  // no longer a whole number of records
    for (auto& lump : broken) lumps.push_back(std::move(lump));
    const auto iwad = data.path / "zarn.wad";
    testing_support::write_file(iwad,
                                testing_support::write_wad(testing_support::WadKind::Iwad, lumps));

    Game game(iwad);
    game.step({press(KeyCode::Numpad2)});                             // asks for E1M2
    game.step({release(KeyCode::Numpad2), press(KeyCode::ArrowUp)});  // loads it, and moves
    EXPECT_EQ(game.error(), "Error while converting WadNodes: byte array must be divisible by 28!");
    for (int i = 0; i < 3; ++i) game.step();
    ASSERT_TRUE(game.player());
    EXPECT_EQ(game.get<PlayerSubSector>().sub_sector, framework::Entity::placeholder());
    EXPECT_EQ(game.get<Position>().z, VIEW_HEIGHT);
}

}  // namespace
