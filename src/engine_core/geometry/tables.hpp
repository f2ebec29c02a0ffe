#pragma once
// The engine's trigonometry: three constant tables in 16.16 and binary angles, read by integer
// lookups only.
//
// The tables are constant data, present before any code of the program runs, and never
// written.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "engine_core/geometry/fixed.hpp"

namespace engine_core::geometry {

// Entry i: the sine at the middle of fine step i. Entries 8,192 on repeat a further quarter
// turn, so that the cosine of fine step k is entry k + 2,048.
inline constexpr std::size_t SINE_TABLE_SIZE = 10240;
// Entry i: the tangent of (i - 2047.5) fine steps, from just above -90 degrees to just below +90.
inline constexpr std::size_t TANGENT_TABLE_SIZE = 4096;
// Entry i: the angle whose tangent is i / 2048, from 0 to 45 degrees.
inline constexpr std::size_t ARCTANGENT_TABLE_SIZE = 2049;

extern const std::array<Fixed, SINE_TABLE_SIZE> SINE_TABLE;
extern const std::array<Fixed, TANGENT_TABLE_SIZE> TANGENT_TABLE;
extern const std::array<Angle, ARCTANGENT_TABLE_SIZE> ARCTANGENT_TABLE;

inline Fixed sine_lookup(Angle angle) {
    return SINE_TABLE[angle >> FINE_SHIFT];
}

inline Fixed cosine_lookup(Angle angle) {
    return SINE_TABLE[(angle >> FINE_SHIFT) + 2048];
}

// The entry of TANGENT_TABLE that tangent_lookup reads. Angles beyond 90 degrees either way
// (0x40000001..0xBFFFFFFF) are folded by half a turn, the tangent's period; 0x40000000 itself
// reads the last entry.
inline std::uint32_t tangent_index(Angle angle) {
    const bool beyond_quarter = angle - 0x40000001u < 0x7FFFFFFFu;
    angle ^= Angle{beyond_quarter} << 31;
    const std::uint32_t index = (angle + 0x40000000u) >> FINE_SHIFT;
    return std::min<std::uint32_t>(index, TANGENT_TABLE_SIZE - 1);
}

inline Fixed tangent_lookup(Angle angle) {
    return TANGENT_TABLE[tangent_index(angle)];
}

// The angle whose tangent is num / den, for num <= den: 0 to 45 degrees, by the table's entry
// for the quotient (num × 8) / (den / 256). A den below 512 gives 45 degrees; num × 8 wraps in
// 32 bits. The quotient is taken in double precision, in about half the time of the integer
// division: for a dividend below 2^32 its rounding error stays below the distance from a
// quotient that is not whole to the next integer, so the truncated double is the integer one.
inline Angle slope_to_angle(std::uint32_t num, std::uint32_t den) {
    if (den < 512) return ARCTANGENT_TABLE[2048];
    const double quotient = static_cast<double>(num * 8u) / static_cast<double>(den >> 8);
    return ARCTANGENT_TABLE[std::min<std::uint32_t>(static_cast<std::uint32_t>(quotient), 2048)];
}

// The screen column, 0..width counted from the left, on which the direction `angle` (relative
// to the view direction, positive to the left) is drawn, for a screen `width` columns wide whose
// horizontal field of view is twice `half_fov`.
std::uint32_t column_for_view_angle(Angle angle, std::uint32_t width, Angle half_fov);

// The smallest view-relative angle on the grid of fine steps whose column is at most x. Only for
// x < width: no column exceeds width - 1 otherwise and the search would not end.
Angle view_angle_for_column(std::uint32_t x, std::uint32_t width, Angle half_fov);

}  // namespace engine_core::geometry
