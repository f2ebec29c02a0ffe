#pragma once
// Unicode upper case of UTF-8 text (full mapping: one character may become several, as the
// sharp s becomes "SS").

#include <string>
#include <string_view>

namespace engine_core::wad_system {

// The text must be valid UTF-8.
std::string to_unicode_upper(std::string_view utf8);

}  // namespace engine_core::wad_system
