/*
 * Drains SDL's event queue into framework events: a quit request becomes an EngineExit, and key
 * presses and releases become KeyboardInput. InputSystem::create has to succeed first, since it
 * opens the SDL context and then the event pump that polling relies on. Each key event is
 * translated twice, by scan code into a physical key and by key code into a logical one, and then
 * handed to the world. A flag shared by the pump's create and destructor keeps a second pump from
 * being made while one exists.
 */
#include "engine_core/video_system/video_imp/input_system.hpp"

#include <array>
#include <cstdio>

#include "engine_core/exit_events/exit_events.hpp"
#include "framework/world.hpp"

namespace engine_core::video_system::video_imp {

namespace {

using framework::KeyCode;
using framework::LogicalKey;

// Raised by EventPump::create and lowered by the destructor of the owning pump, after which
// another can be made.
bool pump_exists = false;

// Physical key by SDL scan code; codes past the end are Unidentified.
constexpr std::array<KeyCode, 231> KEY_CODE_BY_SCAN_CODE = [] {
    std::array<KeyCode, 231> table{};  // all Unidentified
    // Maps consecutive scan codes to consecutive enumerators: the run from 30 puts Digit1 + 9,
    // which is Digit0, at 39. Codes in no run, such as 50 or 227, stay Unidentified. The table is
    // built at compile time, so a run past its end does not compile.
    auto run = [&table](int first_scan_code, KeyCode first_key, int count) {
        for (int i = 0; i < count; ++i) {
            table[first_scan_code + i] = static_cast<KeyCode>(static_cast<int>(first_key) + i);
        }
    };
    run(4, KeyCode::KeyA, 26);
    run(30, KeyCode::Digit1, 10);  // Digit1 .. Digit9, Digit0
    run(40, KeyCode::Enter,
        10);  // Enter, Escape, Backspace, Tab, Space, Minus, Equal, brackets, Backslash
    run(51, KeyCode::Semicolon, 7);  // Semicolon .. CapsLock
    run(58, KeyCode::F1, 12);
    run(70, KeyCode::PrintScreen, 9);  // PrintScreen .. PageDown
    run(79, KeyCode::ArrowRight, 4);   // right, left, down, up
    run(83, KeyCode::NumLock, 6);      // NumLock .. NumpadEnter
    run(89, KeyCode::Numpad1, 11);     // Numpad1 .. Numpad9, Numpad0, NumpadDecimal
    run(103, KeyCode::NumpadEqual, 1);
    run(224, KeyCode::ControlLeft, 3);  // control, shift, alt
    run(228, KeyCode::ControlRight, 3);
    return table;
}();

// The runs above lean on the order of the framework's key codes; pin the ends of each.
static_assert(KEY_CODE_BY_SCAN_CODE[29] == KeyCode::KeyZ);
static_assert(KEY_CODE_BY_SCAN_CODE[39] == KeyCode::Digit0);
static_assert(KEY_CODE_BY_SCAN_CODE[49] == KeyCode::Backslash);
static_assert(KEY_CODE_BY_SCAN_CODE[57] == KeyCode::CapsLock);
static_assert(KEY_CODE_BY_SCAN_CODE[69] == KeyCode::F12);
static_assert(KEY_CODE_BY_SCAN_CODE[78] == KeyCode::PageDown);
static_assert(KEY_CODE_BY_SCAN_CODE[82] == KeyCode::ArrowUp);
static_assert(KEY_CODE_BY_SCAN_CODE[88] == KeyCode::NumpadEnter);
static_assert(KEY_CODE_BY_SCAN_CODE[99] == KeyCode::NumpadDecimal);
static_assert(KEY_CODE_BY_SCAN_CODE[226] == KeyCode::AltLeft);
static_assert(KEY_CODE_BY_SCAN_CODE[230] == KeyCode::AltRight);

KeyCode key_code_of(std::optional<SDL_Scancode> scan_code) {
    // The bounds are tested before indexing: 230 still gives AltRight, while 231 and negative
    // codes give Unidentified.
    if (!scan_code || *scan_code < 0 ||
        static_cast<std::size_t>(*scan_code) >= KEY_CODE_BY_SCAN_CODE.size()) {
        return KeyCode::Unidentified;
    }
    return KEY_CODE_BY_SCAN_CODE[static_cast<std::size_t>(*scan_code)];
}

LogicalKey logical_key_of(std::optional<SDL_Keycode> key_code) {
    using Kind = LogicalKey::Kind;
    if (!key_code) return {};
    const SDL_Keycode k = *key_code;
    switch (k) {
        case 8:
            return {Kind::Backspace};
        case 9:
            return {Kind::Tab};
        case 13:
            return {Kind::Enter};
        case 27:
            return {Kind::Escape};
        case 32:
            return {Kind::Space};
        case 127:
            return {Kind::Delete};
        // The characters 94 and 96 are reported as dead keys that carry their character, and the
        // ranges below leave them out.
        case 94:
        case 96:
            return {Kind::Dead, static_cast<char32_t>(k)};
        case SDLK_LCTRL:
        case SDLK_RCTRL:
            return {Kind::Control};
        case SDLK_LSHIFT:
        case SDLK_RSHIFT:
            return {Kind::Shift};
        case SDLK_LALT:
        case SDLK_RALT:
            return {Kind::Alt};
        default:
            break;
    }
    // SDL reports a letter key by its lower-case code whatever Shift does, so 97 becomes a
    // Character while 65 to 90 fall through to the default key.
    if ((k >= 33 && k <= 64) || (k >= 91 && k <= 93) || k == 95 || (k >= 97 && k <= 122)) {
        return {Kind::Character, static_cast<char32_t>(k)};
    }
    return {};
}

}  // namespace

framework::Result<EventPump> EventPump::create() {
    if (pump_exists) return framework::fail("an event pump exists already");
    FRAMEWORK_TRY_ASSIGN(auto events, Subsystem::create(SDL_INIT_EVENTS));
    // Raised only once the event subsystem has been created, so an attempt that fails there does
    // not block a later one.
    pump_exists = true;
    return EventPump(std::move(events));
}

EventPump::~EventPump() {
    // The pump leaves create by value inside a Result, so an object without ownership must be able
    // to go away without lowering the flag.
    if (owner_) pump_exists = false;
}

framework::Result<InputSystem> InputSystem::create() {
    FRAMEWORK_TRY_ASSIGN(auto sdl, SdlContext::create());
    FRAMEWORK_TRY_ASSIGN(auto pump, EventPump::create());
    return InputSystem{std::move(sdl), std::move(pump)};
}

framework::KeyboardInput translate_key(std::optional<SDL_Keycode> key_code,
                                       std::optional<SDL_Scancode> scan_code,
                                       framework::ButtonState state) {
    // The two lookups are independent, so one may be unknown while the other is not. On a French
    // layout, scan code 4 with key code 113 gives KeyA and the character q.
    return framework::KeyboardInput{key_code_of(scan_code), logical_key_of(key_code), state,
                                    framework::Entity::placeholder()};
}

void send_keyboard_input(framework::World& world, framework::KeyboardInput input) {
    auto* events = world.try_events<framework::KeyboardInput>();
    // An unregistered event type costs the input and prints a message, but does not stop the
    // program.
    if (!events) {
        std::fputs("error: keyboard input dropped: the keyboard-input event is not registered\n",
                   stderr);
        return;
    }
    events->send(input);
}

// The unnamed InputSystem is not read; asking for it makes the caller hold a started SDL.
void poll_events(InputSystem&, framework::World& world) {
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) {
        switch (event.type) {
            case SDL_QUIT:
                // Quitting is only announced here, and events queued behind it are still delivered
                // in the same call.
                world.send_event(exit_events::EngineExit{});
                break;
            case SDL_KEYDOWN:
            case SDL_KEYUP: {
                const SDL_Keysym& key = event.key.keysym;
                // The repeat mark is not looked at, so a held key can send Pressed several times
                // before its Released.
                const auto state = event.type == SDL_KEYDOWN ? framework::ButtonState::Pressed
                                                             : framework::ButtonState::Released;
                // SDL's unknown codes become empty optionals, which the lookups turn into their
                // default keys.
                const auto key_code =
                    key.sym == SDLK_UNKNOWN ? std::nullopt : std::optional(key.sym);
                const auto scan_code = key.scancode == SDL_SCANCODE_UNKNOWN
                                           ? std::nullopt
                                           : std::optional(key.scancode);
                send_keyboard_input(world, translate_key(key_code, scan_code, state));
                break;
            }
            default:
                break;  // window, mouse, text input, dropped files, controllers, ...
        }
    }
}

}  // namespace engine_core::video_system::video_imp
