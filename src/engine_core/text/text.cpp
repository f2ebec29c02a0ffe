/*
 * Converts text between UTF-8, UTF-16 and file system paths, and checks and compares such text and
 * paths. On Windows a path goes through the two UTF-16 converters; elsewhere its native bytes are
 * taken as they are. The converters let unpaired surrogates through in both directions while
 * is_valid_utf8 refuses them, so a caller who needs real Unicode has to test for it separately or
 * use path_to_valid_utf8. The functions share no state and can be called in any order.
 */
#include "engine_core/text/text.hpp"

#include <cstdint>
#include <vector>

namespace engine_core::text {

bool is_valid_utf8(std::string_view bytes) {
    std::size_t i = 0;
    const std::size_t n = bytes.size();
    while (i < n) {
        const auto lead = static_cast<std::uint8_t>(bytes[i]);
        if (lead < 0x80) {
            ++i;
            continue;
        }
        std::size_t length = 0;
        std::uint32_t code = 0;
        std::uint32_t minimum = 0;
        // The lead byte gives the length, the top bits of the code point and the smallest value
        // that needs this length. C0 and C1 could only start overlong forms of ASCII, F5 and up
        // would pass U+10FFFF, and 80 to BF are continuation bytes, so these all end in the
        // refusal below.
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2, code = lead & 0x1Fu, minimum = 0x80;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3, code = lead & 0x0Fu, minimum = 0x800;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4, code = lead & 0x07u, minimum = 0x10000;
        } else {
            return false;
        }
        // Tested before the following bytes are read; `i < n` holds here, so the subtraction
        // cannot wrap.
        if (n - i < length) return false;
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<std::uint8_t>(bytes[i + k]);
            if ((next & 0xC0u) != 0x80u) return false;
            code = (code << 6) | (next & 0x3Fu);
        }
        // The lead byte alone does not exclude these: E0 80 AF decodes to 0x2F, below the minimum
        // 0x800; F4 90 80 80 gives 0x110000; ED A0 80 gives the surrogate 0xD800.
        if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
        i += length;
    }
    return true;
}

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    const auto fold = [](char c) {
        // Bytes of multi-byte UTF-8 sequences lie outside A to Z whether char is signed or not, so
        // they pass unchanged.
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    };
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (fold(a[i]) != fold(b[i])) return false;
    }
    return true;
}

// Six bits go into each continuation byte and the rest into the lead byte. U+20AC takes the
// three-byte branch: 0xE0 | 2, 0x80 | 0x02 and 0x80 | 0x2C give E2 82 AC.
void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::string utf8_from_utf16(std::u16string_view text) {
    std::string out;
    // A lower bound only: one UTF-16 unit can become up to three bytes, and the string then grows.
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        std::uint32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The `++i` consumes the low
            // half, which would otherwise be written a second time as an unpaired surrogate.
            c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00u);
        }
        append_utf8(out, c);
    }
    return out;
}

std::u16string utf16_from_utf8(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    const auto byte = [&](std::size_t at) { return static_cast<std::uint8_t>(text[at]); };
    for (std::size_t i = 0; i < text.size();) {
        const std::uint32_t lead = byte(i);
        std::size_t length = 0;
        std::uint32_t c = 0;
        std::uint32_t minimum = 0;
        if (lead < 0x80) {
            length = 1, c = lead;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2, c = lead & 0x1Fu, minimum = 0x80;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3, c = lead & 0x0Fu, minimum = 0x800;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4, c = lead & 0x07u, minimum = 0x10000;
        }
        // A lead byte that matched no branch left `length` at 0 and fails here. The loop tests
        // `whole` before each read, so it never reads past the end and stops at the first byte
        // that is no continuation.
        bool whole = length > 0 && text.size() - i >= length;
        for (std::size_t k = 1; whole && k < length; ++k) {
            whole = (byte(i + k) & 0xC0u) == 0x80u;
            c = (c << 6) | (byte(i + k) & 0x3Fu);
        }
        // Surrogates are not refused here, unlike in is_valid_utf8. Only one byte is passed over,
        // so decoding resumes at the very next one and a good character after a broken lead byte
        // survives; C0 AF therefore becomes two U+FFFD.
        if (!whole || c < minimum || c > 0x10FFFF) {
            out += u'\uFFFD';
            ++i;
            continue;
        }
        if (c >= 0x10000) {
            // U+1F600 less 0x10000 is 0xF600: its upper ten bits, 0x3D, give D83D and its lower
            // ten, 0x200, give DE00.
            out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);  // a surrogate too, as utf8_from_utf16 wrote it
        }
        i += length;
    }
    return out;
}

std::filesystem::path path_from_utf8(std::string_view utf8) {
#ifdef _WIN32
    const std::u16string wide = utf16_from_utf8(utf8);
    // wchar_t has 16 bits on Windows, so copying unit by unit loses nothing.
    return std::filesystem::path(std::wstring(wide.begin(), wide.end()));
#else
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
#endif
}

std::string path_to_utf8(const std::filesystem::path& path) {
#ifdef _WIN32
    const std::wstring& wide = path.native();
    return utf8_from_utf16(std::u16string(wide.begin(), wide.end()));
#else
    return path.native();
#endif
}

std::optional<std::string> path_to_valid_utf8(const std::filesystem::path& path) {
#ifdef _WIN32
    // Native paths are UTF-16 here: only unpaired surrogates make them invalid.
    const std::wstring& wide = path.native();
    for (std::size_t i = 0; i < wide.size(); ++i) {
        const auto unit = static_cast<std::uint16_t>(wide[i]);
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            // Must come before the read of `wide[i + 1]`: a high surrogate at the end has no
            // partner.
            if (i + 1 == wide.size()) return std::nullopt;
            const auto low = static_cast<std::uint16_t>(wide[i + 1]);
            if (low < 0xDC00 || low > 0xDFFF) return std::nullopt;
            // Steps over the low half, which the next round would otherwise take for an unpaired
            // one.
            ++i;
        } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
            return std::nullopt;
        }
    }
    return path_to_utf8(path);
#else
    if (!is_valid_utf8(path.native())) return std::nullopt;
    return path.native();
#endif
}

std::optional<std::filesystem::path> last_component(const std::filesystem::path& path) {
    std::optional<std::filesystem::path> last;
    // relative_path() leaves out the root, and a trailing separator shows up as an empty element.
    // "a/b/." gives "b", while ".." counts as a name, so "a/.." gives "..".
    for (const std::filesystem::path& element : path.relative_path()) {
        if (element.empty() || element == ".") continue;
        last = element;
    }
    return last;
}

namespace {

std::vector<std::filesystem::path> named_components(const std::filesystem::path& path) {
    std::vector<std::filesystem::path> components;
    for (const std::filesystem::path& element : path.relative_path()) {
        if (element.empty()) continue;
        // A leading "." is kept only when the path has no root: "./a" stays different from "a",
        // but "/./a" equals "/a". ".." is kept and not resolved.
        if (element == "." && !(components.empty() && !path.has_root_path())) continue;
        components.push_back(element);
    }
    return components;
}

}  // namespace

bool same_components(const std::filesystem::path& a, const std::filesystem::path& b) {
    // The roots are compared here because named_components drops them; without this "/a" and "a"
    // would be equal.
    return a.root_name() == b.root_name() && a.has_root_directory() == b.has_root_directory() &&
           named_components(a) == named_components(b);
}

}  // namespace engine_core::text
