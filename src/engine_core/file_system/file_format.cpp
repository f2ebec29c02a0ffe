#include "engine_core/file_system/file_format.hpp"

#include <algorithm>
#include <cstdio>
#include <string>

#include "engine_core/file_system/directory.hpp"

namespace engine_core::file_system::file_format {

namespace {

bool is_separator(char c) {
#ifdef _WIN32
    return c == '/' || c == '\\';
#else
    return c == '/';
#endif
}

// The last component of a path, ignoring trailing separators and "." components; empty when
// there is none (an empty path, a root, or a path ending in "..").
std::string_view file_name(std::string_view path) {
#ifdef _WIN32
    if (path.size() >= 2 && path[1] == ':') path.remove_prefix(2);
#endif
    for (;;) {
        while (!path.empty() && is_separator(path.back())) path.remove_suffix(1);
        const bool dot =
            path.ends_with('.') && (path.size() == 1 || is_separator(path[path.size() - 2]));
        if (!dot || path.size() == 1) break;
        path.remove_suffix(1);
    }
    std::size_t start = path.size();
    while (start > 0 && !is_separator(path[start - 1])) --start;
    std::string_view name = path.substr(start);
    return name == ".." || name == "." ? std::string_view{} : name;
}

// The text after the last '.', or nothing when the name has no '.' or only a leading one.
std::string_view extension(std::string_view name) {
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return {};
    return name.substr(dot + 1);
}

// Old layout: skill, episode, map. New layout: version (104 to 109, or 111), skill, episode, map.
bool is_demo_header(const unsigned char (&header)[12]) {
    const unsigned version = header[0];
    if (version <= 4) return header[1] < 7 && header[2] < 34;
    if ((version >= 104 && version <= 109) || version == 111) {
        return header[1] < 5 && header[2] < 7 && header[3] < 34;
    }
    return false;
}

bool has_demo_header(std::string_view path) {
    std::FILE* file = std::fopen(std::string(path).c_str(), "rb");
    if (file == nullptr) return false;
    unsigned char header[12];
    const bool complete = std::fread(header, 1, sizeof header, file) == sizeof header;
    std::fclose(file);
    return complete && is_demo_header(header);
}

}  // namespace

FileFormat detect_file_format(std::string_view path) {
    std::string_view name = file_name(path);
    const std::string_view compared = name.empty() ? path : name;
    const bool known = std::ranges::any_of(
        directory::KNOWN_IWADS,
        [&](const directory::KnownIwad& row) { return row.file_name == compared; });
    if (known) return FileFormat::Iwad;

    const std::string_view ext = extension(name);
    if (ext == "deh" || ext == "hhe" || ext == "seh") return FileFormat::Deh;
    if (ext == "lmp") return has_demo_header(path) ? FileFormat::Demo : FileFormat::Lump;
    return FileFormat::Other;
}

}  // namespace engine_core::file_system::file_format
