#pragma once
// InputActionPlugin<A>: keeps every action state of type A up to date, the global one (the
// resources InputMap<A> and ActionState<A>) and those of entities (the components InputMap<A>
// and ActionState<A> on one entity).
//
// Its systems, in the sets of InputActionSystems:
//   pre-update, after the framework's keyboard system: Update, the frame view from the keys;
//   fixed pre-update: EnterFixedStep, to the fixed-step view, at the start of every fixed step;
//   fixed post-update: LeaveFixedStep, back to the frame view, at its end.
// Fixed-step readers belong in the fixed update stage; a reader in fixed pre-update must be
// ordered after EnterFixedStep, one in fixed post-update before LeaveFixedStep. The keys come
// from the framework's InputPlugin; in an application without it nothing is ever held.

#include <fmt/format.h>

#include "framework/app.hpp"
#include "input_actions/action_state.hpp"
#include "input_actions/input_map.hpp"

namespace input_actions {

FRAMEWORK_ENUM(InputActionSystems, std::uint8_t, Update, EnterFixedStep, LeaveFixedStep)

template <Actionlike A>
void update_state(const InputMap<A>& map, ActionState<A>& state,
                  const framework::ButtonInput<framework::KeyCode>& keys) {
    state.update(map.held_actions(keys, KeyMoment::Now),
                 map.held_actions(keys, KeyMoment::ThisFrame));
}

template <Actionlike A>
void update_action_states(framework::OptionalRes<framework::ButtonInput<framework::KeyCode>> keys,
                          framework::OptionalRes<InputMap<A>> global_map,
                          framework::OptionalRes<ActionState<A>> global_state,
                          framework::Query<const InputMap<A>, ActionState<A>> entities) {
    static const framework::ButtonInput<framework::KeyCode> no_keys;
    const auto& held = keys ? *keys : no_keys;
    if (global_map && global_state) update_state(*global_map, *global_state, held);
    entities.each([&](const InputMap<A>& map, framework::Mut<ActionState<A>> state) {
        update_state(map, state.write(), held);
    });
}

template <Actionlike A>
void enter_fixed_step(framework::OptionalRes<ActionState<A>> global_state,
                      framework::Query<ActionState<A>> entities) {
    if (global_state) global_state->enter_fixed_step();
    entities.each([](framework::Mut<ActionState<A>> state) { state.write().enter_fixed_step(); });
}

template <Actionlike A>
void leave_fixed_step(framework::OptionalRes<ActionState<A>> global_state,
                      framework::Query<ActionState<A>> entities) {
    if (global_state) global_state->leave_fixed_step();
    entities.each([](framework::Mut<ActionState<A>> state) { state.write().leave_fixed_step(); });
}

// Marks that the plugin of A is built, so that adding it twice adds its systems once.
template <Actionlike A>
struct InputActionPluginBuilt {};

template <Actionlike A>
struct InputActionPlugin {
    void build(framework::App& app) const {
        if (app.world().contains_resource<InputActionPluginBuilt<A>>()) return;
        app.insert_resource(InputActionPluginBuilt<A>{});
        const std::string_view type = framework::type_name<A>();
        app.add_systems(
            framework::Stage::PreUpdate,
            framework::system(fmt::format("input_actions::update_action_states<{}>", type),
                              &update_action_states<A>)
                .after(framework::InputSystems::Keyboard)
                .in_set(InputActionSystems::Update));
        app.add_systems(framework::Stage::FixedPreUpdate,
                        framework::system(fmt::format("input_actions::enter_fixed_step<{}>", type),
                                          &enter_fixed_step<A>)
                            .in_set(InputActionSystems::EnterFixedStep));
        app.add_systems(framework::Stage::FixedPostUpdate,
                        framework::system(fmt::format("input_actions::leave_fixed_step<{}>", type),
                                          &leave_fixed_step<A>)
                            .in_set(InputActionSystems::LeaveFixedStep));
    }
};

}  // namespace input_actions
