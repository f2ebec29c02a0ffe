#include "zarn/render/render.hpp"

#include "framework/app.hpp"
#include "zarn/game_state.hpp"
#include "zarn/render/wipe.hpp"

namespace zarn::render {

void change_render_state(framework::EventReader<ChangeRenderState> events,
                         framework::NextState<RenderState> next) {
    for (const ChangeRenderState& event : events.read()) next.set(event.state);
}

void update_screen(framework::ResMut<engine_core::video_system::VideoSystem> video) {
    video->update();
}

void RenderPlugin::build(framework::App& app) const {
    app.add_event<ChangeRenderState>();
    app.init_state(RenderState::Default);
    app.add_plugins(wipe::WipePlugin{});
    app.add_systems(framework::Stage::Update, framework::system<&change_render_state>().run_if(
                                                  framework::event_pending<ChangeRenderState>()));
    // Nothing is shown before the first level has loaded: until then the window keeps the black
    // it was cleared to when it opened.
    app.add_systems(framework::Stage::Last,
                    framework::system<&update_screen>().run_if(
                        framework::and_(framework::not_(framework::in_state(RenderState::Wipe)),
                                        framework::not_(framework::in_state(GameState::Setup)))));
}

}  // namespace zarn::render
