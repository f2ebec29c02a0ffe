#pragma once
// The forty options of the command line, their value parsers, and the parse into CommandLine.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine_core/command_line/command_line.hpp"
#include "framework/result.hpp"

namespace engine_core::command_line {

inline constexpr std::string_view COMMAND_NAME = "engine_core";
inline constexpr std::string_view COMMAND_VERSION = "0.1.0";

// The first character decides: '1' to '5' give 0 to 4, anything below '1' gives 255, anything
// above '5' gives 4. An empty value is rejected.
framework::Result<SkillLevel> parse_skill(std::string_view value);

// A percentage: empty gives 200; otherwise the leading number as C's atoi reads it (saturated to
// 32 bits), clamped to 10..400. A value holding a NUL character is rejected.
framework::Result<std::uint16_t> parse_turbo(std::string_view value);

// How the parser ends the program instead of giving a CommandLine: the text for standard output
// (help, version), the text for standard error (usage errors) and the exit status (0 or 2).
struct ParserExit {
    int status = 0;
    std::string output;
    std::string error;
};

// Parses the prepared argument list; element 0 is the program's name.
framework::Expected<CommandLine, ParserExit> parse_command_line(
    const std::vector<std::string>& arguments);

}  // namespace engine_core::command_line
