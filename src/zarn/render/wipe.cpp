/*
 * Runs the screen melt as a small state machine beside the render state. Entering
 * RenderState::Wipe saves the picture, draws the start fronts and requests DoMelt; fixed steps
 * then move the fronts held in WipeResource, rewrite the moving columns and present the result.
 * The step that finds no column left to move requests Done and sends ChangeRenderState, which
 * hands presenting back to update_screen.
 */
#include "zarn/render/wipe.hpp"

#include <cstddef>

#include "framework/app.hpp"

namespace zarn::render::wipe {

void start_columns(std::array<std::int32_t, MELT_WIDTH>& column_y,
                   engine_core::random::Rand& rand) {
    column_y[0] = -static_cast<std::int32_t>(engine_core::random::next_random(rand) % 16);
    column_y[1] = column_y[0];
    for (std::size_t k = 1; k < MELT_WIDTH / 2; ++k) {
        const std::int32_t r = engine_core::random::next_random(rand);
        // The draw adds -1, 0 or 1 to the previous pair's front: after -8, a draw of 222 gives -9.
        // One step can overshoot the range only to 1 or -16, so these two clamps suffice.
        std::int32_t v = column_y[2 * k - 1] + r % 3 - 1;
        if (v > 0) {
            v = 0;
        } else if (v == -16) {
            v = -15;
        }
        column_y[2 * k] = v;
        column_y[2 * k + 1] = v;
    }
}

bool melt_step(WipeResource& wipe, engine_core::video_system::ScreenBuffer& screen) {
    bool finished = true;
    for (std::int32_t x = 0; x < MELT_WIDTH; ++x) {
        std::int32_t& y = wipe.column_y[static_cast<std::size_t>(x)];
        if (y >= MELT_HEIGHT) continue;
        finished = false;
        if (y < 0) {
            ++y;
            continue;
        }
        // Below 16 the front goes from y to 2y + 1, as 7 to 15, then moves 8 rows a step. The cut
        // ends 195 on 200, not 203, so no row past the bottom is written.
        std::int32_t dy = y < 16 ? y + 1 : 8;
        if (y + dy >= MELT_HEIGHT) dy = MELT_HEIGHT - y;
        const std::int32_t front = y + dy;
        const auto ux = static_cast<std::uint32_t>(x);
        for (std::int32_t row = y; row < front; ++row) {
            const auto at = static_cast<std::size_t>(row * MELT_WIDTH + x);
            screen.set_pixel(ux, static_cast<std::uint32_t>(row), wipe.end_screen[at]);
        }
        // At front 31, screen row 199 shows saved row 168; later saved rows have slid off.
        for (std::int32_t row = front; row < MELT_HEIGHT; ++row) {
            const auto at = static_cast<std::size_t>((row - front) * MELT_WIDTH + x);
            screen.set_pixel(ux, static_cast<std::uint32_t>(row), wipe.start_screen[at]);
        }
        y = front;
    }
    return finished;
}

void setup_wipe(framework::Res<engine_core::video_system::VideoSystem> video,
                framework::ResMut<WipeResource> wipe,
                framework::ResMut<engine_core::random::Rand> rand,
                framework::NextState<WipeState> next) {
    video->screen.copy_to(wipe->start_screen);
    start_columns(wipe->column_y, *rand);
    next.set(WipeState::DoMelt);
}

void wipe_do_melt(framework::ResMut<WipeResource> wipe,
                  framework::ResMut<engine_core::video_system::VideoSystem> video,
                  framework::NextState<WipeState> next,
                  framework::EventWriter<ChangeRenderState> render_state) {
    const bool finished = melt_step(*wipe, video->screen);
    video->update();
    if (finished) {
        // Leaving DoMelt stops further steps while the render state is still Wipe.
        next.set(WipeState::Done);
        render_state.send(ChangeRenderState{RenderState::Default});
    }
}

void WipePlugin::build(framework::App& app) const {
    app.init_state(WipeState::Done);
    app.init_resource<WipeResource>();
    app.add_systems(framework::OnEnter<RenderState>{RenderState::Wipe},
                    framework::system<&setup_wipe>());
    app.add_systems(
        framework::Stage::FixedUpdate,
        framework::system<&wipe_do_melt>().run_if(framework::and_(
            framework::in_state(WipeState::DoMelt), framework::in_state(RenderState::Wipe))));
}

}  // namespace zarn::render::wipe
