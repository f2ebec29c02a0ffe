#pragma once
// Frame time and the fixed step.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

namespace framework {

using Nanoseconds = std::chrono::nanoseconds;

struct Time {
    Nanoseconds delta{0};    // of the last frame, capped at max_delta
    Nanoseconds elapsed{0};  // sum of the deltas
    // A longer frame (a stall) counts as this much, so the fixed step catches up by a bounded
    // number of steps.
    Nanoseconds max_delta = std::chrono::milliseconds(250);
};

struct FixedTime {
    Nanoseconds step = Nanoseconds(1'000'000'000 / 64);
    Nanoseconds accumulated{0};
    std::uint64_t steps_run = 0;  // in all
    std::uint32_t steps_this_frame = 0;

    static Nanoseconds step_of_hz(double hz) {
        return Nanoseconds(static_cast<std::int64_t>(1'000'000'000.0 / hz));
    }
};

struct FrameCount {
    std::uint64_t value = 0;
};

// Where time comes from; tests put a manual clock in its place.
using Clock = std::function<Nanoseconds()>;

// A clock that moves only when told to.
struct ManualClock {
    std::shared_ptr<Nanoseconds> now = std::make_shared<Nanoseconds>(0);
    void advance(Nanoseconds d) { *now += d; }
    Clock clock() const {
        return [n = now] { return *n; };
    }
};

}  // namespace framework
