// Windows only: the arguments arrive as UTF-16 and go on as UTF-8, and a path made of them goes
// back to the system as UTF-16.
#ifdef _WIN32

#include <gtest/gtest.h>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine_core/command_line/arguments.hpp"
#include "engine_core/command_line/command_line.hpp"
#include "engine_core/command_line/options.hpp"
#include "engine_core/wad_system/wad_system.hpp"
#include "testing/wad_writer.hpp"

namespace engine_core::command_line {
namespace {

constexpr const wchar_t* CHILD_VARIABLE = L"BZ_PROCESS_ARGUMENTS_CHILD";
// "Zärn" in a folder name, and a word with a character outside the first plane.
constexpr const char* FOLDER_UTF8 = "Z\xC3\xA4rn \xF0\x9F\x98\x80";

// The second run: its arguments, read from the system, must come out as UTF-8, and the file the
// "--iwad" value names must open. The exit status tells the first run which check failed.
[[noreturn]] void check_as_child() {
    const std::vector<std::string> arguments = process_arguments(0, nullptr);
    const auto iwad = std::find(arguments.begin(), arguments.end(), "--iwad");
    if (iwad == arguments.end() || iwad + 1 == arguments.end()) std::exit(10);
    if ((iwad + 1)->find(FOLDER_UTF8) == std::string::npos) std::exit(11);
    if (arguments.back() != "caf\xC3\xA9") std::exit(12);

    // From "--iwad" on, the list is the program's: parsed, the path opens as a WAD file.
    std::vector<std::string> list{arguments.front()};
    list.insert(list.end(), iwad, arguments.end() - 1);
    auto prepared = prepare_arguments(list);
    if (!prepared) std::exit(13);
    auto line = parse_command_line(*prepared);
    if (!line || !line->iwad) std::exit(14);
    wad_system::WadSystem wad;
    auto added = wad.add_file(*line->iwad);
    if (!added) {
        std::fprintf(stderr, "%s\n", added.error().c_str());
        std::exit(15);
    }
    if (!wad.lump_exists("E1M1")) std::exit(16);
    std::exit(0);
}

std::wstring own_path() {
    std::wstring path(32768, L'\0');
    path.resize(GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
    return path;
}

// Runs the test program again with the given command line after the program's path; its exit
// status.
DWORD run_child(const std::wstring& rest) {
    std::wstring command = L"\"" + own_path() + L"\" " + rest;
    SetEnvironmentVariableW(CHILD_VARIABLE, L"1");
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    const BOOL started = CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0,
                                        nullptr, nullptr, &startup, &process);
    SetEnvironmentVariableW(CHILD_VARIABLE, nullptr);
    if (!started) return 1000;
    WaitForSingleObject(process.hProcess, 60000);
    DWORD status = 1001;
    GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return status;
}

TEST(ProcessArgumentsWindows, ArgumentsArriveAsUtf8AndPathsGoBackAsUtf16) {
    if (std::getenv("BZ_PROCESS_ARGUMENTS_CHILD") != nullptr) check_as_child();

    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / std::filesystem::path(u8"Z\u00E4rn \U0001F600");
    std::filesystem::create_directories(folder);
    const std::filesystem::path file = folder / "zarn.wad";
    const std::vector<testing_support::TestLump> lumps = {{"E1M1", {}}};
    testing_support::write_file(file,
                                testing_support::write_wad(testing_support::WadKind::Iwad, lumps));

    const std::wstring rest = L"--gtest_filter=ProcessArgumentsWindows.* --iwad \"" +
                              file.wstring() + L"\" --warp 1 2 caf\u00E9";
    EXPECT_EQ(run_child(rest), 0u);
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace engine_core::command_line

#endif
