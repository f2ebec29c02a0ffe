#pragma once
// The application: a world, the plugins that built it, the per-frame stage order and a runner.

#include <functional>
#include <string>
#include <vector>

#include "framework/commands.hpp"
#include "framework/condition.hpp"
#include "framework/input.hpp"
#include "framework/label.hpp"
#include "framework/schedule.hpp"
#include "framework/state.hpp"
#include "framework/system.hpp"
#include "framework/time.hpp"
#include "framework/world.hpp"

namespace framework {

class App;

// Time, the fixed step, the frame counter and (unless turned off) a runner that loops until an
// AppExit event.
struct MinimalPlugins {
    bool loop_runner = true;
    void build(App& app) const;
};

// States need no set-up of their own beyond App::init_state; the plugin marks that they are used.
struct StatesPlugin {
    void build(App&) const {}
};

struct AppExit {};

class App {
  public:
    App();
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    World& world() { return world_; }

    // Builds each plugin completely (with all it adds) before the next.
    template <class... P>
    App& add_plugins(P... plugins) {
        (add_plugin(std::move(plugins)), ...);
        return *this;
    }

    template <class T>
    App& insert_resource(T value) {
        world_.insert_resource(std::move(value));
        return *this;
    }
    template <class T>
    App& insert_main_thread_resource(T value) {
        world_.insert_main_thread_resource(std::move(value));
        return *this;
    }
    template <class T>
    App& init_resource() {
        world_.init_resource<T>();
        return *this;
    }
    template <class T>
    App& add_event() {
        world_.add_event<T>();
        return *this;
    }

    // A state starting at `initial`; its pending value is applied in the state-transition stage.
    template <class S>
    App& init_state(S initial) {
        if (world_.contains_resource<CurrentState<S>>()) return *this;
        world_.insert_resource(CurrentState<S>{initial});
        world_.insert_resource(PendingState<S>{});
        states_.push_back(StateEntry{[](World& w) -> bool {
                                         auto& pending = w.resource<PendingState<S>>().value;
                                         if (!pending) return false;
                                         const S next = *pending;
                                         pending.reset();
                                         auto& current = w.resource<CurrentState<S>>().value;
                                         if (next == current) return false;
                                         current = next;
                                         return true;
                                     },
                                     [](World& w) {
                                         w.run_schedule_if_present(schedule_id(
                                             OnEnter<S>{w.resource<CurrentState<S>>().value}));
                                     }});
        return *this;
    }

    template <class L>
    App& add_schedule(L label) {
        world_.add_schedule(schedule_id(label), schedule_name(label));
        return *this;
    }
    template <class L>
    App& add_systems(L label, SystemConfigs configs) {
        world_.add_schedule(schedule_id(label), schedule_name(label))
            .add_systems(std::move(configs));
        return *this;
    }
    template <class L>
    App& configure_sets(L label, SetConfigs configs) {
        world_.add_schedule(schedule_id(label), schedule_name(label))
            .configure_sets(std::move(configs));
        return *this;
    }

    void set_fixed_step_hz(double hz);
    void set_clock(Clock clock) { clock_ = std::move(clock); }
    void set_runner(std::function<int(App&)> runner) { runner_ = std::move(runner); }
    // Hands the application to its runner; returns the runner's exit value.
    int run();
    // One frame: the start-up stages first, the first time; then every per-frame stage in order.
    void update();

    // Plugin completion, polled by the runner.
    bool plugins_ready();
    void finish_plugins();
    void cleanup_plugins();
    const std::vector<std::string>& plugin_names() const { return plugin_names_; }

  private:
    struct PluginSteps {
        std::function<bool(App&)> ready;
        std::function<void(App&)> finish;
        std::function<void(App&)> cleanup;
    };
    struct StateEntry {
        std::function<bool(World&)> apply;  // true when the value changed
        std::function<void(World&)> enter;  // runs the entry schedule of the current value
    };

    template <class P>
    void add_plugin(P plugin) {
        plugin_names_.emplace_back(type_name<P>());
        PluginSteps steps;
        if constexpr (requires(const P& p, App& a) { p.ready(a); })
            steps.ready = [plugin](App& a) { return plugin.ready(a); };
        if constexpr (requires(const P& p, App& a) { p.finish(a); })
            steps.finish = [plugin](App& a) { plugin.finish(a); };
        if constexpr (requires(const P& p, App& a) { p.cleanup(a); })
            steps.cleanup = [plugin](App& a) { plugin.cleanup(a); };
        constexpr std::string_view name = type_name<P>();
        const RunObserver* observer = world_.run_observer();
        if (observer && observer->plugin_started) observer->plugin_started(name);
        plugin.build(*this);
        observer = world_.run_observer();
        if (observer && observer->plugin_ended) observer->plugin_ended(name);
        plugin_steps_.push_back(std::move(steps));
    }

    void apply_state_transitions();

    World world_;
    std::vector<std::string> plugin_names_;
    std::vector<PluginSteps> plugin_steps_;
    std::vector<StateEntry> states_;
    std::vector<std::uint8_t> changed_states_;
    std::function<int(App&)> runner_;
    Clock clock_;
    Nanoseconds last_time_{0};
    bool started_ = false;
    bool fixed_step_ran_ = false;
};

}  // namespace framework
