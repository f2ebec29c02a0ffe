#pragma once
// The automap seen at one pixel per map unit, with the window's bottom-left corner on the map's
// origin: map (x, y) in whole units lands on column x, row 168 - y. Tests draw into it and read
// back which pixels were lit.

#include <cstdint>
#include <set>
#include <utility>

#include "engine_core/geometry/fixed.hpp"
#include "zarn/level/level_render/player/auto_map/auto_map_resource.hpp"

namespace testing_support {

inline constexpr engine_core::geometry::Fixed units(int whole) {
    return engine_core::geometry::to_fixed(whole);
}

inline zarn::level::level_render::player::auto_map::AutoMap one_pixel_per_unit() {
    zarn::level::level_render::player::auto_map::AutoMap map;
    map.map_to_screen = 0x10000;
    map.screen_to_map = 0x10000;
    map.window_width = units(320);
    map.window_height = units(168);
    map.window_x = 0;
    map.window_y = 0;
    map.window_x2 = units(320);
    map.window_y2 = units(168);
    return map;
}

using Pixel = std::pair<int, int>;  // column, row

// The pixels of `screen` that hold `colour`.
inline std::set<Pixel> pixels_of(const zarn::level::level_render::player::auto_map::AutoMap& map,
                                 std::uint8_t colour) {
    std::set<Pixel> lit;
    for (std::uint32_t i = 0; i < map.screen.pixels.size(); ++i) {
        if (map.screen.pixels[i] == colour) {
            lit.emplace(static_cast<int>(i % map.screen.width),
                        static_cast<int>(i / map.screen.width));
        }
    }
    return lit;
}

// Every pixel that is not 0.
inline std::set<Pixel> lit_pixels(const zarn::level::level_render::player::auto_map::AutoMap& map) {
    std::set<Pixel> lit;
    for (std::uint32_t i = 0; i < map.screen.pixels.size(); ++i) {
        if (map.screen.pixels[i] != 0) {
            lit.emplace(static_cast<int>(i % map.screen.width),
                        static_cast<int>(i / map.screen.width));
        }
    }
    return lit;
}

// n pixels from (x, y), each a step of (dx, dy) from the last.
inline std::set<Pixel> run(int x, int y, int dx, int dy, int n) {
    std::set<Pixel> pixels;
    for (int i = 0; i < n; ++i) pixels.emplace(x + i * dx, y + i * dy);
    return pixels;
}

}  // namespace testing_support
