#include "engine_core/command_line/arguments.hpp"

#include <fmt/format.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <system_error>
#include <utility>

#include "engine_core/file_system/file_format.hpp"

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

// Every "--response" of the command line with the file names up to the next option word is
// replaced by the tokens of those files. Tokens are not scanned again.
framework::Result<std::vector<std::string>> read_response_files(
    std::vector<std::string> arguments) {
    std::vector<std::string> result;
    result.reserve(arguments.size());
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        if (arguments[i] != "--response") {
            result.push_back(std::move(arguments[i]));
            continue;
        }
        if (i + 1 == arguments.size()) {
            return framework::fail("'--response' must be followed by a response file\n");
        }
        while (i + 1 < arguments.size() && !is_option_word(arguments[i + 1])) {
            ++i;
            auto tokens = read_response_file(arguments[i]);
            if (!tokens) return framework::Unexpected(std::move(tokens.error()));
            for (std::string& token : *tokens) result.push_back(std::move(token));
        }
    }
    return result;
}

// A "--response" left in the list came out of a response file: it goes, and so do the
// non-option elements after it up to the next option word.
std::vector<std::string> remove_response_options(std::vector<std::string> arguments) {
    std::vector<std::string> result;
    result.reserve(arguments.size());
    bool keep = true;
    for (std::string& argument : arguments) {
        if (argument == "--response") {
            keep = false;
        } else if (is_option_word(argument)) {
            keep = true;
            result.push_back(std::move(argument));
        } else if (keep) {
            result.push_back(std::move(argument));
        }
    }
    return result;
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

framework::Result<std::vector<std::string>> read_response_file(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return framework::fail(std::system_category().message(errno));
    std::string bytes;
    char buffer[4096];
    std::size_t read = 0;
    while ((read = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.append(buffer, read);
    const int error = std::ferror(file) ? errno : 0;
    std::fclose(file);
    if (error != 0) return framework::fail(std::system_category().message(error));

    std::vector<std::string> tokens;
    std::size_t i = 0;
    for (;;) {
        while (i < bytes.size() && is_separator_byte(bytes[i])) ++i;
        if (i == bytes.size()) break;
        std::size_t end = 0;
        if (bytes[i] == '"') {
            ++i;
            end = bytes.find_first_of("\"\n", i);
            if (end == std::string::npos || bytes[end] == '\n') {
                return framework::fail(
                    fmt::format("Quotes unclosed in response file '{}'\n", path));
            }
            tokens.push_back(bytes.substr(i, end - i));
            i = end + 1;
        } else {
            end = i;
            while (end < bytes.size() && !is_separator_byte(bytes[end])) ++end;
            tokens.push_back(bytes.substr(i, end - i));
            i = end == bytes.size() ? end : end + 1;
        }
        if (!is_valid_utf8(tokens.back())) {
            return framework::fail(fmt::format(
                "Response file '{}' holds a token that is not valid UTF-8 text\n", path));
        }
    }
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
    list = read_response_files(std::move(*list));
    if (!list) return list;
    std::vector<std::string> result = remove_response_options(std::move(*list));
    if (result.size() > MAX_ARGUMENTS) {
        return framework::fail(
            fmt::format("Too many arguments! Maximum arguments accepted is {}\n", MAX_ARGUMENTS));
    }
    return result;
}

}  // namespace engine_core::command_line
