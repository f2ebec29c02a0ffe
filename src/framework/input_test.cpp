/*
 * Takes one key through press, repeat, release and an idle frame, running an app update after each
 * step and checking the key state it leaves.
 */
#include "framework/input.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "framework/app.hpp"
#include "framework/label_format.hpp"
#include "testing/framework_fixtures.hpp"

namespace fw = framework;
using namespace std::chrono_literals;

namespace {

TEST(Keyboard, KeyStateFromEvents) {
    fw::App app;
    app.add_plugins(fw::InputPlugin{});
    auto send = [&](fw::KeyCode k, fw::ButtonState s) {
        app.world().send_event(fw::KeyboardInput{k, {}, s, {}});
    };
    // Taken once and read after every update, so the resource must stay at the same address.
    auto& keys = app.world().resource<fw::ButtonInput<fw::KeyCode>>();
    send(fw::KeyCode::Numpad1, fw::ButtonState::Pressed);
    app.update();
    EXPECT_TRUE(keys.pressed(fw::KeyCode::Numpad1));
    EXPECT_TRUE(keys.just_pressed(fw::KeyCode::Numpad1));
    send(fw::KeyCode::Numpad1, fw::ButtonState::Pressed);  // key repeat
    app.update();
    EXPECT_TRUE(keys.pressed(fw::KeyCode::Numpad1));
    // The key was already held, so press() leaves the newly-pressed bit as clear() left it: unset.
    EXPECT_FALSE(keys.just_pressed(fw::KeyCode::Numpad1));
    send(fw::KeyCode::Numpad1, fw::ButtonState::Released);
    app.update();
    EXPECT_FALSE(keys.pressed(fw::KeyCode::Numpad1));
    EXPECT_TRUE(keys.just_released(fw::KeyCode::Numpad1));
    // With no event sent, the system must still run and clear.
    app.update();
    EXPECT_FALSE(keys.just_released(fw::KeyCode::Numpad1));
    EXPECT_EQ(fmt::format("{}", fw::KeyCode::NumpadEqual), "NumpadEqual");
}

}  // namespace
