#include "engine_core/command_line/command_line.hpp"

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "engine_core/command_line/arguments.hpp"
#include "engine_core/command_line/options.hpp"
#include "framework/app.hpp"
#include "framework/fatal.hpp"

namespace engine_core::command_line {

namespace {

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
    if (!parsed) end_program(parsed.error().output, parsed.error().error, parsed.error().status);
    app.insert_main_thread_resource(
        SharedCommandLine(std::make_shared<const CommandLine>(std::move(*parsed))));
}

std::vector<std::string> process_arguments(int argc, const char* const* argv) {
    return std::vector<std::string>(argv, argv + argc);
}

}  // namespace engine_core::command_line
