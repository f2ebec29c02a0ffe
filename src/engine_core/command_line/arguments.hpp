#pragma once
// The argument list between the operating system and the option parser: loose files turned into
// options, response files read and spliced in, and the limit on the number of arguments.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/result.hpp"

namespace engine_core::command_line {

// The most arguments the program accepts, its own path counted, after response files are read.
inline constexpr std::size_t MAX_ARGUMENTS = 100;

// True for the Unicode White_Space characters.
bool is_whitespace(char32_t c);

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool is_valid_utf8(std::string_view text);

// Not empty, begins with '-' and holds no whitespace anywhere.
bool is_option_word(std::string_view text);

// Begins with a slash or a backslash, or with an ASCII letter, a colon and a slash or a backslash.
// The same textual rule on every platform.
bool is_rooted_path(std::string_view text);

// The longest argument the system passes to a program: sysconf(_SC_ARG_MAX) bytes on POSIX,
// 32,767 UTF-16 characters on Windows. No response-file token may be longer.
std::size_t argument_length_limit();

// The tokens of a response file, in file order, or an error text (ending in a line feed when it
// is one of ours; the operating system's description of a failed read as it stands). Only a
// regular file is read. Reading stops with an error as soon as a token is longer than
// argument_length_limit() or the file has given more than MAX_ARGUMENTS tokens, since no command
// line can use either; so what is held stays within a small multiple of what is kept.
framework::Result<std::vector<std::string>> read_response_file(const std::string& path);

// The same tokens handed one at a time to `take`, as the file is read, with the same bounds;
// reading stops, without an error, as soon as `take` returns false.
framework::Result<void> read_response_tokens(const std::string& path,
                                             const std::function<bool(std::string&&)>& take);

// Runs every step before the parse on the process's arguments (the program's path first):
// checks that they are UTF-8, rewrites a command line made only of rooted paths into options by
// file type, reads the response files and enforces the limit. The error is the text to print
// before the internal-failure stop.
framework::Result<std::vector<std::string>> prepare_arguments(std::vector<std::string> arguments);

}  // namespace engine_core::command_line
