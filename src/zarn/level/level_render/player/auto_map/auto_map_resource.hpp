#pragma once
// The automap's state: its own 320x168 picture and the scale and window that map the level onto
// it. Shared by the automap's systems and its drawers.

#include <cstdint>

#include "engine_core/geometry/fixed.hpp"
#include "engine_core/video_system/screen_buffer.hpp"

namespace zarn::level::level_render::player::auto_map {

inline constexpr std::uint32_t WINDOW_WIDTH = 320;
inline constexpr std::uint32_t WINDOW_HEIGHT = 168;

// The largest scale: 5.25 pixels per map unit.
inline constexpr engine_core::geometry::Fixed MAX_MAP_TO_SCREEN = 0x54000;
// Zoom factors per fixed step: 1.02 while zooming in, about 0.98 while zooming out, else 1.0.
inline constexpr engine_core::geometry::Fixed ZOOM_IN_FACTOR = 66846;
inline constexpr engine_core::geometry::Fixed ZOOM_OUT_FACTOR = 64250;
inline constexpr engine_core::geometry::Fixed NO_ZOOM = 0x10000;

// Every number after `screen` is 16.16. The window is the part of the map the 320x168 picture
// shows: (window_x, window_y) is its bottom-left corner in map units, (window_x2, window_y2) its
// top-right one.
struct AutoMap {
    engine_core::video_system::ScreenBuffer screen{WINDOW_HEIGHT, WINDOW_WIDTH};
    engine_core::geometry::Fixed window_width = 0xEABA500;   // 320 × screen_to_map
    engine_core::geometry::Fixed window_height = 0x7B3B6A0;  // 168 × screen_to_map
    engine_core::geometry::Fixed window_x = 0;
    engine_core::geometry::Fixed window_y = 0;
    engine_core::geometry::Fixed window_x2 = 0;
    engine_core::geometry::Fixed window_y2 = 0;
    engine_core::geometry::Fixed screen_to_map =
        0xBBC84;  // map units per pixel: 2^32 / map_to_screen
    engine_core::geometry::Fixed map_to_screen = 0x15D0;        // pixels per map unit: the scale
    engine_core::geometry::Fixed map_to_screen_zoom = NO_ZOOM;  // applied once per fixed step
    engine_core::geometry::Fixed min_map_to_screen = 0x10000;   // the scale that fits the level
    engine_core::geometry::Fixed max_map_to_screen = 0x10000;
};

}  // namespace zarn::level::level_render::player::auto_map
