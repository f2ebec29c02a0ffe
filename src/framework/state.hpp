#pragma once
// States: a current value and a pending next value, applied in the state-transition stage.

#include <optional>

#include "framework/label.hpp"

namespace framework {

template <class S>
struct CurrentState {
    S value;
};

template <class S>
struct PendingState {
    std::optional<S> value;
};

// System parameter: reads the current value.
template <class S>
class State {
  public:
    explicit State(const CurrentState<S>* s) : s_(s) {}
    S get() const { return s_->value; }
    bool operator==(S v) const { return s_->value == v; }

  private:
    const CurrentState<S>* s_;
};

// System parameter: asks for a value for the next transition (the last request wins).
template <class S>
class NextState {
  public:
    explicit NextState(PendingState<S>* s) : s_(s) {}
    void set(S v) { s_->value = v; }
    std::optional<S> pending() const { return s_->value; }

  private:
    PendingState<S>* s_;
};

// The schedule label of the schedule that runs on entering a value of S.
template <class S>
struct OnEnter {
    S value;
};

}  // namespace framework
