/*
 * Turns the player's position and angle into strokes on the automap. The system takes both from
 * its query and passes them to draw_arrow, which rotates the ends of each stroke about the arrow's
 * origin and then shifts them to the player. The strokes stay in map units, so scaling and
 * clipping are left to draw_map_line.
 */
#include "zarn/level/level_render/player/auto_map/player_drawer.hpp"

#include "engine_core/geometry/tables.hpp"

namespace zarn::level::level_render::player::auto_map::player_drawer {

namespace {

using engine_core::geometry::Fixed;
using engine_core::geometry::fixed_mul;
using engine_core::geometry::wrapping_add;
using engine_core::geometry::wrapping_sub;

}  // namespace

void draw_arrow(AutoMap& map, Fixed x, Fixed y, engine_core::geometry::Angle angle) {
    const Fixed sin = engine_core::geometry::sine_lookup(angle);
    const Fixed cos = engine_core::geometry::cosine_lookup(angle);
    // Angle 0 is drawn as it stands: the table's cosine there is just below 1.0.
    const auto place = [&](Fixed px, Fixed py, Fixed& out_x, Fixed& out_y) {
        if (angle == 0) {
            out_x = wrapping_add(px, x);
            out_y = wrapping_add(py, y);
            return;
        }
        // A counterclockwise turn with y pointing up, then the shift: at a quarter turn sin is
        // about 1 and cos about 0, so the tip (18.29, 0) lands about 18.29 units above the player.
        out_x = wrapping_add(wrapping_sub(fixed_mul(px, cos), fixed_mul(py, sin)), x);
        out_y = wrapping_add(wrapping_add(fixed_mul(px, sin), fixed_mul(py, cos)), y);
    };
    for (const line_drawer::MapLine& part : ARROW) {
        line_drawer::MapLine line;
        place(part.x1, part.y1, line.x1, line.y1);
        place(part.x2, part.y2, line.x2, line.y2);
        line_drawer::draw_map_line(map, line, ARROW_COLOUR);
    }
}

void draw(framework::ResMut<AutoMap> map,
          framework::Query<const map_object::PlayerAngle, const map_object::Position,
                           framework::With<map_object::Player>>
              player) {
    const auto found = player.single();
    if (!found) return;
    const auto& [entity, angle, position] = *found;
    draw_arrow(*map, position.x, position.y, angle.angle);
}

}  // namespace zarn::level::level_render::player::auto_map::player_drawer
