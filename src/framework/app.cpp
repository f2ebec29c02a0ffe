/*
 * Drives the application frame by frame: update reads the clock, runs the start-up stages on its
 * first call and then the per-frame stages, with zero or more fixed steps between the state
 * transitions and Update. Systems, states and timing share one world. The default runner makes a
 * single update, while the one from MinimalPlugins loops.
 */
#include "framework/app.hpp"

#include <chrono>

namespace framework {

namespace {
// A steady clock never runs backwards, so a frame's delta cannot be negative. Only the difference
// of two readings has a meaning.
Nanoseconds steady_now() {
    return std::chrono::duration_cast<Nanoseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
}
}  // namespace

App::App()
    : runner_([](App& app) {
          app.update();
          return 0;
      }),
      clock_(steady_now) {
    // update fetches these three even in an application without plugins, so they exist from the
    // start.
    world_.insert_resource(Time{});
    world_.insert_resource(FixedTime{});
    world_.insert_resource(FrameCount{});
    for (Stage s : {Stage::Startup, Stage::PostStartup, Stage::First, Stage::PreUpdate,
                    Stage::StateTransition, Stage::FixedPreUpdate, Stage::FixedUpdate,
                    Stage::FixedPostUpdate, Stage::Update, Stage::PostUpdate, Stage::Last})
        add_schedule(s);
}

void MinimalPlugins::build(App& app) const {
    app.init_resource<Time>()
        .init_resource<FixedTime>()
        .init_resource<FrameCount>()
        .add_event<AppExit>();
    if (loop_runner) {
        app.set_runner([](App& a) {
            // The exit test follows the update, so at least one frame runs, and a frame that sends
            // AppExit still completes all its stages.
            do {
                a.update();
            } while (a.world().events<AppExit>().empty());
            return 0;
        });
    }
}

void App::set_fixed_step_hz(double hz) {
    world_.resource<FixedTime>().step = FixedTime::step_of_hz(hz);
}

int App::run() {
    // The runner is moved into a local, so replacing the member while it runs does not destroy it.
    // Another run needs set_runner first.
    auto runner = std::move(runner_);
    return runner(*this);
}

bool App::plugins_ready() {
    // A plugin without a ready step counts as ready; the first one that is not ends the search.
    for (auto& p : plugin_steps_)
        if (p.ready && !p.ready(*this)) return false;
    return true;
}

void App::finish_plugins() {
    for (auto& p : plugin_steps_)
        if (p.finish) p.finish(*this);
}

void App::cleanup_plugins() {
    for (auto& p : plugin_steps_)
        if (p.cleanup) p.cleanup(*this);
}

void App::apply_state_transitions() {
    // Every request made before this stage is applied now; requests made while entering a new
    // value (by its entry schedule) wait for the next transition.
    changed_states_.assign(states_.size(), 0);
    // All values change before the first entry schedule runs, so an entry system that reads
    // another state sees its new value.
    for (std::size_t i = 0; i < states_.size(); ++i)
        changed_states_[i] = states_[i].apply(world_) ? 1 : 0;
    for (std::size_t i = 0; i < states_.size(); ++i)
        if (changed_states_[i]) states_[i].enter(world_);
}

void App::update() {
    auto& time = world_.resource<Time>();
    const Nanoseconds now = clock_();
    if (!started_) {
        started_ = true;
        // The first delta is therefore 0, and the time spent in the start-up stages counts towards
        // the second frame.
        last_time_ = now;
        world_.initialize_schedules();
        world_.run_schedule(Stage::Startup);
        world_.run_schedule(Stage::PostStartup);
        // Starting values are entered here because apply reports only changes.
        for (auto& s : states_) s.enter(world_);
    }
    // The cap bounds the fixed steps that follow a stall. Time beyond it is dropped, since
    // last_time_ still moves to now.
    time.delta = std::min(now - last_time_, time.max_delta);
    time.elapsed += time.delta;
    last_time_ = now;

    world_.update_events(fixed_step_ran_);
    fixed_step_ran_ = false;
    world_.run_schedule(Stage::First);
    world_.run_schedule(Stage::PreUpdate);
    apply_state_transitions();
    world_.run_schedule(Stage::StateTransition);

    auto& fixed = world_.resource<FixedTime>();
    fixed.accumulated += world_.resource<Time>().delta;
    fixed.steps_this_frame = 0;
    // What is left below one step stays accumulated for later frames. The step must be above zero
    // for this loop to end.
    while (fixed.accumulated >= fixed.step) {
        fixed.accumulated -= fixed.step;
        world_.run_schedule(Stage::FixedPreUpdate);
        world_.run_schedule(Stage::FixedUpdate);
        world_.run_schedule(Stage::FixedPostUpdate);
        ++fixed.steps_run;
        ++fixed.steps_this_frame;
        fixed_step_ran_ = true;
    }

    world_.run_schedule(Stage::Update);
    world_.run_schedule(Stage::PostUpdate);
    world_.run_schedule(Stage::Last);
    ++world_.resource<FrameCount>().value;
}

}  // namespace framework
