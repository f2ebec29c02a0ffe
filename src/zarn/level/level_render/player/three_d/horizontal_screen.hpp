#pragma once
// Conversions between view-relative angles and the 320 columns of the 3D view, whose horizontal
// field of view is 90 degrees. Both directions are computed once and only looked up afterwards.

#include <array>
#include <cstdint>

#include "engine_core/geometry/fixed.hpp"
#include "engine_core/geometry/tables.hpp"
#include "framework/fatal.hpp"

namespace zarn::level::level_render::player::three_d::horizontal_screen {

inline constexpr std::uint32_t SCREEN_WIDTH = 320;
inline constexpr engine_core::geometry::Angle HALF_FIELD_OF_VIEW = 0x20000000;  // 45 degrees

struct ScreenLUT {
    // Column (0 to 320) of the direction whose tangent is TANGENT_TABLE[i]. The table's values
    // are distinct, so the tangent index stands for the tangent itself.
    std::array<std::uint32_t, engine_core::geometry::TANGENT_TABLE_SIZE> angle_to_x_lut{};
    // View-relative angle of each column's ray (a multiple of one fine step).
    std::array<engine_core::geometry::Angle, SCREEN_WIDTH> x_to_angle_lut{};
};

// Both tables, from the screen-mapping functions of the angle tables.
ScreenLUT make_screen_lut();

// The column of a view-relative angle (positive to the left). Through the tangent's fold an
// angle beyond 90 degrees either way gives the column of the opposite direction.
inline std::uint32_t angle_to_x(const ScreenLUT& lut, engine_core::geometry::Angle angle) {
    return lut.angle_to_x_lut[engine_core::geometry::tangent_index(angle)];
}

// The view-relative angle of column x; stops the program for x of 320 or more.
inline engine_core::geometry::Angle x_to_angle(const ScreenLUT& lut, std::uint32_t x) {
    if (x >= SCREEN_WIDTH) framework::fatal("x_to_angle: trying to project outside screen!");
    return lut.x_to_angle_lut[x];
}

}  // namespace zarn::level::level_render::player::three_d::horizontal_screen
