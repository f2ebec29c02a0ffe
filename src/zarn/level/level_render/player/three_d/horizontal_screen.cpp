#include "zarn/level/level_render/player/three_d/horizontal_screen.hpp"

namespace zarn::level::level_render::player::three_d::horizontal_screen {

using engine_core::geometry::Angle;

ScreenLUT make_screen_lut() {
    ScreenLUT lut;
    // The 4,096 fine steps from -90 degrees up to just below +90 visit the tangent table's
    // entries in order.
    Angle a = 0xC0000000u;
    for (std::size_t i = 0; i < engine_core::geometry::TANGENT_TABLE_SIZE; ++i) {
        lut.angle_to_x_lut[engine_core::geometry::tangent_index(a)] =
            engine_core::geometry::column_for_view_angle(a, SCREEN_WIDTH, HALF_FIELD_OF_VIEW);
        a += engine_core::geometry::FINE_STEP;
    }
    for (std::uint32_t x = 0; x < SCREEN_WIDTH; ++x)
        lut.x_to_angle_lut[x] =
            engine_core::geometry::view_angle_for_column(x, SCREEN_WIDTH, HALF_FIELD_OF_VIEW);
    return lut;
}

}  // namespace zarn::level::level_render::player::three_d::horizontal_screen
