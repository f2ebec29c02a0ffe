#include "engine_core/video_system/video_system.hpp"

#include <fmt/format.h>

#include "framework/app.hpp"
#include "framework/fatal.hpp"

namespace engine_core::video_system {

framework::Result<VideoSystem> VideoSystem::create(command_line::SharedCommandLine command_line) {
    auto video = video_imp::VideoImp::create();
    if (!video)
        return framework::fail(fmt::format("Failed to initialize video: {}", video.error()));
    return VideoSystem{ScreenBuffer(video_imp::SCREEN_HEIGHT, video_imp::SCREEN_WIDTH),
                       std::move(*video), std::move(command_line)};
}

void VideoSystem::update() {
    video.present(screen.pixels);
    screen.fill(0);
}

void VideoPlugin::build(framework::App& app) const {
    auto command_line = app.world().resource<command_line::SharedCommandLine>();
    auto video_system = VideoSystem::create(std::move(command_line));
    if (!video_system)
        framework::fatal(fmt::format("Failed to initialize VideoSystem: {}", video_system.error()));
    app.insert_main_thread_resource(std::move(*video_system));
}

}  // namespace engine_core::video_system
