// The automap in the whole program on the sample data file, driven frame by frame on virtual
// time: Tab switches views from the frame after the fixed step that saw the press, the zoom keys
// work in both views, and the picture shown is the level's line drawing around the player.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine_core/app/app.hpp"
#include "engine_core/video_system/video_system.hpp"
#include "input_actions/input_actions.hpp"
#include "testing/auto_map_view.hpp"
#include "testing/level_builder.hpp"
#include "testing/sample_wad.hpp"
#include "testing/scratch_folder.hpp"
#include "zarn/game_state.hpp"
#include "zarn/level/level_render/player/auto_map/auto_map.hpp"
#include "zarn/level/level_render/player/view_mode.hpp"
#include "zarn/render/render.hpp"
#include "zarn/zarn.hpp"

namespace zarn::level::level_render::player::auto_map {
namespace {

using engine_core::video_system::VideoSystem;
using framework::ButtonState;
using framework::KeyCode;
using testing_support::CurrentFolderGuard;
using testing_support::ScratchFolder;
using testing_support::units;

// The screen as the frame presented it (the presentation clears it afterwards).
struct ShownFrame {
    std::vector<std::uint8_t> pixels;
};

void keep_shown_frame(framework::Res<VideoSystem> video, framework::ResMut<ShownFrame> shown) {
    shown->pixels = video->screen.pixels;
}

struct Program {
    ScratchFolder work;
    CurrentFolderGuard in_work{work.path};
    framework::App app;
    framework::ManualClock clock;

    explicit Program(bool until_level = true) {
        zarn::build_app(app, {"brem-zarn", "--nogui", "--iwad", BZ_SAMPLE_WAD});
        app.init_resource<ShownFrame>();
        app.add_systems(framework::Stage::Last,
                        framework::system("keep_shown_frame", &keep_shown_frame)
                            .before(&zarn::render::update_screen));
        app.set_clock(clock.clock());
        app.finish_plugins();
        app.cleanup_plugins();
        // Start-up, then the first level's load; the level is shown from the frame after.
        if (!until_level) return;
        for (int frame = 0; frame < 10 && game_state() != GameState::Level; ++frame) step();
    }

    framework::World& world() { return app.world(); }
    GameState game_state() { return world().resource<framework::CurrentState<GameState>>().value; }
    PlayerViewMode mode() {
        return world().resource<framework::CurrentState<PlayerViewMode>>().value;
    }
    AutoMap& map() { return world().resource<AutoMap>(); }
    const std::vector<std::uint8_t>& shown() { return world().resource<ShownFrame>().pixels; }

