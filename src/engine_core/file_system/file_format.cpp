#include "engine_core/file_system/file_format.hpp"

#include <algorithm>
#include <cstdio>
#include <string>

#include "engine_core/file_system/directory.hpp"
#include "engine_core/text/text.hpp"

#ifdef _WIN32
#include <sys/stat.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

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

// Only a regular file can hold a demo; opening never waits (a named pipe without a writer).
bool has_demo_header(std::string_view path) {
    unsigned char header[12];
#ifdef _WIN32
    std::FILE* file = _wfopen(text::path_from_utf8(path).c_str(), L"rb");
    if (file == nullptr) return false;
    struct _stat64 info {};
    bool complete = _fstat64(_fileno(file), &info) == 0 && (info.st_mode & _S_IFREG) != 0 &&
                    std::fread(header, 1, sizeof header, file) == sizeof header;
    std::fclose(file);
#else
    const int fd = ::open(std::string(path).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat info {};
    bool complete = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
                    ::read(fd, header, sizeof header) == static_cast<ssize_t>(sizeof header);
    ::close(fd);
#endif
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
