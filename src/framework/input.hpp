#pragma once
// Keyboard input: key codes named after the UI Events key codes, the keyboard-input event, and
// the key state (held, newly pressed, newly released) kept from those events in pre-update.

#include <bitset>
#include <cstdint>

#include "framework/entity.hpp"
#include "framework/function_system.hpp"
#include "framework/label.hpp"

namespace framework {

class App;

FRAMEWORK_ENUM(KeyCode, std::uint8_t, Unidentified, KeyA, KeyB, KeyC, KeyD, KeyE, KeyF, KeyG, KeyH,
               KeyI, KeyJ, KeyK, KeyL, KeyM, KeyN, KeyO, KeyP, KeyQ, KeyR, KeyS, KeyT, KeyU, KeyV,
               KeyW, KeyX, KeyY, KeyZ, Digit1, Digit2, Digit3, Digit4, Digit5, Digit6, Digit7,
               Digit8, Digit9, Digit0, Enter, Escape, Backspace, Tab, Space, Minus, Equal,
               BracketLeft, BracketRight, Backslash, Semicolon, Quote, Backquote, Comma, Period,
               Slash, CapsLock, F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12, PrintScreen,
               ScrollLock, Pause, Insert, Home, PageUp, Delete, End, PageDown, ArrowRight,
               ArrowLeft, ArrowDown, ArrowUp, NumLock, NumpadDivide, NumpadMultiply, NumpadSubtract,
               NumpadAdd, NumpadEnter, Numpad1, Numpad2, Numpad3, Numpad4, Numpad5, Numpad6,
               Numpad7, Numpad8, Numpad9, Numpad0, NumpadDecimal, NumpadEqual, ControlLeft,
               ShiftLeft, AltLeft, ControlRight, ShiftRight, AltRight)

// What a key means, as opposed to where it is.
struct LogicalKey {
    enum class Kind : std::uint8_t {
        Unidentified,
        Character,  // `character` holds it
        Dead,       // a dead key; `character` holds the character it carries
        Backspace,
        Tab,
        Enter,
        Escape,
        Space,
        Delete,
        Control,
        Shift,
        Alt,
    };
    Kind kind = Kind::Unidentified;
    char32_t character = 0;
    friend bool operator==(const LogicalKey&, const LogicalKey&) = default;
};

enum class ButtonState : std::uint8_t { Pressed, Released };

struct KeyboardInput {
    KeyCode key_code = KeyCode::Unidentified;
    LogicalKey logical_key;
    ButtonState state = ButtonState::Pressed;
    Entity window = Entity::placeholder();
};

// Held, newly pressed and newly released buttons of a one-byte enumeration.
template <class T>
class ButtonInput {
  public:
    void press(T b) {
        if (!pressed_[index(b)]) just_pressed_[index(b)] = true;
        pressed_[index(b)] = true;
    }
    void release(T b) {
        if (pressed_[index(b)]) just_released_[index(b)] = true;
        pressed_[index(b)] = false;
    }
    void release_all() {
        just_released_ |= pressed_;
        pressed_.reset();
    }
    bool pressed(T b) const { return pressed_[index(b)]; }
    bool just_pressed(T b) const { return just_pressed_[index(b)]; }
    bool just_released(T b) const { return just_released_[index(b)]; }
    bool any_pressed() const { return pressed_.any(); }
    // Forgets what was newly pressed or released; done once per frame before new input.
    void clear() {
        just_pressed_.reset();
        just_released_.reset();
    }

  private:
    static std::size_t index(T b) { return static_cast<std::uint8_t>(b); }
    std::bitset<256> pressed_;
    std::bitset<256> just_pressed_;
    std::bitset<256> just_released_;
};

FRAMEWORK_ENUM(InputSystems, std::uint8_t, Keyboard)

// Pre-update: forgets last frame's presses and releases, then applies the new keyboard events.
void keyboard_input_system(EventReader<KeyboardInput> events, ResMut<ButtonInput<KeyCode>> keys);

// The keyboard-input event, the key state and the system that keeps it.
struct InputPlugin {
    void build(App& app) const;
};

}  // namespace framework
