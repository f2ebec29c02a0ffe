/*
 * Answers whether a key, a modifier or a whole chord is held in a given key state, and keeps a
 * chord as a set of distinct inputs. InputMap uses both: insert ranks bindings with
 * strictly_contains, and held_actions tests them with held. The comparisons rely on the list
 * constructor dropping repeats, so a size check and a one-way search are enough.
 */
#include "input_actions/input_map.hpp"

#include <algorithm>

namespace input_actions {

using framework::KeyCode;

namespace {
bool key_held(KeyCode key, const framework::ButtonInput<KeyCode>& keys, KeyMoment moment) {
    return keys.pressed(key) || (moment == KeyMoment::ThisFrame && keys.just_pressed(key));
}
}  // namespace

bool input_held(Input input, const framework::ButtonInput<KeyCode>& keys, KeyMoment moment) {
    if (input.kind == Input::Kind::Key)
        return key_held(static_cast<KeyCode>(input.code), keys, moment);
    switch (static_cast<Modifier>(input.code)) {
        case Modifier::Shift:
            return key_held(KeyCode::ShiftLeft, keys, moment) ||
                   key_held(KeyCode::ShiftRight, keys, moment);
        case Modifier::Alt:
            return key_held(KeyCode::AltLeft, keys, moment) ||
                   key_held(KeyCode::AltRight, keys, moment);
    }
    return false;
}

Chord::Chord(std::initializer_list<Input> inputs) {
    for (const Input input : inputs) {
        // Repeats are skipped before the limit is checked, so five inputs with one repeated still
        // make a chord of four.
        if (contains(input)) continue;
        if (count_ == MAX_INPUTS) framework::fatal("a chord has more than four inputs");
        inputs_[count_++] = input;
    }
    if (count_ == 0) framework::fatal("a chord has no input");
}

bool Chord::contains(Input input) const {
    const auto held = inputs();
    return std::find(held.begin(), held.end(), input) != held.end();
}

bool Chord::strictly_contains(const Chord& other) const {
    // Equal chords stop here too, so two actions bound to the same chord do not overrule each
    // other.
    if (other.count_ >= count_) return false;
    for (const Input input : other.inputs())
        if (!contains(input)) return false;
    return true;
}

bool Chord::held(const framework::ButtonInput<KeyCode>& keys, KeyMoment moment) const {
    // Each input is tested alone, so with ThisFrame two keys tapped one after the other within a
    // frame satisfy their chord.
    for (const Input input : inputs())
        if (!input_held(input, keys, moment)) return false;
    return true;
}

bool operator==(const Chord& a, const Chord& b) {
    if (a.count_ != b.count_) return false;
    for (const Input input : a.inputs())
        if (!b.contains(input)) return false;
    return true;
}

}  // namespace input_actions
