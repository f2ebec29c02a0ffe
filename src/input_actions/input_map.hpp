#pragma once
// Action types and input maps: which keys, modifiers and chords hold which action.
//
// An action type is an enumeration declared once with FRAMEWORK_ENUM and a one-byte underlying
// type; its values print exactly as declared, it is hashable (std::hash), comparable and copyable,
// and `type_path<A>()` and `action_from_name<A>()` give its qualified name and read a value back
// from its printed name.
//
// An input is a key (a framework key code) or a modifier: Shift or Alt, held while either the left
// or the right key of that kind is held. A chord is one to four inputs and is held while every one
// of them is held. An action may have several bindings and is held while any of them is, subject
// to the longest-chord rule: a satisfied binding is overruled when a satisfied binding of another
// action contains all of its inputs and more, so Shift + ArrowUp holds the Shift + ArrowUp action
// and not the ArrowUp one, while Shift + ArrowLeft and Alt + ArrowLeft do not overrule each other.

#include <fmt/format.h>

#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string_view>
#include <type_traits>
#include <vector>

#include "framework/fatal.hpp"
#include "framework/input.hpp"
#include "framework/label.hpp"
#include "framework/type_id.hpp"

namespace input_actions {

template <class A>
concept Actionlike =
    framework::LabelEnum<A> && std::is_same_v<std::underlying_type_t<A>, std::uint8_t>;

// One bit per value of an action type.
using ActionSet = std::bitset<256>;

template <Actionlike A>
constexpr std::size_t bit(A action) {
    return static_cast<std::uint8_t>(action);
}

// The action type's qualified name ("game::controls::Action").
template <Actionlike A>
constexpr std::string_view type_path() {
    return framework::type_name<A>();
}

// The value printed as `name`, or nothing.
template <Actionlike A>
std::optional<A> action_from_name(std::string_view name) {
    const std::size_t count = framework::enum_count<A>();
    for (std::size_t i = 0; i < count; ++i) {
        const A action = static_cast<A>(i);
        if (framework::name_of(action) == name) return action;
    }
    return std::nullopt;
}

FRAMEWORK_ENUM(Modifier, std::uint8_t, Shift, Alt)

struct Input {
    enum class Kind : std::uint8_t { Key, Modifier };
    Kind kind = Kind::Key;
    std::uint8_t code = 0;  // a KeyCode or a Modifier, as `kind` says

    constexpr Input() = default;
    constexpr Input(framework::KeyCode key)
        : kind(Kind::Key), code(static_cast<std::uint8_t>(key)) {}
    constexpr Input(Modifier modifier)
        : kind(Kind::Modifier), code(static_cast<std::uint8_t>(modifier)) {}

    friend constexpr bool operator==(Input, Input) = default;
};

// The key state that bindings are tested against: the keys held now, or the keys held at any
// moment of this frame (held now, or pressed and already released again).
enum class KeyMoment : std::uint8_t { Now, ThisFrame };

bool input_held(Input input, const framework::ButtonInput<framework::KeyCode>& keys,
                KeyMoment moment);

// One to four distinct inputs, held together.
class Chord {
  public:
    static constexpr std::size_t MAX_INPUTS = 4;

    constexpr Chord(framework::KeyCode key) : Chord(Input(key)) {}
    constexpr Chord(Modifier modifier) : Chord(Input(modifier)) {}
    constexpr Chord(Input input) : count_(1) { inputs_[0] = input; }
    // A repeated input counts once. No input, or more than four, is a programming error.
    Chord(std::initializer_list<Input> inputs);

    std::span<const Input> inputs() const { return {inputs_.data(), count_}; }
    std::size_t size() const { return count_; }
    bool contains(Input input) const;
    // Every input of `other` is one of this chord's, and this chord has more.
    bool strictly_contains(const Chord& other) const;
    bool held(const framework::ButtonInput<framework::KeyCode>& keys, KeyMoment moment) const;

    friend bool operator==(const Chord& a, const Chord& b);

  private:
    std::array<Input, MAX_INPUTS> inputs_{};
    std::size_t count_ = 0;
};

template <Actionlike A>
struct Binding {
    A action;
    Chord chord;
};

// The bindings of one action type, in the order they were inserted; at most 64.
template <Actionlike A>
class InputMap {
  public:
    static constexpr std::size_t MAX_BINDINGS = 64;

    InputMap() = default;
    InputMap(std::initializer_list<Binding<A>> bindings) {
        for (const Binding<A>& b : bindings) insert(b.action, b.chord);
    }

    InputMap& insert(A action, Chord chord) {
        if (bindings_.size() == MAX_BINDINGS)
            framework::fatal("an input map has more than 64 bindings");
        const std::size_t added = bindings_.size();
        bindings_.push_back(Binding<A>{action, chord});
        overrulers_.push_back(0);
        for (std::size_t i = 0; i < added; ++i) {
            if (bindings_[i].action == action) continue;
            if (bindings_[i].chord.strictly_contains(chord))
                overrulers_[added] |= std::uint64_t{1} << i;
            if (chord.strictly_contains(bindings_[i].chord))
                overrulers_[i] |= std::uint64_t{1} << added;
        }
        return *this;
    }

    std::span<const Binding<A>> bindings() const { return bindings_; }

    // The actions that the key state holds, after the longest-chord rule: a satisfied binding
    // counts unless a satisfied binding of another action strictly contains it. Allocates nothing.
    ActionSet held_actions(const framework::ButtonInput<framework::KeyCode>& keys,
                           KeyMoment moment) const {
        std::uint64_t satisfied = 0;
        for (std::size_t i = 0; i < bindings_.size(); ++i)
            if (bindings_[i].chord.held(keys, moment)) satisfied |= std::uint64_t{1} << i;
        ActionSet held;
        for (std::size_t i = 0; i < bindings_.size(); ++i)
            if ((satisfied >> i & 1) && (overrulers_[i] & satisfied) == 0)
                held.set(bit(bindings_[i].action));
        return held;
    }

  private:
    std::vector<Binding<A>> bindings_;
    // Per binding: the bindings of other actions that hold all of its inputs and more.
    std::vector<std::uint64_t> overrulers_;
};

}  // namespace input_actions

template <>
struct fmt::formatter<input_actions::Input> : fmt::formatter<std::string_view> {
    auto format(input_actions::Input input, fmt::format_context& ctx) const {
        const std::string_view name =
            input.kind == input_actions::Input::Kind::Key
                ? framework::name_of(static_cast<framework::KeyCode>(input.code))
                : framework::name_of(static_cast<input_actions::Modifier>(input.code));
        return fmt::formatter<std::string_view>::format(name, ctx);
    }
};

// "Shift + ArrowUp".
template <>
struct fmt::formatter<input_actions::Chord> : fmt::formatter<std::string_view> {
    auto format(const input_actions::Chord& chord, fmt::format_context& ctx) const {
        auto out = ctx.out();
        bool first = true;
        for (const input_actions::Input input : chord.inputs()) {
            out = fmt::format_to(out, "{}{}", first ? "" : " + ", input);
            first = false;
        }
        return out;
    }
};
