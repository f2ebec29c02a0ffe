/*
 * Checks the names of the player's actions and the way the default key bindings resolve. The
 * binding test feeds key events to a small app frame by frame and compares the held actions,
 * written as one string, with the expected ones. Key state carries over between the frames of a
 * case, while each case starts with a new app.
 */
#include "zarn/level/map_object/controls.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "framework/app.hpp"
#include "framework/label_format.hpp"
#include "input_actions/input_actions.hpp"

namespace {

using framework::KeyCode;
using zarn::level::map_object::controls::PlayerAction;
using State = input_actions::ActionState<PlayerAction>;

TEST(PlayerActionTest, PrintsAndReadsBackAsDeclaredUnderItsTypePath) {
    const std::vector<std::string> names{"MoveForward",  "MoveBackward",   "TurnLeft",
                                         "TurnRight",    "RunForward",     "RunBackward",
                                         "FastLeftTurn", "FastRightTurn",  "StrafeLeft",
                                         "StrafeRight",  "FastStrafeLeft", "FastStrafeRight"};
    // Checked first because the loop below casts each index of the list to an action: an action
    // added to the enum without a name here stops the test.
    ASSERT_EQ(framework::enum_count<PlayerAction>(), names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        // The cast relies on the values counting up from 0 in declaration order, so reordering the
        // enum fails here too.
        EXPECT_EQ(fmt::format("{}", static_cast<PlayerAction>(i)), names[i]);
        EXPECT_EQ(input_actions::action_from_name<PlayerAction>(names[i]),
                  static_cast<PlayerAction>(i));
    }
    // The expected path spells out the namespace, so moving the enum elsewhere changes it.
    EXPECT_EQ(input_actions::type_path<PlayerAction>(),
              "zarn::level::map_object::controls::PlayerAction");
}

// The player's map on an entity, updated frame by frame from injected key events.
struct Keyboard {
    framework::App app;
    framework::Entity player;

