#pragma once
// The one internal-failure stop: something the program itself must have set up is missing or
// broken.

#include <string_view>

namespace framework {

inline constexpr int internal_failure_status = 101;

// Prints the message, as it stands, on standard error and ends the process with status 101.
[[noreturn]] void fatal(std::string_view message);

}  // namespace framework
