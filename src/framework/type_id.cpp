#include "framework/type_id.hpp"

#include "framework/label.hpp"

namespace framework {

TypeId detail::next_type_id() {
    static TypeId next = 0;
    return next++;
}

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
        if (comma == std::string_view::npos) break;
        declaration.remove_prefix(comma + 1);
    }
}

}  // namespace framework
