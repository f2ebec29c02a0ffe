/*
 * Joins the palette-index buffer to the window that shows it and puts both into the app as one
 * resource, ending the program if the window cannot be opened.
 */
#include "engine_core/video_system/video_system.hpp"

#include <fmt/format.h>

#include "engine_core/video_system/video_imp/video_imp.hpp"
#include "framework/app.hpp"
#include "framework/fatal.hpp"

namespace engine_core::video_system {

// Defined here because deleting needs the complete VideoImp, which the header only declares.
void video_imp::VideoImpDeleter::operator()(VideoImp* video) const {
    delete video;
}

framework::Result<VideoSystem> VideoSystem::create() {
    auto video = video_imp::VideoImp::create();
    if (!video)
        return framework::fail(fmt::format("Failed to initialize video: {}", video.error()));
    // ScreenBuffer takes the height first, then the width.
    return VideoSystem{ScreenBuffer(video_imp::SCREEN_HEIGHT, video_imp::SCREEN_WIDTH),
                       std::unique_ptr<video_imp::VideoImp, video_imp::VideoImpDeleter>(
                           new video_imp::VideoImp(std::move(*video)))};
}

void VideoSystem::update() {
    // Present comes before the clear, so a drawer has to draw its part again for each frame.
    video->present(screen.pixels);
    screen.fill(0);
}

void VideoPlugin::build(framework::App& app) const {
    auto video_system = VideoSystem::create();
    if (!video_system)
        framework::fatal(fmt::format("Failed to initialize VideoSystem: {}", video_system.error()));
    app.insert_main_thread_resource(std::move(*video_system));
}

}  // namespace engine_core::video_system
