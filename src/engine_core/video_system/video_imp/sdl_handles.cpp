/*
 * Counts the holds on SDL in one process-wide number, so that SDL_Quit runs when the last is
 * released, and ties each started subsystem to such a hold.
 */
#include "engine_core/video_system/video_imp/sdl_handles.hpp"

namespace engine_core::video_system::video_imp {

namespace {
// Holds on SDL alive in the process; everything runs on the main thread.
int sdl_holds = 0;
}  // namespace

framework::Result<SdlContext> SdlContext::create() {
    if (SDL_Init(0) != 0) return framework::fail(SDL_GetError());
    ++sdl_holds;
    return SdlContext();
}

SdlContext& SdlContext::operator=(SdlContext&& other) noexcept {
    if (this != &other) {
        // When both sides hold SDL the count is at least 2, so this release cannot shut SDL down
        // before the other hold is taken over.
        release();
        held_ = std::exchange(other.held_, false);
    }
    return *this;
}

SdlContext::~SdlContext() {
    release();
}

void SdlContext::release() {
    if (!held_) return;
    held_ = false;
    if (--sdl_holds == 0) SDL_Quit();
}

framework::Result<Subsystem> Subsystem::create(std::uint32_t flag) {
    FRAMEWORK_TRY_ASSIGN(auto sdl, SdlContext::create());
    // On failure `sdl` gives its hold back on return, after the error text has been fetched.
    if (SDL_InitSubSystem(flag) != 0) return framework::fail(SDL_GetError());
    return Subsystem(std::move(sdl), flag);
}

Subsystem& Subsystem::operator=(Subsystem&& other) noexcept {
    if (this != &other) {
        // Stops the old subsystem while its own hold still keeps SDL alive; flag 0 marks a
        // moved-from handle.
        if (flag_ != 0) SDL_QuitSubSystem(flag_);
        sdl_ = std::move(other.sdl_);
        flag_ = std::exchange(other.flag_, 0);
    }
    return *this;
}

Subsystem::~Subsystem() {
    if (flag_ != 0) SDL_QuitSubSystem(flag_);
}

}  // namespace engine_core::video_system::video_imp
