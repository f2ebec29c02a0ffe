#pragma once
// The screen melt: the picture on screen when the render state becomes Wipe is saved, then slid
// down column by column, one step per fixed step, uncovering the end screen above it, until
// every column has left the screen. Each step presents the screen itself.

#include <array>
#include <cstdint>
#include <vector>

#include "engine_core/random/random.hpp"
#include "engine_core/video_system/screen_buffer.hpp"
#include "engine_core/video_system/video_system.hpp"
#include "framework/forward.hpp"
#include "framework/label.hpp"
#include "zarn/render/render.hpp"

namespace zarn::render::wipe {

FRAMEWORK_ENUM(WipeState, std::uint8_t, DoMelt, Done)

inline constexpr std::int32_t MELT_WIDTH = 320;
inline constexpr std::int32_t MELT_HEIGHT = 200;

struct WipeResource {
    // Row-major copy of the screen taken when the melt starts.
    std::vector<std::uint8_t> start_screen = std::vector<std::uint8_t>(MELT_WIDTH * MELT_HEIGHT);
    // The picture the melt uncovers; nothing writes it, so it stays palette index 0.
    std::vector<std::uint8_t> end_screen = std::vector<std::uint8_t>(MELT_WIDTH * MELT_HEIGHT);
    // Per column, the row where its melt front stands: negative while it still waits that many
    // steps, MELT_HEIGHT or more once it has finished.
    std::array<std::int32_t, MELT_WIDTH> column_y{};
};

// Draws the columns' start fronts from the random table: 160 draws, one per pair of columns;
// every pair starts within one step of its left neighbour, between -15 and 0.
void start_columns(std::array<std::int32_t, MELT_WIDTH>& column_y, engine_core::random::Rand& rand);

// One melt step on a 320x200 screen. Returns true when every column had already finished before
// this step (nothing is written then).
bool melt_step(WipeResource& wipe, engine_core::video_system::ScreenBuffer& screen);

// On entering RenderState Wipe: saves the screen, starts the columns, starts the melt.
void setup_wipe(framework::Res<engine_core::video_system::VideoSystem> video,
                framework::ResMut<WipeResource> wipe,
                framework::ResMut<engine_core::random::Rand> rand,
                framework::NextState<WipeState> next);

// One melt step, presented; the last step returns the render state to Default.
void wipe_do_melt(framework::ResMut<WipeResource> wipe,
                  framework::ResMut<engine_core::video_system::VideoSystem> video,
                  framework::NextState<WipeState> next,
                  framework::EventWriter<ChangeRenderState> render_state);

struct WipePlugin {
    void build(framework::App& app) const;
};

}  // namespace zarn::render::wipe
