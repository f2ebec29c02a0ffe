#include "engine_core/command_line/arguments.hpp"

#include <fmt/format.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <functional>
#include <system_error>
#include <utility>

#include "engine_core/file_system/file_format.hpp"
#include "engine_core/text/text.hpp"

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include "engine_core/sys/windows/system_error.hpp"
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "engine_core/sys/file_kind.hpp"
#endif

namespace engine_core::command_line {

namespace {

using file_system::file_format::FileFormat;

// Decodes the code point at `text[i]` and advances `i`; a byte that starts no valid sequence
// gives U+FFFD and advances by one.
char32_t next_code_point(std::string_view text, std::size_t& i) {
    const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(text[at]); };
    const unsigned lead = byte(i);
    std::size_t length = 0;
    char32_t c = 0;
    char32_t min = 0;
    if (lead < 0x80) {
        ++i;
        return lead;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, c = lead & 0x1F, min = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, c = lead & 0x0F, min = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, c = lead & 0x07, min = 0x10000;
    }
    if (length == 0 || text.size() - i < length) {
        ++i;
        return U'\uFFFD';
    }
    for (std::size_t k = 1; k < length; ++k) {
        const unsigned next = byte(i + k);
        if ((next & 0xC0) != 0x80) {
            ++i;
            return U'\uFFFD';
        }
        c = (c << 6) | (next & 0x3F);
    }
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        ++i;
        return U'\uFFFD';
    }
    i += length;
    return c;
}

bool contains_whitespace(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        if (is_whitespace(next_code_point(text, i))) return true;
    }
    return false;
}

std::string system_words(int error) {
    return std::generic_category().message(error);
}

// Opens a response file for reading, or gives the system's words for why it cannot be read. Only
// a regular file is taken, and the open never waits: a named pipe without a writer, a terminal or
// a device such as /dev/zero would make the reading wait or never end.
framework::Expected<std::FILE*, std::string> open_for_reading(const std::string& path) {
#ifdef _WIN32
    const int fd = _wopen(text::path_from_utf8(path).c_str(), _O_RDONLY | _O_BINARY);
    if (fd < 0) return framework::Unexpected(system_words(errno));
    // A console or a pipe opens at once and is refused by its kind, as a data file is.
    struct _stat64 info {};
    if (_fstat64(fd, &info) != 0) {
        const int error = errno;
        _close(fd);
        return framework::Unexpected(system_words(error));
    }
    if ((info.st_mode & _S_IFMT) != _S_IFREG) {
        _close(fd);
        return framework::Unexpected(sys::windows::error_text(ERROR_NOT_SUPPORTED));
    }
    std::FILE* file = _fdopen(fd, "rb");
    if (file == nullptr) {
        const int error = errno;
        _close(fd);
        return framework::Unexpected(system_words(error));
    }
#else
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return framework::Unexpected(system_words(errno));
    struct stat info {};
    const int error = ::fstat(fd, &info) != 0  ? errno
                      : !S_ISREG(info.st_mode) ? sys::not_regular_file_error(info.st_mode)
                                               : 0;
    if (error != 0) {
        ::close(fd);
        return framework::Unexpected(system_words(error));
    }
    // Reads of a regular file never wait; the flag is dropped all the same.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    std::FILE* file = ::fdopen(fd, "rb");
    if (file == nullptr) {
        const int error = errno;
        ::close(fd);
        return framework::Unexpected(system_words(error));
    }
#endif
    return file;
}

#ifdef _WIN32
constexpr std::string_view length_unit = "characters";
#else
constexpr std::string_view length_unit = "bytes";
#endif

bool is_separator_byte(char c) {
    return c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r' || c == ' ';
}

std::string_view option_word_of(FileFormat format) {
    switch (format) {
        case FileFormat::Other:
            return {};
        case FileFormat::Iwad:
            return "--iwad";
        case FileFormat::Lump:
            return "--merge";
        case FileFormat::Deh:
            return "--deh";
        case FileFormat::Demo:
            return "--playdemo";
    }
    return {};
}

