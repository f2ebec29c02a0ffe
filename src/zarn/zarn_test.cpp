/*
 * Tests the two root systems without the full program. For change_level, a small application turns
 * key events into key state, and a recorder copies each frame's level requests into a resource
 * that the tests compare. zarn_main needs no application: it is called directly with parsed
 * options and an event queue of its own, and its printed text is captured.
 */
#include "zarn/zarn.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine_core/command_line/options.hpp"
#include "framework/label_format.hpp"
#include "zarn/level/load_level/load_level.hpp"

namespace zarn {
namespace {

using framework::KeyCode;
using level::load_level::LoadLevel;

// A plain copy of the two numbers of a request, with the equality that comparing whole vectors in
// one check needs.
struct Request {
    std::uint32_t episode;
    std::uint32_t map;
    friend bool operator==(const Request&, const Request&) = default;
};
using Requests = std::vector<Request>;

struct SeenRequests {
    Requests frame;
};

void record_requests(framework::EventReader<LoadLevel> requests,
                     framework::ResMut<SeenRequests> seen) {
    // Cleared first, so a frame without requests leaves an empty list and not the one from the
    // frame before.
    seen->frame.clear();
    for (const LoadLevel& r : requests.read()) seen->frame.push_back({r.episode, r.map});
}

// The keyboard path of the program (key events into key state in pre-update) with change_level
// in the update stage.
struct LevelKeysApp {
    framework::App app;
    LevelKeysApp() {
        app.add_plugins(framework::MinimalPlugins{.loop_runner = false}, framework::InputPlugin{});
        app.add_event<LoadLevel>();
        app.init_resource<SeenRequests>();
        // The chain puts the recorder after change_level, so a request is seen in the frame that
        // sent it. Without a fixed order it could turn up a frame late.
        app.add_systems(framework::Stage::Update,
                        framework::chain(framework::system<&change_level>(),
                                         framework::system<&record_requests>()));
    }
    // Only queues the event; the key state changes in the next update. Several calls before one
    // frame() therefore act together in that frame.
    void key(KeyCode code, framework::ButtonState state) {
        app.world().send_event(
            framework::KeyboardInput{.key_code = code,
                                     .logical_key = {},
                                     .state = state,
                                     .window = framework::Entity::placeholder()});
    }
    Requests frame() {
        app.update();
        return app.world().resource<SeenRequests>().frame;
    }
};

// Each key gets a new application, so no earlier key is still held down. With one still held, the
// key earlier in the table would win.
TEST(ChangeLevelTest, EachLevelKeyAsksForItsLevel) {
    const struct {
        KeyCode key;
        Request level;
        // clang-format off
    } cases[] = {
        {KeyCode::Numpad1, {1, 1}}, {KeyCode::Numpad2, {1, 2}}, {KeyCode::Numpad3, {1, 3}}, {KeyCode::Numpad4, {1, 4}},
        {KeyCode::Numpad5, {2, 1}}, {KeyCode::Numpad6, {3, 1}}, {KeyCode::Numpad7, {4, 1}},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(fmt::format("{}", c.key));
        LevelKeysApp s;
        s.key(c.key, framework::ButtonState::Pressed);
        EXPECT_EQ(s.frame(), Requests{c.level});
    }
}

// Each row is a series of frames in one application, so held keys carry over: Numpad2, pressed
// once, asks for 1, 2 in three frames and stops in the frame of its release. With Numpad6 and
// Numpad3 pressed together, Numpad3 wins despite being pressed second; once it is released,
// Numpad6, still down, asks for 3, 1.
TEST(ChangeLevelTest, HeldKeysAskEveryFrameFirstKeyWins) {
    using framework::ButtonState;
    struct Frame {
        std::vector<std::pair<KeyCode, ButtonState>> events;
        Requests requests;
    };
    const struct {
        const char* label;
        std::vector<Frame> frames;
        // clang-format off
    } cases[] = {
        {"held for several frames",
         {{{{KeyCode::Numpad2, ButtonState::Pressed}}, {{1, 2}}},
          {{}, {{1, 2}}},
          {{}, {{1, 2}}},
          {{{KeyCode::Numpad2, ButtonState::Released}}, {}},
          {{}, {}}}},
        {"two keys: the first in order only",
         {{{{KeyCode::Numpad6, ButtonState::Pressed}, {KeyCode::Numpad3, ButtonState::Pressed}}, {{1, 3}}},
          {{{KeyCode::Numpad3, ButtonState::Released}}, {{3, 1}}}}},
        {"other keys ask nothing",
         {{{{KeyCode::Numpad8, ButtonState::Pressed},
            {KeyCode::Numpad9, ButtonState::Pressed},
            {KeyCode::Numpad0, ButtonState::Pressed},
            {KeyCode::Digit1, ButtonState::Pressed}},
           {}},
          {{}, {}}}},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        LevelKeysApp s;
        // The frames must run in order on the same application, as each one depends on the keys
        // left down by those before it.
        for (std::size_t i = 0; i < c.frames.size(); ++i) {
            SCOPED_TRACE(fmt::format("frame {}", i));
            for (const auto& [code, state] : c.frames[i].events) s.key(code, state);
            EXPECT_EQ(s.frame(), c.frames[i].requests);
        }
    }
}

// The expected text fixes the order of the lines: the dedicated line comes before the autoload
// line even when --noautoload is given first.
TEST(ZarnMainTest, PrintsTheTitleAndAsksForTheFirstLevel) {
    const std::string title =
        std::string(28, ' ') + "Brem Zarn 1.0.0\nZ_Init: Init zone memory allocation daemon. \n";
    const struct {
        std::vector<std::string> options;
        std::string output;
        // clang-format off
    } cases[] = {
        {{}, title},
        {{"--dedicated"}, title + "Dedicated server mode.\n"},
        {{"--noautoload"}, title + "Auto loading disabled\n"},
        {{"--noautoload", "--dedicated"}, title + "Dedicated server mode.\nAuto loading disabled\n"},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.options));
        std::vector<std::string> words = c.options;
        words.insert(words.begin(), "brem-zarn");
        auto parsed = engine_core::command_line::parse_command_line(words);
        ASSERT_TRUE(parsed.has_value());
        const engine_core::command_line::SharedCommandLine options =
            std::make_shared<const engine_core::command_line::CommandLine>(*parsed);
        framework::Events<LoadLevel> requests;

        testing::internal::CaptureStdout();
        const framework::Result<void> result =
            zarn_main(framework::Res(&options), framework::EventWriter<LoadLevel>(&requests));
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.output);
        EXPECT_TRUE(result.has_value());
        // Stops here unless there is exactly one request, since first() is dereferenced next.
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests.first()->episode, 1u);
        EXPECT_EQ(requests.first()->map, 1u);
    }
}

}  // namespace
}  // namespace zarn
