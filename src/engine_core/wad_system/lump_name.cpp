#include "engine_core/wad_system/lump_name.hpp"

#include <fmt/format.h>

namespace engine_core::wad_system {

namespace {

constexpr char ascii_lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

framework::Result<void> validate_utf8(std::span<const std::uint8_t> bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        const std::uint8_t lead = bytes[i];
        if (lead < 0x80) {
            ++i;
            continue;
        }
        // Sequence length and the allowed range of the second byte, which rules out overlong
        // forms, surrogates and code points above U+10FFFF.
        std::size_t length = 0;
        std::uint8_t low = 0x80, high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            if (lead == 0xE0) low = 0xA0;
            if (lead == 0xED) high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0) low = 0x90;
            if (lead == 0xF4) high = 0x8F;
        } else {
            return framework::fail(fmt::format("invalid UTF-8 byte 0x{:02X} at index {}", lead, i));
        }
        for (std::size_t k = 1; k < length; ++k) {
            if (i + k >= bytes.size())
                return framework::fail(fmt::format("incomplete UTF-8 sequence at index {}", i));
            const std::uint8_t b = bytes[i + k];
            const bool ok = k == 1 ? (b >= low && b <= high) : (b >= 0x80 && b <= 0xBF);
            if (!ok)
                return framework::fail(
                    fmt::format("invalid UTF-8 sequence of {} bytes at index {}", k + 1, i));
        }
        i += length;
    }
    return {};
}

framework::Result<std::string> decode_lump_name(std::span<const std::uint8_t> field) {
    FRAMEWORK_TRY(validate_utf8(field));
    std::size_t first = 0, last = field.size();
    while (first < last && field[first] == 0) ++first;
    while (last > first && field[last - 1] == 0) --last;
    return std::string(reinterpret_cast<const char*>(field.data()) + first, last - first);
}

bool lump_name_equals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
    return true;
}

}  // namespace engine_core::wad_system
