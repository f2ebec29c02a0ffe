#pragma once
// The program's render state and the end-of-frame screen update: every frame that the drawers
// filled is presented and the screen cleared for the next one, except while the melt runs (it
// presents its own steps) and before the first level is shown.

#include <cstdint>

#include "engine_core/video_system/video_system.hpp"
#include "framework/forward.hpp"
#include "framework/label.hpp"

namespace zarn::render {

FRAMEWORK_ENUM(RenderState, std::uint8_t, Default, Wipe)

// Asks for a render state; with several in one frame the last one wins.
struct ChangeRenderState {
    RenderState state = RenderState::Default;
};

// Turns the pending ChangeRenderState events into a request for the next render state.
void change_render_state(framework::EventReader<ChangeRenderState> events,
                         framework::NextState<RenderState> next);

// Presents the screen buffer and clears it to palette index 0.
void update_screen(framework::ResMut<engine_core::video_system::VideoSystem> video);

struct RenderPlugin {
    void build(framework::App& app) const;
};

}  // namespace zarn::render