    void key(KeyCode code, ButtonState state) {
        world().send_event(framework::KeyboardInput{.key_code = code,
                                                    .logical_key = {},
                                                    .state = state,
                                                    .window = framework::Entity::placeholder()});
    }
    // One frame with one fixed step.
    void step() {
        clock.advance(std::chrono::nanoseconds(1'000'000'000 / 35 + 1));
        app.update();
    }
    // One frame without a fixed step.
    void frame() { app.update(); }

    // Whether the automap drew in the next frame: its picture is cleared at the start of every
    // frame it draws.
    bool automap_drawn(bool fixed_step) {
        map().screen.pixels[0] = 77;
        fixed_step ? step() : frame();
        return map().screen.pixels[0] != 77;
    }
};

TEST(AutoMapProgram, NothingOfTheAutomapRunsBeforeTheFirstLevelIsShown) {
    Program p(false);
    p.world().resource<framework::PendingState<PlayerViewMode>>().value = PlayerViewMode::AutoMap;
    p.key(KeyCode::Equal, ButtonState::Pressed);
    // Start-up, the frame whose fixed step loads the level, then the first frame in Level.
    EXPECT_FALSE(p.automap_drawn(false));
    EXPECT_EQ(p.mode(), PlayerViewMode::AutoMap);
    EXPECT_FALSE(p.automap_drawn(true));
    EXPECT_EQ(p.map().window_x2, 0);  // no scale step yet
    EXPECT_EQ(p.map().map_to_screen_zoom, NO_ZOOM);
    ASSERT_EQ(p.game_state(), GameState::Setup);
    EXPECT_TRUE(p.automap_drawn(true));
    EXPECT_EQ(p.game_state(), GameState::Level);
    EXPECT_EQ(p.map().map_to_screen_zoom, ZOOM_IN_FACTOR);
    EXPECT_EQ(p.map().window_x2, p.map().window_x + p.map().window_width);
    // The cross hair over the level's lines.
    EXPECT_EQ(p.map().screen.pixels[84 * 320 + 160], 96);
    EXPECT_EQ(p.shown()[84 * 320 + 160], 96);
}

TEST(AutoMapProgram, TabSwitchesViewsOncePerPressFromTheNextFrame) {
    Program p;
    ASSERT_EQ(p.game_state(), GameState::Level);
    EXPECT_EQ(p.mode(), PlayerViewMode::ThreeD);
    EXPECT_FALSE(p.automap_drawn(true));

    p.key(KeyCode::Tab, ButtonState::Pressed);
    // The fixed step sees the press and asks for the automap; this frame is still the 3D view.
    EXPECT_FALSE(p.automap_drawn(true));
    EXPECT_EQ(p.mode(), PlayerViewMode::ThreeD);
    // From the next frame, with or without a fixed step of its own.
    EXPECT_TRUE(p.automap_drawn(false));
    EXPECT_EQ(p.mode(), PlayerViewMode::AutoMap);
    // Held: no further switch.
    for (int frame = 0; frame < 5; ++frame) {
        EXPECT_TRUE(p.automap_drawn(true)) << frame;
        EXPECT_EQ(p.mode(), PlayerViewMode::AutoMap) << frame;
    }
    p.key(KeyCode::Tab, ButtonState::Released);
    p.step();
    EXPECT_EQ(p.mode(), PlayerViewMode::AutoMap);

    // Pressed and released again between two fixed steps: the next fixed step still sees it.
    p.key(KeyCode::Tab, ButtonState::Pressed);
    p.frame();
    p.key(KeyCode::Tab, ButtonState::Released);
    p.frame();
    EXPECT_EQ(p.mode(), PlayerViewMode::AutoMap);
    EXPECT_TRUE(p.automap_drawn(true));
    EXPECT_EQ(p.mode(), PlayerViewMode::AutoMap);
    EXPECT_FALSE(p.automap_drawn(false));
    EXPECT_EQ(p.mode(), PlayerViewMode::ThreeD);
}

// `scale` zoomed once by `factor`, within the limits.
engine_core::geometry::Fixed zoomed(engine_core::geometry::Fixed scale,
                                    engine_core::geometry::Fixed factor, const AutoMap& map) {
    const auto next = engine_core::geometry::fixed_mul(scale, factor);
    if (next < map.min_map_to_screen) return map.min_map_to_screen;
    if (next > map.max_map_to_screen) return map.max_map_to_screen;
    return next;
}

TEST(AutoMapProgram, TheZoomKeysScaleTheMapWhileHeldInEitherView) {
    Program p;
    ASSERT_EQ(p.mode(), PlayerViewMode::ThreeD);
    const auto start = p.map().map_to_screen;
    auto expected = start;

    // In the 3D view: three steps held, counting the step in which the key went down.
    p.key(KeyCode::Equal, ButtonState::Pressed);
    for (int step = 0; step < 3; ++step) {
        p.step();
        expected = zoomed(expected, ZOOM_IN_FACTOR, p.map());
        EXPECT_EQ(p.map().map_to_screen, expected) << step;
    }
    // Frames without a fixed step change nothing.
    p.frame();
    EXPECT_EQ(p.map().map_to_screen, expected);
    p.key(KeyCode::Equal, ButtonState::Released);
    p.step();
    p.step();
    EXPECT_EQ(p.map().map_to_screen, expected);
    EXPECT_EQ(p.map().map_to_screen_zoom, NO_ZOOM);

    // Both keys: zooming in wins.
    p.key(KeyCode::Minus, ButtonState::Pressed);
    p.key(KeyCode::Equal, ButtonState::Pressed);
    p.step();
    expected = zoomed(expected, ZOOM_IN_FACTOR, p.map());
    EXPECT_EQ(p.map().map_to_screen, expected);
    p.key(KeyCode::Equal, ButtonState::Released);
    p.step();
    expected = zoomed(expected, ZOOM_OUT_FACTOR, p.map());
    EXPECT_EQ(p.map().map_to_screen, expected);
    p.key(KeyCode::Minus, ButtonState::Released);

    // The automap comes up at the scale reached in the 3D view.
    p.key(KeyCode::Tab, ButtonState::Pressed);
    p.step();
    p.key(KeyCode::Tab, ButtonState::Released);
    p.step();
    EXPECT_EQ(p.mode(), PlayerViewMode::AutoMap);
    EXPECT_EQ(p.map().map_to_screen, expected);
    EXPECT_NE(expected, start);
}

// The scale limits and start scale for a sample level, from its description.
AutoMap fitted(std::size_t level) {
    const auto built =
        testing_support::build_level(testing_support::sample_levels()[level].description);
    EXPECT_TRUE(built.has_value());
    MapBounds bounds;
    for (const auto& v : built->vertexes) bounds.add({units(v.x), units(v.y)});
    AutoMap map;
    EXPECT_TRUE(fit_level(map, bounds));
    return map;
}

TEST(AutoMapProgram, EachLevelLoadSetsTheScaleFromThatLevel) {
    Program p;
    const AutoMap first = fitted(0);
    const AutoMap second = fitted(1);
    ASSERT_NE(first.min_map_to_screen, second.min_map_to_screen);
    EXPECT_EQ(p.map().min_map_to_screen, first.min_map_to_screen);
    EXPECT_EQ(p.map().map_to_screen, first.map_to_screen);

    // Zoomed in, then E1M2: the new level's limits and start scale replace the zoom reached.
    p.key(KeyCode::Equal, ButtonState::Pressed);
    for (int step = 0; step < 20; ++step) p.step();
    p.key(KeyCode::Equal, ButtonState::Released);
    p.step();
    EXPECT_GT(p.map().map_to_screen, first.map_to_screen);
    p.key(KeyCode::Numpad2, ButtonState::Pressed);
    p.step();
    p.key(KeyCode::Numpad2, ButtonState::Released);
    for (int step = 0; step < 3; ++step) p.step();
    EXPECT_EQ(p.map().min_map_to_screen, second.min_map_to_screen);
    EXPECT_EQ(p.map().max_map_to_screen, MAX_MAP_TO_SCREEN);
    EXPECT_EQ(p.map().map_to_screen, second.map_to_screen);
    EXPECT_EQ(p.map().screen_to_map, second.screen_to_map);
}

TEST(AutoMapProgram, TheAutomapOfTheFirstSampleLevelIsItsLinesAroundThePlayer) {
    Program p;
    p.key(KeyCode::Tab, ButtonState::Pressed);
    p.step();
    p.key(KeyCode::Tab, ButtonState::Released);
    p.step();
    ASSERT_EQ(p.mode(), PlayerViewMode::AutoMap);
    const AutoMap& map = p.map();
    const std::vector<std::uint8_t>& shown = p.shown();

    // Rows 0 to 167 of the screen are the automap's picture.
    ASSERT_EQ(shown.size(), 320u * 200u);
    EXPECT_TRUE(std::equal(map.screen.pixels.begin(), map.screen.pixels.end(), shown.begin()));

    // Only the automap's colours, the cross hair on the centre, the player's arrow about it.
    const std::set<std::uint8_t> palette{0, 176, 184, 64, 231, 209, 96};
    std::map<std::uint8_t, int> used;
    for (const std::uint8_t c : map.screen.pixels) ++used[c];
    for (const auto& [colour, count] : used) EXPECT_TRUE(palette.contains(colour)) << int(colour);
    EXPECT_EQ(map.screen.pixels[84 * 320 + 160], 96);
    EXPECT_EQ(used[96], 1);
    const std::set<testing_support::Pixel> arrow = testing_support::pixels_of(map, 209);
    EXPECT_GE(arrow.size(), 6u);
    for (const auto& [x, y] : arrow) {
        EXPECT_LE(std::abs(x - 160), 10) << x << "," << y;
        EXPECT_LE(std::abs(y - 84), 10) << x << "," << y;
    }
    EXPECT_GT(used[176], 100);

    // The window is centred on the player.
    framework::World& world = p.world();
    const auto player =
        framework::Query<const map_object::Position, framework::With<map_object::Player>>(
            &world, 0, world.increment_change_tick())
            .single();
    ASSERT_TRUE(player.has_value());
    const map_object::Position& position = std::get<1>(*player);
    EXPECT_NEAR(double(map.window_x) + map.window_width / 2, position.x, map.screen_to_map);
    EXPECT_NEAR(double(map.window_y) + map.window_height / 2, position.y, map.screen_to_map);

    // Every one-sided line starts on a lit pixel where its start lies inside the window.
    const auto& level_map = world.resource<load_level::LevelMap>();
    int checked = 0;
    for (const framework::Entity e : level_map.lines) {
        const auto* line = world.get<engine_core::geometry::Line>(e);
        ASSERT_NE(line, nullptr);
        if (line->back_sector || (line->flags & 0x80) != 0) continue;
        const auto* start = world.get<engine_core::geometry::Vertex>(line->start_vertex);
        const std::int64_t column =
            (std::int64_t{start->x - map.window_x} * map.map_to_screen) >> 32;
        const std::int64_t row =
            168 - ((std::int64_t{start->y - map.window_y} * map.map_to_screen) >> 32);
        if (column < 0 || column >= 320 || row < 0 || row >= 168) continue;
        EXPECT_NE(map.screen.pixels[row * 320 + column], 0) << column << "," << row;
        ++checked;
    }
    EXPECT_GT(checked, 4);
}

}  // namespace
}  // namespace zarn::level::level_render::player::auto_map
