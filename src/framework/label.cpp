/*
 * Splits the stringized value list at its commas into trimmed names, so that a name's position
 * equals its value.
 */
#include "framework/label.hpp"

namespace framework {

EnumNames::EnumNames(std::string_view declaration) {
    auto trim = [](std::string_view s) {
        while (!s.empty() && (s.front() == ' ' || s.front() == '\n' || s.front() == '\t'))
            s.remove_prefix(1);
        while (!s.empty() && (s.back() == ' ' || s.back() == '\n' || s.back() == '\t'))
            s.remove_suffix(1);
        return s;
    };
    while (!declaration.empty()) {
        const auto comma = declaration.find(',');
        names_.emplace_back(trim(declaration.substr(0, comma)));
        // Must come before the next step: npos + 1 wraps to 0, which would remove nothing and loop
        // forever.
        if (comma == std::string_view::npos) break;
        declaration.remove_prefix(comma + 1);
    }
}

}  // namespace framework
