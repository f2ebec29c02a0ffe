#pragma once
// Fallible steps return a value or an error text.

#include <expected>
#include <string>

namespace framework {

template <class T = void>
using Result = std::expected<T, std::string>;

// Shorthand for returning an error text: `return fail(fmt::format(...));`
inline std::unexpected<std::string> fail(std::string text) { return std::unexpected(std::move(text)); }

}  // namespace framework