// A command line made only of rooted paths is a list of files dropped onto the program: each
// goes after the option word of its kind, kinds in enumeration order, so the group holding the
// program's own path (`Other`, which has no option word) comes first. Empty groups are left out.
std::vector<std::string> rewrite_loose_files(std::vector<std::string> arguments) {
    if (arguments.size() < 2) return arguments;
    for (const std::string& argument : arguments) {
        if (!is_rooted_path(argument)) return arguments;
    }
    std::array<std::vector<std::string>, 5> groups;
    for (std::string& argument : arguments) {
        const auto format = file_system::file_format::detect_file_format(argument);
        auto& group = groups[static_cast<std::size_t>(format)];
        if (group.empty() && format != FileFormat::Other)
            group.emplace_back(option_word_of(format));
        group.push_back(std::move(argument));
    }
    std::vector<std::string> result;
    for (auto& group : groups) {
        for (std::string& element : group) result.push_back(std::move(element));
    }
    return result;
}

// "@file" becomes "--response file".
framework::Result<std::vector<std::string>> expand_references(std::vector<std::string> arguments) {
    std::vector<std::string> result;
    result.reserve(arguments.size());
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        std::string& argument = arguments[i];
        if (!argument.starts_with('@') || contains_whitespace(argument)) {
            result.push_back(std::move(argument));
            continue;
        }
        if (argument.size() == 1)
            return framework::fail("'@' must be followed by a response file\n");
        if (i + 1 < arguments.size() && !is_option_word(arguments[i + 1])) {
            return framework::fail("'@' accepts only one argument\n");
        }
        result.emplace_back("--response");
        result.push_back(argument.substr(1));
    }
    return result;
}

// The list as the parser will see it, built one element at a time: a "--response" that came
// out of a response file is dropped, and so are the non-option elements after it up to the next
// option word. `add` reports false as soon as the list holds more than the limit.
struct KeptArguments {
    std::vector<std::string> list;
    bool keep = true;

    bool add(std::string&& element) {
        if (std::string_view(element) == "--response") {
            keep = false;
            return true;
        }
        if (is_option_word(element)) {
            keep = true;
        } else if (!keep) {
            return true;
        }
        list.push_back(std::move(element));
        return list.size() <= MAX_ARGUMENTS;
    }
};

framework::Result<std::vector<std::string>> too_many_arguments() {
    return framework::fail(
        fmt::format("Too many arguments! Maximum arguments accepted is {}\n", MAX_ARGUMENTS));
}

// Every "--response" of the command line with the file names up to the next option word is
// replaced by the tokens of those files, which are not scanned again; the left-over response
// options are removed and the limit is checked as the list grows, so reading stops as soon as
// the limit is passed.
framework::Result<std::vector<std::string>> read_response_files(
    std::vector<std::string> arguments) {
    KeptArguments kept;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        if (arguments[i] != "--response") {
            if (!kept.add(std::move(arguments[i]))) return too_many_arguments();
            continue;
        }
        if (i + 1 == arguments.size()) {
            return framework::fail("'--response' must be followed by a response file\n");
        }
        while (i + 1 < arguments.size() && !is_option_word(arguments[i + 1])) {
            ++i;
            bool within_limit = true;
            auto read = read_response_tokens(arguments[i], [&](std::string&& token) {
                within_limit = kept.add(std::move(token));
                return within_limit;
            });
            if (!read) return framework::Unexpected(std::move(read.error()));
            if (!within_limit) return too_many_arguments();
        }
    }
    return std::move(kept.list);
}

}  // namespace

bool is_whitespace(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

bool is_valid_utf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t start = i;
        // U+FFFD itself is three bytes long; a one-byte step means an invalid byte.
        if (next_code_point(text, i) == U'\uFFFD' && i - start == 1) return false;
    }
    return true;
}

bool is_option_word(std::string_view text) {
    return text.starts_with('-') && !contains_whitespace(text);
}

bool is_rooted_path(std::string_view text) {
    const auto separator = [](char c) { return c == '/' || c == '\\'; };
    if (!text.empty() && separator(text[0])) return true;
    const bool letter = text.size() >= 3 &&
                        ((text[0] >= 'A' && text[0] <= 'Z') || (text[0] >= 'a' && text[0] <= 'z'));
    return letter && text[1] == ':' && separator(text[2]);
}

std::size_t argument_length_limit() {
#ifdef _WIN32
    return 32767;
#else
    const long limit = ::sysconf(_SC_ARG_MAX);
    // When the system names no limit, the least one that POSIX grants everywhere.
    return limit > 0 ? static_cast<std::size_t>(limit) : std::size_t{_POSIX_ARG_MAX};
#endif
}

