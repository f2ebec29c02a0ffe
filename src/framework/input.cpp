/*
 * Folds queued keyboard events into key state, in the order they were sent, and registers the
 * event, the state and the system.
 */
#include "framework/input.hpp"

#include "framework/app.hpp"

namespace framework {

void keyboard_input_system(EventReader<KeyboardInput> events, ResMut<ButtonInput<KeyCode>> keys) {
    // Held keys survive this; without it, one press would count as new on later frames too.
    keys->clear();
    for (const KeyboardInput& e : events.read()) {
        if (e.state == ButtonState::Pressed) {
            keys->press(e.key_code);
        } else {
            keys->release(e.key_code);
        }
    }
}

void InputPlugin::build(App& app) const {
    app.add_event<KeyboardInput>().init_resource<ButtonInput<KeyCode>>();
    app.add_systems(Stage::PreUpdate,
                    system<&keyboard_input_system>().in_set(InputSystems::Keyboard));
}

}  // namespace framework
