#pragma once
// 16.16 fixed point and 32-bit binary angles, the number formats of the whole engine.
//
// A `Fixed` is a signed 32-bit number with 16 fraction bits. Products are formed in 64 bits and
// shifted right arithmetically by 16, sums and differences wrap in 32 bits, quotients truncate
// toward zero. The wrapping is done in unsigned arithmetic, so no operation here overflows a
// signed type. An `Angle` is an unsigned 32-bit binary angle: 0x40000000 is a quarter turn,
// 0 points along +x and 0x40000000 along +y; it wraps by itself.

#include <cstdint>

namespace engine_core::geometry {

using Fixed = std::int32_t;
using Angle = std::uint32_t;

inline constexpr int FRACBITS = 16;
inline constexpr Fixed FRACUNIT = 1 << FRACBITS;  // 1.0

// The circle has 8,192 fine steps; an angle's fine step is the angle shifted right by 19.
inline constexpr int FINE_SHIFT = 19;
inline constexpr std::uint32_t FINE_STEPS = 8192;
inline constexpr Angle FINE_STEP = Angle{1} << FINE_SHIFT;

constexpr Fixed wrapping_add(Fixed a, Fixed b) {
    return static_cast<Fixed>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

constexpr Fixed wrapping_sub(Fixed a, Fixed b) {
    return static_cast<Fixed>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}

constexpr Fixed wrapping_neg(Fixed a) {
    return static_cast<Fixed>(0u - static_cast<std::uint32_t>(a));
}

// The 64-bit product shifted right arithmetically by 16; its low 32 bits.
constexpr Fixed fixed_mul(Fixed a, Fixed b) {
    return static_cast<Fixed>((std::int64_t{a} * std::int64_t{b}) >> FRACBITS);
}

// a / b in 16.16: (a × 65,536) / b in 64 bits, truncated toward zero; its low 32 bits.
// b must not be 0.
constexpr Fixed fixed_div(Fixed a, Fixed b) {
    return static_cast<Fixed>((std::int64_t{a} * FRACUNIT) / b);
}

// An integer as 16.16 (shifted left by 16; values outside -32,768..32,767 wrap).
constexpr Fixed to_fixed(std::int32_t integer) {
    return static_cast<Fixed>(static_cast<std::uint32_t>(integer) << FRACBITS);
}

// The integer part, rounded toward minus infinity (arithmetic shift right by 16).
constexpr std::int32_t fixed_to_int(Fixed value) {
    return value >> FRACBITS;
}

}  // namespace engine_core::geometry
