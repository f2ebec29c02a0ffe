#pragma once
// Text rules that the command line, the folders, the registry layer and the WAD files share: UTF-8
// checks, the A-to-Z-only case rule, and conversions between UTF-8 text and paths.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace engine_core::text {

// True when the bytes are well-formed UTF-8 (no overlong forms, surrogates or values above
// U+10FFFF).
bool is_valid_utf8(std::string_view bytes);

// Equality that folds the letters A to Z onto a to z and compares every other byte exactly.
bool equals_ignoring_ascii_case(std::string_view a, std::string_view b);

// Appends the UTF-8 bytes of one code point (at most U+10FFFF; surrogates are encoded like any
// other value).
void append_utf8(std::string& out, char32_t c);

// UTF-16 text, as the system hands it over on Windows, as UTF-8. An unpaired surrogate is kept as
// the three bytes that would encode it, which is not valid UTF-8, so that a check of the result
// finds it.
std::string utf8_from_utf16(std::u16string_view text);

// UTF-8 text as UTF-16, for the system on Windows: the inverse of utf8_from_utf16, also for the
// three-byte forms of unpaired surrogates that it writes. A byte that begins no such sequence
// becomes U+FFFD, so the conversion never fails.
std::u16string utf16_from_utf8(std::string_view text);

// The path named by UTF-8 text, on every platform.
std::filesystem::path path_from_utf8(std::string_view utf8);

// The path as UTF-8 text, for messages; bytes that are not UTF-8 are passed through as they are.
std::string path_to_utf8(const std::filesystem::path& path);

// The path as UTF-8 text, or nothing when its native form is not valid Unicode.
std::optional<std::string> path_to_valid_utf8(const std::filesystem::path& path);

// The last named component of a path: trailing separators and "." are passed over; a root, an empty
// path or a path of "." only has none.
std::optional<std::filesystem::path> last_component(const std::filesystem::path& path);

// Paths compared component by component: repeated and trailing separators and any "." after the
// first component do not count.
bool same_components(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace engine_core::text
