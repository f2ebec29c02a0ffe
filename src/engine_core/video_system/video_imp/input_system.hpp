#pragma once
// Keyboard and window events: SDL's event queue read by the engine itself. A quit request becomes
// EngineExit, every key press and release the framework's keyboard-input event; the rest is
// dropped.

#include <SDL.h>

#include <optional>

#include "engine_core/video_system/video_imp/sdl_handles.hpp"
#include "framework/input.hpp"
#include "framework/result.hpp"

namespace framework {
class World;
}

namespace engine_core::video_system::video_imp {

// SDL's event queue with its events subsystem; only one may exist in the process.
class EventPump {
  public:
    static framework::Result<EventPump> create();
    EventPump(EventPump&& other) noexcept
        : events_(std::move(other.events_)), owner_(std::exchange(other.owner_, false)) {}
    EventPump& operator=(EventPump&&) = delete;
    ~EventPump();

  private:
    explicit EventPump(Subsystem events) : events_(std::move(events)), owner_(true) {}
    Subsystem events_;
    bool owner_;
};

// Released before the application: the event pump first, then its hold on SDL.
struct InputSystem {
    SdlContext sdl;
    EventPump event_pump;

    static framework::Result<InputSystem> create();
};

// Drains every pending SDL event in the order SDL delivers them.
void poll_events(InputSystem& input, framework::World& world);

// The keyboard-input record of a key event; a missing key code or scan code gives Unidentified.
framework::KeyboardInput translate_key(std::optional<SDL_Keycode> key_code,
                                       std::optional<SDL_Scancode> scan_code,
                                       framework::ButtonState state);

// Sends the record as a framework keyboard-input event; without a store for it the record is
// dropped with an error on standard error.
void send_keyboard_input(framework::World& world, framework::KeyboardInput input);

}  // namespace engine_core::video_system::video_imp
