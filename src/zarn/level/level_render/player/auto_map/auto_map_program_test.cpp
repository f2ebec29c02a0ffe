// The automap in the whole program on the sample data file, driven frame by frame on virtual
// time: Tab switches views from the frame after the fixed step that saw the press, the zoom keys
// work in both views, and the picture shown is the level's line drawing around the player.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "engine_core/app/app.hpp"
#include "engine_core/file_system/scratch_folder.hpp"
#include "engine_core/video_system/video_system.hpp"
#include "input_actions/input_actions.hpp"
#include "testing/sample_wad.hpp"
#include "zarn/game_state.hpp"
#include "zarn/level/level_render/player/auto_map/auto_map.hpp"
#include "zarn/level/level_render/player/view_mode.hpp"
#include "zarn/render/render.hpp"
#include "zarn/zarn.hpp"

namespace zarn::level::level_render::player::auto_map {
namespace {

using engine_core::file_system::CurrentFolderGuard;
using engine_core::file_system::ScratchFolder;
using engine_core::video_system::VideoSystem;
using framework::ButtonState;
using framework::KeyCode;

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

}  // namespace
}  // namespace zarn::level::level_render::player::auto_map
