/*
 * Checks how SDL key codes and scan codes become framework keys, and how SDL's event queue becomes
 * framework events. The translation tests call translate_key with tables of cases and need no
 * running SDL subsystem. The queue tests make an InputSystem first, because SDL_PushEvent needs
 * the events subsystem it holds, then push hand-made events and read what poll_events left in the
 * world. An InputSystem must be gone before the next one is made.
 */
#include "engine_core/video_system/video_imp/input_system.hpp"

#include <SDL.h>
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "engine_core/exit_events/exit_events.hpp"
#include "framework/world.hpp"

namespace engine_core::video_system::video_imp {
namespace {

using framework::ButtonState;
using framework::KeyCode;
using framework::LogicalKey;
using Kind = framework::LogicalKey::Kind;

// No key code is passed, so the result can rest on the scan code alone. Cases sit at the ends of
// runs of keys and just outside them: 3 is one below SDL_SCANCODE_A, 100 one above
// SDL_SCANCODE_KP_PERIOD, 223 one below SDL_SCANCODE_LCTRL.
TEST(TranslateKey, KeyCodeComesFromTheScanCode) {
    struct Case {
        std::optional<SDL_Scancode> scan_code;
        KeyCode key;
    };
    const auto raw = [](int n) { return std::optional(static_cast<SDL_Scancode>(n)); };
    // SDL numbers the digits 1 to 9 and then 0, both on the main row (30 to 39) and on the keypad
    // (89 to 98), so 0 comes after 9 and not before 1. The arrows run right, left, down, up.
    const Case cases[] = {
        {std::nullopt, KeyCode::Unidentified},
        {raw(0), KeyCode::Unidentified},
        {raw(3), KeyCode::Unidentified},
        {SDL_SCANCODE_A, KeyCode::KeyA},
        {SDL_SCANCODE_Z, KeyCode::KeyZ},
        {SDL_SCANCODE_1, KeyCode::Digit1},
        {SDL_SCANCODE_9, KeyCode::Digit9},
        {SDL_SCANCODE_0, KeyCode::Digit0},
        {SDL_SCANCODE_RETURN, KeyCode::Enter},
        {SDL_SCANCODE_ESCAPE, KeyCode::Escape},
        {SDL_SCANCODE_TAB, KeyCode::Tab},
        {SDL_SCANCODE_SPACE, KeyCode::Space},
        {SDL_SCANCODE_MINUS, KeyCode::Minus},
        {SDL_SCANCODE_EQUALS, KeyCode::Equal},
        {SDL_SCANCODE_BACKSLASH, KeyCode::Backslash},
        {SDL_SCANCODE_NONUSHASH, KeyCode::Unidentified},  // 50
        {SDL_SCANCODE_SEMICOLON, KeyCode::Semicolon},
        {SDL_SCANCODE_COMMA, KeyCode::Comma},
        {SDL_SCANCODE_PERIOD, KeyCode::Period},
        {SDL_SCANCODE_CAPSLOCK, KeyCode::CapsLock},
        {SDL_SCANCODE_F1, KeyCode::F1},
        {SDL_SCANCODE_F12, KeyCode::F12},
        {SDL_SCANCODE_PRINTSCREEN, KeyCode::PrintScreen},
        {SDL_SCANCODE_PAGEDOWN, KeyCode::PageDown},
        {SDL_SCANCODE_RIGHT, KeyCode::ArrowRight},
        {SDL_SCANCODE_LEFT, KeyCode::ArrowLeft},
        {SDL_SCANCODE_DOWN, KeyCode::ArrowDown},
        {SDL_SCANCODE_UP, KeyCode::ArrowUp},
        {SDL_SCANCODE_NUMLOCKCLEAR, KeyCode::NumLock},
        {SDL_SCANCODE_KP_ENTER, KeyCode::NumpadEnter},
        {SDL_SCANCODE_KP_1, KeyCode::Numpad1},
        {SDL_SCANCODE_KP_7, KeyCode::Numpad7},
        {SDL_SCANCODE_KP_9, KeyCode::Numpad9},
        {SDL_SCANCODE_KP_0, KeyCode::Numpad0},
        {SDL_SCANCODE_KP_PERIOD, KeyCode::NumpadDecimal},
        {raw(100), KeyCode::Unidentified},
        {raw(102), KeyCode::Unidentified},
        {SDL_SCANCODE_KP_EQUALS, KeyCode::NumpadEqual},  // 103
        {raw(104), KeyCode::Unidentified},
        {raw(223), KeyCode::Unidentified},
        {SDL_SCANCODE_LCTRL, KeyCode::ControlLeft},
        {SDL_SCANCODE_LSHIFT, KeyCode::ShiftLeft},
        {SDL_SCANCODE_LALT, KeyCode::AltLeft},
        {SDL_SCANCODE_LGUI, KeyCode::Unidentified},  // 227, a Windows key
        {SDL_SCANCODE_RCTRL, KeyCode::ControlRight},
        {SDL_SCANCODE_RSHIFT, KeyCode::ShiftRight},
        {SDL_SCANCODE_RALT, KeyCode::AltRight},
        {SDL_SCANCODE_RGUI, KeyCode::Unidentified},  // 231, the other one
        {SDL_SCANCODE_AUDIONEXT, KeyCode::Unidentified},
        {raw(SDL_NUM_SCANCODES), KeyCode::Unidentified},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(translate_key(std::nullopt, c.scan_code, ButtonState::Pressed).key_code, c.key)
            << "scan code " << (c.scan_code ? int{*c.scan_code} : -1);
    }
}

// The mirror of the test above: no scan code is passed, so only the key code can decide the
// logical key.
TEST(TranslateKey, LogicalKeyComesFromTheKeyCode) {
    struct Case {
        std::optional<SDL_Keycode> key_code;
        LogicalKey logical;
    };
    // A printable key's SDL code is its character, as 97 is 'a'. A key without one has bit 30 set
    // over its scan code: SDLK_KP_1 is 89 with that bit, not '1' (49), and gives the default
    // LogicalKey. Left and right modifiers have separate codes but share one Kind. Entries such as
    // 12 and 14 beside 13 fix the edges of what is accepted.
    const Case cases[] = {
        {std::nullopt, {}},
        {8, {Kind::Backspace}},
        {9, {Kind::Tab}},
        {13, {Kind::Enter}},
        {27, {Kind::Escape}},
        {32, {Kind::Space}},
        {127, {Kind::Delete}},
        {33, {Kind::Character, U'!'}},
        {61, {Kind::Character, U'='}},
        {64, {Kind::Character, U'@'}},
        {91, {Kind::Character, U'['}},
        {93, {Kind::Character, U']'}},
        {95, {Kind::Character, U'_'}},
        {97, {Kind::Character, U'a'}},
        {122, {Kind::Character, U'z'}},
        {94, {Kind::Dead, U'^'}},
        {96, {Kind::Dead, U'`'}},
        {SDLK_LCTRL, {Kind::Control}},
        {SDLK_RCTRL, {Kind::Control}},
        {SDLK_LSHIFT, {Kind::Shift}},
        {SDLK_RSHIFT, {Kind::Shift}},
        {SDLK_LALT, {Kind::Alt}},
        {SDLK_RALT, {Kind::Alt}},
        {0, {}},
        {10, {}},
        {12, {}},
        {14, {}},
        {26, {}},
        {28, {}},
        {31, {}},
        {65, {}},  // upper-case letters never arrive as key codes
        {90, {}},
        {123, {}},
        {126, {}},
        {SDLK_LGUI, {}},
        {SDLK_F1, {}},
        {SDLK_KP_1, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(translate_key(c.key_code, std::nullopt, ButtonState::Pressed).logical_key,
                  c.logical)
            << "key code " << (c.key_code ? *c.key_code : -1);
    }
}

TEST(TranslateKey, CarriesTheStateAndThePlaceholderWindow) {
    const auto released = translate_key(SDLK_TAB, SDL_SCANCODE_TAB, ButtonState::Released);
    EXPECT_EQ(released.key_code, KeyCode::Tab);
    EXPECT_EQ(released.logical_key, (LogicalKey{Kind::Tab}));
    EXPECT_EQ(released.state, ButtonState::Released);
    // translate_key is given no window, so the record carries the placeholder entity.
    EXPECT_EQ(released.window, framework::Entity::placeholder());
}

// Builds a key event as SDL would queue it; fields not set here, such as the window ID and the
// modifiers, stay zero.
SDL_Event key_event(std::uint32_t type, SDL_Scancode scan_code, SDL_Keycode key_code,
                    bool repeat = false) {
    SDL_Event e{};
    e.type = type;
    // SDL states press or release twice, in the type and in this field, so the two are kept in
    // step.
    e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.key.repeat = repeat ? 1 : 0;
    e.key.keysym.scancode = scan_code;
    e.key.keysym.sym = key_code;
    return e;
}

// Each test makes at most one event pump at a time.
TEST(PollEvents, PassesQuitsAndKeysOnAndDropsTheRest) {
    auto input = InputSystem::create();
    ASSERT_TRUE(input) << input.error();
    framework::World world;
    world.add_event<exit_events::EngineExit>();
    world.add_event<framework::KeyboardInput>();

    std::vector<SDL_Event> events;
    events.push_back(key_event(SDL_KEYDOWN, SDL_SCANCODE_KP_1, SDLK_KP_1));
    events.push_back(
        key_event(SDL_KEYDOWN, SDL_SCANCODE_KP_1, SDLK_KP_1, true));  // held: key repeat
    events.push_back(key_event(SDL_KEYDOWN, SDL_SCANCODE_KP_1, SDLK_KP_1, true));
    // The next four events must leave no trace. They lie between the presses and the release, so
    // the order of the keys around them is checked too.
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.xrel = 5;
    events.push_back(motion);
    SDL_Event button{};
    button.type = SDL_MOUSEBUTTONDOWN;
    events.push_back(button);
    SDL_Event resized{};
    resized.type = SDL_WINDOWEVENT;
    resized.window.event = SDL_WINDOWEVENT_RESIZED;
    events.push_back(resized);
    SDL_Event text{};
    text.type = SDL_TEXTINPUT;
    events.push_back(text);
    events.push_back(key_event(SDL_KEYUP, SDL_SCANCODE_KP_1, SDLK_KP_1));
    // A key that maps to no KeyCode still has to arrive, as Unidentified, rather than be dropped.
    events.push_back(key_event(SDL_KEYDOWN, SDL_SCANCODE_LGUI, SDLK_LGUI));
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    events.push_back(quit);
    // SDL_PushEvent returns 1 when the event is queued, 0 when a filter dropped it and a negative
    // number on error.
    for (SDL_Event& e : events) ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();

    poll_events(*input, world);

    EXPECT_EQ(world.events<exit_events::EngineExit>().size(), 1u);
    std::vector<std::pair<KeyCode, ButtonState>> keys;
    for (const auto& e : world.events<framework::KeyboardInput>().newer)
        keys.emplace_back(e.key_code, e.state);
    // The first press and its two repeats arrive as three presses, none of them merged or left
    // out.
    const std::vector<std::pair<KeyCode, ButtonState>> expected = {
        {KeyCode::Numpad1, ButtonState::Pressed},      {KeyCode::Numpad1, ButtonState::Pressed},
        {KeyCode::Numpad1, ButtonState::Pressed},      {KeyCode::Numpad1, ButtonState::Released},
        {KeyCode::Unidentified, ButtonState::Pressed},
    };
    EXPECT_EQ(keys, expected);
    // SDL_PollEvent with a null pointer tells whether an event is pending and leaves it in the
    // queue.
    SDL_PumpEvents();
    EXPECT_EQ(SDL_PollEvent(nullptr), 0) << "the queue is drained";
}

TEST(InputSystem, OnlyOneEventPumpAtATime) {
    {
        auto first = InputSystem::create();
        ASSERT_TRUE(first) << first.error();
        // `first` is still alive here, so this creation has to fail with a message instead of
        // sharing the queue.
        auto second = InputSystem::create();
        ASSERT_FALSE(second);
        EXPECT_EQ(second.error(), "an event pump exists already");
    }
    // Leaving the block destroyed `first`, which has to free the place for a new pump.
    auto again = InputSystem::create();
    EXPECT_TRUE(again) << "a pump can be made once the last one is gone";
}

TEST(SendKeyboardInput, WithoutAStoreTheRecordIsDropped) {
    framework::World world;
    testing::internal::CaptureStderr();
    send_keyboard_input(world, translate_key(SDLK_a, SDL_SCANCODE_A, ButtonState::Pressed));
    EXPECT_NE(testing::internal::GetCapturedStderr(), "");
    // Sending must not create the missing store as a side effect.
    EXPECT_EQ(world.try_events<framework::KeyboardInput>(), nullptr);
}

}  // namespace
}  // namespace engine_core::video_system::video_imp
