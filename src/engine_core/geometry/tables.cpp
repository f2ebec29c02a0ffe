#include "engine_core/geometry/tables.hpp"

#include <cmath>
#include <numbers>
#include <utility>

namespace engine_core::geometry {
namespace {

constexpr double TWO_PI = 2.0 * std::numbers::pi;

// The angle of a position on the circle measured in fine steps, rounded to single precision as
// the stored tables were made.
double fine_step_angle(double steps) {
    return static_cast<float>(steps * TWO_PI / FINE_STEPS);
}

// Entries whose stored value is not the one the formula gives.
constexpr std::pair<std::size_t, Fixed> SINE_DEPARTURES[] = {{863, 40300}, {7947, -12217}};

// The lower entry of each antisymmetric pair; entry 4095 - i holds the negation.
constexpr std::pair<std::size_t, Fixed> TANGENT_DEPARTURES[] = {
    {0, -170910304}, {1, -56965752}, {3, -24413316}, {4, -18988036}, {8, -10052327}, {17, -4882318},
    {25, -3350381},  {42, -2009771}, {47, -1798063}, {49, -1725348}, {62, -1366084}, {78, -1087164},
    {86, -986361},   {92, -922186},  {122, -695462}, {130, -652568}, {142, -597229}, {154, -550455},
    {156, -543354},  {272, -308983}, {625, -125959},
};

// Entries stored as the next lower single-precision value of the formula's result.
constexpr std::size_t ARCTANGENT_ROUNDED_DOWN[] = {
    23,   36,   115,  136,  272,  277,  599,  627,  652,  719,  726,  743,  979,  1220, 1243,
    1475, 1497, 1542, 1545, 1559, 1563, 1570, 1594, 1623, 1719, 1773, 1786, 1913, 1975,
};

std::array<Fixed, SINE_TABLE_SIZE> build_sine_table() {
    std::array<Fixed, SINE_TABLE_SIZE> table{};
    for (std::size_t i = 0; i < table.size(); ++i) {
        table[i] = static_cast<Fixed>(std::sin(fine_step_angle(i + 0.5)) * FRACUNIT);
    }
    for (const auto& [i, value] : SINE_DEPARTURES) table[i] = value;
    return table;
}

std::array<Fixed, TANGENT_TABLE_SIZE> build_tangent_table() {
    std::array<Fixed, TANGENT_TABLE_SIZE> table{};
    for (std::size_t i = 0; i < table.size(); ++i) {
        table[i] = static_cast<Fixed>(std::tan(fine_step_angle(i - 2047.5)) * FRACUNIT);
    }
    for (const auto& [i, value] : TANGENT_DEPARTURES) {
        table[i] = value;
        table[TANGENT_TABLE_SIZE - 1 - i] = -value;
    }
    return table;
}

float arctangent_in_binary_angle(std::size_t i) {
    return static_cast<float>(std::atan(i / 2048.0) * 4294967296.0 / TWO_PI);
}

std::array<Angle, ARCTANGENT_TABLE_SIZE> build_arctangent_table() {
    std::array<Angle, ARCTANGENT_TABLE_SIZE> table{};
    for (std::size_t i = 0; i < table.size(); ++i) {
        table[i] = static_cast<Angle>(arctangent_in_binary_angle(i));
    }
    for (const std::size_t i : ARCTANGENT_ROUNDED_DOWN) {
        table[i] = static_cast<Angle>(std::nextafter(arctangent_in_binary_angle(i), 0.0f));
    }
    return table;
}

}  // namespace

// Filled before the ordinary static initialisers, so that those may read the tables too.
[[gnu::init_priority(101)]] const std::array<Fixed, SINE_TABLE_SIZE> SINE_TABLE =
    build_sine_table();
[[gnu::init_priority(101)]] const std::array<Fixed, TANGENT_TABLE_SIZE> TANGENT_TABLE =
    build_tangent_table();
[[gnu::init_priority(101)]] const std::array<Angle, ARCTANGENT_TABLE_SIZE> ARCTANGENT_TABLE =
    build_arctangent_table();

namespace {

// Half the width in 16.16: the width's low 16 bits as a signed number, shifted left by 15.
Fixed half_width_of(std::uint32_t width) {
    return static_cast<Fixed>(static_cast<std::uint32_t>(static_cast<std::int16_t>(width)) << 15);
}

// The distance from the eye to the screen that makes half_fov reach the screen's edge, in 16.16.
// The tangent table holds no 0, so the division is always defined.
Fixed focal_length(Fixed half_width, Angle half_fov) {
    return static_cast<Fixed>((std::int64_t{half_width} * FRACUNIT) / tangent_lookup(half_fov));
}

std::uint32_t column_of(Angle angle, std::uint32_t width, Fixed half_width, Fixed focal) {
    const Fixed t = tangent_lookup(angle);
    if (t > 2 * FRACUNIT) return 0;
    if (t < -2 * FRACUNIT) return width;
    const Fixed p = fixed_mul(t, focal);
    const Fixed v = wrapping_add(wrapping_sub(half_width, p), FRACUNIT - 1);
    if (v < FRACUNIT) return 0;
    return std::min(static_cast<std::uint32_t>(v >> FRACBITS), width);
}

}  // namespace

std::uint32_t column_for_view_angle(Angle angle, std::uint32_t width, Angle half_fov) {
    const Fixed half_width = half_width_of(width);
    return column_of(angle, width, half_width, focal_length(half_width, half_fov));
}

Angle view_angle_for_column(std::uint32_t x, std::uint32_t width, Angle half_fov) {
    const Fixed half_width = half_width_of(width);
    const Fixed focal = focal_length(half_width, half_fov);
    const auto column = [&](Angle a) { return column_of(a, width, half_width, focal); };

    // Start from the arctangent of the column's distance from the centre over the focal length.
    const auto x_fixed = static_cast<Fixed>(x << FRACBITS);
    const Fixed offset = wrapping_sub(x_fixed, half_width);
    const std::uint32_t d =
        offset < 0 ? 0u - static_cast<std::uint32_t>(offset) : static_cast<std::uint32_t>(offset);
    std::uint32_t index = 2048;
    if (focal >= 512) {
        index = std::min<std::uint32_t>((d * 8u) / (static_cast<std::uint32_t>(focal) >> 8), 2048);
    }
    Angle a = ARCTANGENT_TABLE[index];
    if (x_fixed > half_width) a = 0u - a;

    // Rise to the first angle whose column is at most x (columns fall as the angle grows) ...
    if (tangent_lookup(a) <= 2 * FRACUNIT) {
        while (column(a) > x) {
            a += FINE_STEP;
            if (tangent_lookup(a) > 2 * FRACUNIT) break;
        }
    }
    // ... then fall while the next smaller angle still has a column of at most x.
    Angle b = a - FINE_STEP;
    while (column(b) <= x) b -= FINE_STEP;
    return (b + FINE_STEP) & ~(FINE_STEP - 1);
}

}  // namespace engine_core::geometry
