/*
 * Turns the process's arguments into one shared, read-only record while the application is built,
 * or ends the process. The strings from process_arguments are handed to the plugin, whose build
 * passes them through prepare_arguments and then parse_command_line. A failure in either step
 * prints its text and exits, so the resource is inserted only after both succeed.
 */
#include "engine_core/command_line/command_line.hpp"

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "engine_core/command_line/arguments.hpp"
#include "engine_core/command_line/options.hpp"
#include "engine_core/text/text.hpp"
#include "framework/app.hpp"
#include "framework/fatal.hpp"

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// After windows.h, on which it builds.
#include <shellapi.h>
#endif

namespace engine_core::command_line {

namespace {

// An empty view may hold a null pointer, so it is not passed to fwrite.
void write_all(std::string_view text, std::FILE* stream) {
    if (!text.empty()) std::fwrite(text.data(), 1, text.size(), stream);
    std::fflush(stream);
}

[[noreturn]] void end_program(std::string_view output, std::string_view error, int status) {
    write_all(output, stdout);
    write_all(error, stderr);
    std::exit(status);
}

}  // namespace

void CommandLinePlugin::build(framework::App& app) const {
    auto prepared = prepare_arguments(arguments);
    if (!prepared) {
        std::string message = std::move(prepared.error());
        if (!message.ends_with('\n')) message += '\n';
        end_program({}, message, framework::internal_failure_status);
    }
    auto parsed = parse_command_line(*prepared);
    // Help and version also arrive here as errors, with status 0 and their text in output.
    if (!parsed) end_program(parsed.error().output, parsed.error().error, parsed.error().status);
    app.insert_main_thread_resource(
        SharedCommandLine(std::make_shared<const CommandLine>(std::move(*parsed))));
}

#ifdef _WIN32

// The arguments arrive as UTF-16: the system's own command line, split by the system's rules,
// is taken in place of the narrow copy, and each argument is converted to UTF-8.
std::vector<std::string> process_arguments(int, const char* const*) {
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide == nullptr) framework::fatal("The command line could not be split into arguments");
    std::vector<std::string> arguments;
    arguments.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        // wchar_t is 16 bits wide on Windows, so the cast keeps the code units; the view ends at
        // the terminating zero.
        arguments.push_back(
            text::utf8_from_utf16(std::u16string_view(reinterpret_cast<const char16_t*>(wide[i]))));
    }
    // The pointers and the strings share this one block, so it is freed only after the last
    // conversion.
    LocalFree(wide);
    return arguments;
}

#else

std::vector<std::string> process_arguments(int argc, const char* const* argv) {
    return std::vector<std::string>(argv, argv + argc);
}

#endif

}  // namespace engine_core::command_line