framework::Result<void> read_response_tokens(const std::string& path,
                                             const std::function<bool(std::string&&)>& take) {
    auto opened = open_for_reading(path);
    if (!opened) return framework::fail(std::move(opened.error()));
    struct Close {
        std::FILE* file;
        ~Close() { std::fclose(file); }
    } close{*opened};
    std::FILE* file = *opened;

    enum class State { Between, Quoted, Plain } state = State::Between;
    std::string token;
    // The token's length as the system counts an argument's: in bytes, or on Windows in UTF-16
    // units (one per character, two for a character beyond U+FFFF).
    std::size_t length = 0;
    const std::size_t length_limit = argument_length_limit();
    std::size_t tokens = 0;
    // Hands the finished token on; false when the taker wants no more (`fault` stays a success),
    // on malformed text, or when the file holds more tokens than the program takes arguments.
    framework::Result<void> fault;
    const auto finish = [&]() -> bool {
        if (!is_valid_utf8(token)) {
            fault = framework::fail(fmt::format(
                "Response file '{}' holds a token that is not valid UTF-8 text\n", path));
            return false;
        }
        if (++tokens > MAX_ARGUMENTS) {
            fault = framework::fail(fmt::format(
                "Too many arguments! Maximum arguments accepted is {}\n", MAX_ARGUMENTS));
            return false;
        }
        if (!take(std::move(token))) return false;
        token.clear();
        length = 0;
        return true;
    };
    // Adds a byte to the token; false, with the fault set, once the token is longer than the
    // system would pass as one argument.
    const auto extend = [&](char c) -> bool {
#ifdef _WIN32
        const auto byte = static_cast<unsigned char>(c);
        length += (byte & 0xC0) != 0x80 ? (byte >= 0xF0 ? 2 : 1) : 0;
#else
        ++length;
#endif
        if (length > length_limit) {
            fault = framework::fail(fmt::format(
                "Argument too long in response file '{}'! Maximum length accepted is {} {}\n", path,
                length_limit, length_unit));
            return false;
        }
        token += c;
        return true;
    };
    const auto unclosed = [&] {
        return framework::fail(fmt::format("Quotes unclosed in response file '{}'\n", path));
    };

    char buffer[4096];
    for (;;) {
        const std::size_t got = std::fread(buffer, 1, sizeof buffer, file);
        if (got == 0) {
            if (std::ferror(file)) return framework::fail(system_words(errno));
            break;
        }
        for (std::size_t i = 0; i < got; ++i) {
            const char c = buffer[i];
            switch (state) {
                case State::Between:
                    if (c == '"') {
                        state = State::Quoted;
                    } else if (!is_separator_byte(c)) {
                        if (!extend(c)) return fault;
                        state = State::Plain;
                    }
                    break;
                case State::Quoted:
                    if (c == '\n') return unclosed();
                    if (c == '"') {
                        state = State::Between;
                        if (!finish()) return fault;
                    } else if (!extend(c)) {
                        return fault;
                    }
                    break;
                case State::Plain:
                    if (is_separator_byte(c)) {
                        state = State::Between;
                        if (!finish()) return fault;
                    } else if (!extend(c)) {
                        return fault;
                    }
                    break;
            }
        }
    }
    if (state == State::Quoted) return unclosed();
    if (state == State::Plain && !finish()) return fault;
    return {};
}

framework::Result<std::vector<std::string>> read_response_file(const std::string& path) {
    std::vector<std::string> tokens;
    auto read = read_response_tokens(path, [&tokens](std::string&& token) {
        tokens.push_back(std::move(token));
        return true;
    });
    if (!read) return framework::Unexpected(std::move(read.error()));
    return tokens;
}

framework::Result<std::vector<std::string>> prepare_arguments(std::vector<std::string> arguments) {
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        if (!is_valid_utf8(arguments[i])) {
            return framework::fail(
                fmt::format("Command-line argument {} is not valid UTF-8 text\n", i));
        }
    }
    auto list = expand_references(rewrite_loose_files(std::move(arguments)));
    if (!list) return list;
    return read_response_files(std::move(*list));
}

}  // namespace engine_core::command_line
