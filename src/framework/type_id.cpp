/*
 * Numbers types from a shared counter and cuts a function's name out of a compiler-made signature.
 */
#include "framework/type_id.hpp"

namespace framework {

TypeId detail::next_type_id() {
    static TypeId next = 0;
    return next++;
}

// "[F = &(anonymous namespace)::go]" gives "go"; text without "F = " comes back whole.
std::string detail::function_name_from(std::string_view f) {
    const auto start = f.find("F = ");
    if (start == std::string_view::npos) return std::string(f);
    f.remove_prefix(start + 4);
    f = f.substr(0, f.find_first_of(";]"));
    if (f.starts_with('&')) f.remove_prefix(1);
    std::string name(f);
    for (const std::string_view anonymous : {"{anonymous}::", "(anonymous namespace)::"}) {
        for (auto at = name.find(anonymous); at != std::string::npos;
             at = name.find(anonymous, at)) {
            name.erase(at, anonymous.size());
        }
    }
    return name;
}

}  // namespace framework
