#pragma once
// The one line drawer of the automap: map coordinates to window pixels, clipped to the window,
// plotted pixel by pixel into the automap's picture.

#include <cstdint>

#include "engine_core/geometry/fixed.hpp"
#include "zarn/level/level_render/player/auto_map/auto_map_resource.hpp"

namespace zarn::level::level_render::player::auto_map::line_drawer {

// A line in 16.16 map units from (x1, y1) to (x2, y2).
struct MapLine {
    engine_core::geometry::Fixed x1 = 0;
    engine_core::geometry::Fixed y1 = 0;
    engine_core::geometry::Fixed x2 = 0;
    engine_core::geometry::Fixed y2 = 0;
};

// Draws `line` in `colour` into the picture of `map`, as seen through its window and scale.
// A line wholly beside the window, in map space or in pixels, costs no pixel work; a walk that
// would leave the picture prints "invalid negative value" and gives up on that line alone.
void draw_map_line(AutoMap& map, const MapLine& line, std::uint8_t colour);

}  // namespace zarn::level::level_render::player::auto_map::line_drawer
