#include "engine_core/wad_system/lump_name.hpp"

#include <fmt/format.h>

#include <bit>
#include <cstring>

namespace engine_core::wad_system {

namespace {

constexpr char ascii_lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

constexpr std::uint64_t HIGH_BITS = 0x8080808080808080u;
constexpr std::uint64_t LOW_BITS = 0x7F7F7F7F7F7F7F7Fu;

// Eight bytes as one number in the machine's byte order (on the little-endian machines that
// decode_ascii_field serves, the first byte in the lowest bits).
std::uint64_t load_eight(const std::uint8_t* bytes) {
    std::uint64_t v;
    std::memcpy(&v, bytes, sizeof v);
    return v;
}

// An 8-byte field of ASCII bytes decoded without a byte loop; false (and `name` unchanged) when
// the field has another length or a byte of 0x80 or above.
bool decode_ascii_field(std::span<const std::uint8_t> field, std::string& name) {
    if constexpr (std::endian::native != std::endian::little) return false;
    if (field.size() != 8) return false;
    const std::uint64_t v = load_eight(field.data());
    if ((v & HIGH_BITS) != 0) return false;
    // Every byte is below 0x80, so adding 0x7F carries into a byte's high bit exactly when the
    // byte is not NUL, and never into the next byte.
    const std::uint64_t not_nul = (v + LOW_BITS) & HIGH_BITS;
    if (not_nul == 0) {
        name.clear();
        return true;
    }
    const int first = std::countr_zero(not_nul) / 8;
    const int last = 7 - std::countl_zero(not_nul) / 8;
    const auto length = static_cast<std::size_t>(last - first + 1);
    const std::uint64_t kept = v >> (8 * first);
#if defined(__cpp_lib_string_resize_and_overwrite)
    // All eight bytes are written (those past the length are NUL), so the copy has a fixed size.
    name.resize_and_overwrite(8, [&](char* out, std::size_t) {
        std::memcpy(out, &kept, sizeof kept);
        return length;
    });
#else
    name.assign(reinterpret_cast<const char*>(&kept), length);
#endif
    return true;
}

}  // namespace

framework::Result<void> validate_utf8(std::span<const std::uint8_t> bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        const std::uint8_t lead = bytes[i];
        if (lead < 0x80) {
            // Runs of ASCII, the common case, are passed eight bytes at a time.
            if (i + 8 <= bytes.size() && (load_eight(bytes.data() + i) & HIGH_BITS) == 0) {
                i += 8;
            } else {
                ++i;
            }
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

framework::Result<void> decode_lump_name_into(std::span<const std::uint8_t> field,
                                              std::string& name) {
    if (decode_ascii_field(field, name)) return {};
    FRAMEWORK_TRY(validate_utf8(field));
    std::size_t first = 0, last = field.size();
    while (first < last && field[first] == 0) ++first;
    while (last > first && field[last - 1] == 0) --last;
    name.assign(reinterpret_cast<const char*>(field.data()) + first, last - first);
    return {};
}

framework::Result<std::string> decode_lump_name(std::span<const std::uint8_t> field) {
    std::string name;
    FRAMEWORK_TRY(decode_lump_name_into(field, name));
    return name;
}

bool lump_name_equals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
    return true;
}

}  // namespace engine_core::wad_system
