// The input-action layer per frame: the player's sixteen bindings turned into held actions and
// the action state renewed, against the bare key-bit test of the same bindings; and whole frames
// of an application with and without the layer, counting the allocations of each frame.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdlib>

#include "framework/app.hpp"
#include "input_actions/input_actions.hpp"
#include "testing/allocation_counter.hpp"
#include "zarn/level/map_object/controls.hpp"

namespace {

namespace fw = framework;
using framework::KeyCode;
using zarn::level::map_object::controls::PlayerAction;

// Shift + ArrowUp held, with ArrowLeft going down and up every other frame.
fw::ButtonInput<KeyCode> keys_of_frame(int n) {
    fw::ButtonInput<KeyCode> keys;
    keys.press(KeyCode::ShiftLeft);
    keys.press(KeyCode::ArrowUp);
    keys.clear();
    if (n % 2 == 0) keys.press(KeyCode::ArrowLeft);
    return keys;
}

void BM_ActionStateUpdate(benchmark::State& state) {
    const auto map = zarn::level::map_object::controls::player_input_map();
    input_actions::ActionState<PlayerAction> actions;
    const std::array<fw::ButtonInput<KeyCode>, 2> keys{keys_of_frame(0), keys_of_frame(1)};
    int n = 0;
    const std::size_t before = testing_support::allocation_count();
    for (auto _ : state) {
        input_actions::update_state(map, actions, keys[n++ & 1]);
        actions.enter_fixed_step();
        benchmark::DoNotOptimize(actions.pressed(PlayerAction::RunForward));
        actions.leave_fixed_step();
    }
    state.counters["allocations"] =
        benchmark::Counter(static_cast<double>(testing_support::allocation_count() - before),
                           benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ActionStateUpdate);

// Lower bound: each binding's keys looked up once, held bits set, no modifiers, chords or rule.
void BM_ActionStateUpdateLowerBound(benchmark::State& state) {
    const auto map = zarn::level::map_object::controls::player_input_map();
    std::array<std::pair<std::uint8_t, KeyCode>, 16> flat{};
    for (std::size_t i = 0; i < flat.size(); ++i) {
        const auto& b = map.bindings()[i];
        const input_actions::Input last = b.chord.inputs().back();
        flat[i] = {static_cast<std::uint8_t>(b.action), static_cast<KeyCode>(last.code)};
    }
    const std::array<fw::ButtonInput<KeyCode>, 2> keys{keys_of_frame(0), keys_of_frame(1)};
    input_actions::ActionSet held, before;
    int n = 0;
    for (auto _ : state) {
        const auto& k = keys[n++ & 1];
        before = held;
        held.reset();
        for (const auto& [action, key] : flat)
            if (k.pressed(key)) held.set(action);
        benchmark::DoNotOptimize(held & ~before);
    }
}
BENCHMARK(BM_ActionStateUpdateLowerBound);

// Whole frames, one fixed step each, with a key event per frame.
void frames(benchmark::State& state, bool with_layer) {
    fw::App app;
    app.add_plugins(fw::MinimalPlugins{.loop_runner = false}, fw::InputPlugin{});
    if (with_layer) {
        app.add_plugins(input_actions::InputActionPlugin<PlayerAction>{});
        app.world().spawn(input_actions::ActionState<PlayerAction>{},
                          zarn::level::map_object::controls::player_input_map());
    }
    fw::ManualClock clock;
    app.set_clock(clock.clock());
    const auto step = app.world().resource<fw::FixedTime>().step;
    app.update();
    int n = 0;
    auto frame = [&] {
        app.world().send_event(fw::KeyboardInput{
            .key_code = KeyCode::ArrowLeft,
            .logical_key = {},
            .state = (n++ & 1) ? fw::ButtonState::Released : fw::ButtonState::Pressed});
        clock.advance(step);
        app.update();
    };
    for (int i = 0; i < 16; ++i) frame();  // event buffers reach their capacity
    const std::size_t before = testing_support::allocation_count();
    for (auto _ : state) frame();
    state.counters["allocations"] =
        benchmark::Counter(static_cast<double>(testing_support::allocation_count() - before),
                           benchmark::Counter::kAvgIterations);
}
void BM_FrameWithPlayerActions(benchmark::State& state) {
    frames(state, true);
}
void BM_FrameWithoutActionsLowerBound(benchmark::State& state) {
    frames(state, false);
}
BENCHMARK(BM_FrameWithPlayerActions);
BENCHMARK(BM_FrameWithoutActionsLowerBound);

}  // namespace

BENCHMARK_MAIN();
