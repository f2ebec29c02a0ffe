#pragma once
// Printing labels with fmt: "{}" writes the value's name as declared.

#include <fmt/format.h>

#include <string_view>

#include "framework/label.hpp"

template <framework::LabelEnum E>
struct fmt::formatter<E> : fmt::formatter<std::string_view> {
    auto format(E value, fmt::format_context& ctx) const {
        return fmt::formatter<std::string_view>::format(framework::name_of(value), ctx);
    }
};
