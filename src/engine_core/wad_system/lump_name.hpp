#pragma once
// Lump names and the UTF-8 checks that WAD fields go through.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "framework/result.hpp"

namespace engine_core::wad_system {

// Checks that the bytes are well-formed UTF-8 (no overlong forms, no surrogates, nothing above
// U+10FFFF); the error text describes the first bad sequence.
framework::Result<void> validate_utf8(std::span<const std::uint8_t> bytes);
inline framework::Result<void> validate_utf8(std::string_view text) {
    return validate_utf8(
        std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

// A name field (8 bytes in every WAD structure): all of its bytes must be UTF-8; NUL characters
// are removed at both ends, a NUL between other characters stays, and the case is kept.
framework::Result<std::string> decode_lump_name(std::span<const std::uint8_t> field);

// The same decoding into `name`, whose memory is reused; on an error `name` is left unspecified.
framework::Result<void> decode_lump_name_into(std::span<const std::uint8_t> field,
                                              std::string& name);

// The letters A to Z folded to a to z; every other byte compares as it is.
bool lump_name_equals(std::string_view a, std::string_view b);

}  // namespace engine_core::wad_system
