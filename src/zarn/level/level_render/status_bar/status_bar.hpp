#pragma once
// The status bar in rows 168 to 199 of the screen: its background buffer, its set-up and the
// nine drawers that run, in a fixed order, in every frame in which a level is shown.

#include <cstdint>

#include "engine_core/random/random.hpp"
#include "engine_core/video_system/screen_buffer.hpp"
#include "engine_core/video_system/video_system.hpp"
#include "framework/forward.hpp"
#include "zarn/level/level_render/status_bar/widgets.hpp"

namespace zarn::level::level_render::status_bar {

// The screen row of the bar's first row: row r of the buffer below is screen row 168 + r.
inline constexpr std::int32_t BAR_TOP = 168;

// The bar's background, "STBAR" redrawn into it every frame; drawers copy rectangles of it back
// onto the screen to erase the area under a picture before they draw it.
struct StatusBar {
    engine_core::video_system::ScreenBuffer buffer{32, 320};
};

// The face drawer's own values, kept across frames and levels.
struct FaceState {
    std::uint32_t countdown = 0;  // drawn frames left before the next face is chosen
    std::uint32_t index = 0;      // the face shown, 0 to 2
};

// Post-start-up: queues the loading of the status-bar pictures, once the main data file is in
// the lump directory; a missing or broken picture ends the program through the error report.
void setup_status_bar(framework::Commands commands);

using AssetsRes = framework::Res<widgets::StatusBarAssets>;
using VideoRes = framework::ResMut<engine_core::video_system::VideoSystem>;

// "STBAR" into the bar buffer, then the whole buffer onto the screen at row 168.
void background_drawer(AssetsRes assets, framework::ResMut<StatusBar> bar, VideoRes video);
// The ready ammunition: 50.
void ready_drawer(AssetsRes assets, VideoRes video);
// Four rows of current and most ammunition: 50 and 200.
void ammo_drawer(AssetsRes assets, VideoRes video);
// Health: 100 and the percent sign.
void health_drawer(AssetsRes assets, VideoRes video);
// Armour: 0 and the percent sign.
void armor_drawer(AssetsRes assets, VideoRes video);
// The arms panel over the frags area.
void frags_drawer(AssetsRes assets, VideoRes video);
// The weapon numbers 2 to 7, each on background erased from the bar buffer.
void arms_drawer(AssetsRes assets, framework::Res<StatusBar> bar, VideoRes video);
// One of the three straight faces, a new one chosen from the random table every 68 drawn frames.
void face_drawer(framework::Local<FaceState> state,
                 framework::ResMut<engine_core::random::Rand> rand, AssetsRes assets,
                 framework::Res<StatusBar> bar, VideoRes video);
// Keys 0 to 2, each on erased background.
void cards_drawer(AssetsRes assets, framework::Res<StatusBar> bar, VideoRes video);

// Creates the bar buffer, adds the set-up after start-up and the drawers, chained, to the drawing
// stage while a level is shown.
struct StatusBarPlugin {
    void build(framework::App& app) const;
};

}  // namespace zarn::level::level_render::status_bar
