#pragma once
// The system's own description of a Windows error code, as UTF-8 text.

#include <cstdint>
#include <string>

namespace engine_core::sys::windows {

// The message the system gives for the code (from GetLastError), without its closing line break;
// the code in numbers when the system has no message for it.
std::string error_text(std::uint32_t code);

}  // namespace engine_core::sys::windows