    Keyboard() {
        // The loop runner is off because the test drives the app itself, one update() per frame.
        app.add_plugins(framework::MinimalPlugins{.loop_runner = false}, framework::InputPlugin{},
                        input_actions::InputActionPlugin<PlayerAction>{});
        // The map says which keys hold an action and the state receives the result, so the entity
        // needs both.
        player = app.world().spawn(State{}, zarn::level::map_object::controls::player_input_map());
        // One update without any key event, ahead of the first tested frame.
        app.update();
    }
    // One frame with these events (true presses, false releases); the held actions after it.
    std::string frame(const std::vector<std::pair<KeyCode, bool>>& events) {
        // All events are sent before the single update, so a release and a press in one list fall
        // into the same frame. A key that is not listed stays as the earlier frames left it.
        for (auto [key, down] : events)
            app.world().send_event(
                framework::KeyboardInput{.key_code = key,
                                         .logical_key = {},
                                         .state = down ? framework::ButtonState::Pressed
                                                       : framework::ButtonState::Released});
        app.update();
        const State& state = *app.world().get<State>(player);
        // The names follow the enum's order, not the order of the presses, with one space between
        // them: FastLeftTurn comes before FastStrafeLeft whichever key went down first. With
        // nothing held the string is empty.
        std::string held;
        for (std::size_t i = 0; i < framework::enum_count<PlayerAction>(); ++i)
            if (state.pressed(static_cast<PlayerAction>(i)))
                held += (held.empty() ? "" : " ") + fmt::format("{}", static_cast<PlayerAction>(i));
        return held;
    }
};

// A chord hides the bindings whose keys it contains, but not those that merely share a modifier
// with it. Shift with ArrowLeft hides the plain ArrowLeft turn, yet with Comma added both
// FastLeftTurn and FastStrafeLeft are held, as neither chord contains the other.
TEST(PlayerActionTest, ChordsHoldTheLongestMatchingBindingOnly) {
    constexpr bool down = true;
    constexpr bool up = false;
    using K = KeyCode;
    struct Case {
        const char* name;
        // The outer list has one entry per frame, the inner one the key events of that frame.
        std::vector<std::vector<std::pair<KeyCode, bool>>> frames;
        std::vector<std::string> held;  // after each frame
    };
    // Releases matter as much as presses. With both Shift keys and ArrowDown down, letting go of
    // the left one keeps RunBackward, and only the second release falls back to MoveBackward. With
    // Comma, Alt and ArrowLeft, StrafeLeft outlives the release of Comma through its other
    // binding, and letting go of Alt then leaves TurnLeft.
    const std::vector<Case> cases{
        {"each arrow alone",
         {{{K::ArrowUp, down}},
          {{K::ArrowUp, up}, {K::ArrowDown, down}},
          {{K::ArrowDown, up}, {K::ArrowLeft, down}},
          {{K::ArrowLeft, up}, {K::ArrowRight, down}}},
         {"MoveForward", "MoveBackward", "TurnLeft", "TurnRight"}},
        {"left Shift with ArrowUp, then Shift let go",
         {{{K::ShiftLeft, down}, {K::ArrowUp, down}}, {{K::ShiftLeft, up}}},
         {"RunForward", "MoveForward"}},
        {"right Shift with ArrowUp, then Shift let go",
         {{{K::ShiftRight, down}, {K::ArrowUp, down}}, {{K::ShiftRight, up}}},
         {"RunForward", "MoveForward"}},
        {"Shift added while ArrowUp is held",
         {{{K::ArrowUp, down}}, {{K::ShiftRight, down}}},
         {"MoveForward", "RunForward"}},
        {"right Shift with the other arrows",
         {{{K::ShiftRight, down}, {K::ArrowDown, down}},
          {{K::ArrowDown, up}, {K::ArrowLeft, down}},
          {{K::ArrowLeft, up}, {K::ArrowRight, down}}},
         {"RunBackward", "FastLeftTurn", "FastRightTurn"}},
        {"left and right Shift together, one let go",
         {{{K::ShiftLeft, down}, {K::ShiftRight, down}, {K::ArrowDown, down}},
          {{K::ShiftLeft, up}},
          {{K::ShiftRight, up}}},
         {"RunBackward", "RunBackward", "MoveBackward"}},
        {"left Alt with ArrowLeft", {{{K::AltLeft, down}, {K::ArrowLeft, down}}}, {"StrafeLeft"}},
        {"right Alt with ArrowRight",
         {{{K::AltRight, down}, {K::ArrowRight, down}}},
         {"StrafeRight"}},
        {"Comma with Alt and ArrowLeft",
         {{{K::Comma, down}, {K::AltRight, down}, {K::ArrowLeft, down}},
          {{K::Comma, up}},
          {{K::AltRight, up}}},
         {"StrafeLeft", "StrafeLeft", "TurnLeft"}},
        {"Period, then Shift with it",
         {{{K::Period, down}}, {{K::ShiftLeft, down}}},
         {"StrafeRight", "FastStrafeRight"}},
        {"Shift with Comma", {{{K::ShiftRight, down}, {K::Comma, down}}}, {"FastStrafeLeft"}},
        {"Alt, Shift and ArrowLeft, left and right keys mixed",
         {{{K::AltLeft, down}, {K::ShiftRight, down}, {K::ArrowLeft, down}}},
         {"FastStrafeLeft"}},
        {"Alt, Shift and ArrowRight",
         {{{K::AltRight, down}, {K::ShiftLeft, down}, {K::ArrowRight, down}}, {{K::AltRight, up}}},
         {"FastStrafeRight", "FastRightTurn"}},
        {"Shift with ArrowLeft and Comma holds the fast turn and the fast strafe",
         {{{K::ShiftLeft, down}, {K::ArrowLeft, down}, {K::Comma, down}}},
         {"FastLeftTurn FastStrafeLeft"}},
        {"ArrowUp and ArrowDown together",
         {{{K::ArrowUp, down}, {K::ArrowDown, down}}},
         {"MoveForward MoveBackward"}},
        {"Shift and Alt alone hold nothing", {{{K::ShiftLeft, down}, {K::AltRight, down}}}, {""}},
    };
    for (const Case& c : cases) {
        // A new app for each case, since many cases end with keys still down.
        Keyboard keyboard;
        // Guards the indexing of `held` below, which has to have one entry per frame.
        ASSERT_EQ(c.frames.size(), c.held.size()) << c.name;
        for (std::size_t f = 0; f < c.frames.size(); ++f)
            EXPECT_EQ(keyboard.frame(c.frames[f]), c.held[f]) << c.name << ", frame " << f;
    }
}

}  // namespace
