#pragma once
// The state of every action of one type: held (pressed), newly pressed, newly released.
//
// The state has two views. The frame view is renewed before every frame from the keys: an action
// is just pressed in the frame in which it became held and just released in the frame in which
// it stopped. The fixed-step view is what systems of the fixed step see: it is entered at the
// start of every fixed step and left at its end. Its held actions are those of the frame; its
// presses and releases are all those the frame views saw since the previous fixed step. So a
// press that begins and ends between two fixed steps is still just pressed in the next fixed
// step, and an action held across several fixed steps is just pressed in the first of them only.

#include "input_actions/input_map.hpp"

namespace input_actions {

template <Actionlike A>
class ActionState {
  public:
    // Held now (in the fixed step: held when the step began).
    bool pressed(A action) const { return view().pressed[bit(action)]; }
    bool released(A action) const { return !pressed(action); }
    bool just_pressed(A action) const { return view().just_pressed[bit(action)]; }
    bool just_released(A action) const { return view().just_released[bit(action)]; }
    const ActionSet& pressed_actions() const { return view().pressed; }
    bool in_fixed_step() const { return in_fixed_step_; }

    // --- kept up to date by InputActionPlugin

    // A new frame: `held` are the actions held now, `down` those held at any moment of the frame.
    void update(const ActionSet& held, const ActionSet& down) {
        const ActionSet before = frame_.pressed;
        frame_.just_pressed = down & ~before;
        frame_.just_released = (before | down) & ~held;
        frame_.pressed = held;
        pending_pressed_ |= frame_.just_pressed;
        pending_released_ |= frame_.just_released;
    }
    void enter_fixed_step() {
        fixed_.pressed = frame_.pressed;
        fixed_.just_pressed = pending_pressed_;
        fixed_.just_released = pending_released_;
        pending_pressed_.reset();
        pending_released_.reset();
        in_fixed_step_ = true;
    }
    void leave_fixed_step() { in_fixed_step_ = false; }

  private:
    struct View {
        ActionSet pressed;
        ActionSet just_pressed;
        ActionSet just_released;
    };
    const View& view() const { return in_fixed_step_ ? fixed_ : frame_; }

    View frame_;
    View fixed_;
    // Presses and releases of the frames since the last fixed step began.
    ActionSet pending_pressed_;
    ActionSet pending_released_;
    bool in_fixed_step_ = false;
};

}  // namespace input_actions
