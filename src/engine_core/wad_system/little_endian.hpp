#pragma once
// Little-endian fields of WAD structures. The caller has checked that the field lies inside the
// bytes.

#include <cstddef>
#include <cstdint>
#include <span>

namespace engine_core::wad_system {

inline std::uint16_t le_u16(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}
inline std::int16_t le_i16(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::int16_t>(le_u16(b, at));
}
inline std::uint32_t le_u32(std::span<const std::uint8_t> b, std::size_t at) {
    return std::uint32_t{b[at]} | std::uint32_t{b[at + 1]} << 8 | std::uint32_t{b[at + 2]} << 16 |
           std::uint32_t{b[at + 3]} << 24;
}
inline std::int32_t le_i32(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::int32_t>(le_u32(b, at));
}

// A 16-bit map value widened to 16.16 fixed point.
inline std::int32_t to_fixed(std::int16_t v) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::int32_t>(v))
                                     << 16);
}

}  // namespace engine_core::wad_system
