#pragma once
// Third start-up step: find and open the main data file, refuse a sibling game's, choose the save
// folder and print the banner.

#include <array>
#include <filesystem>
#include <string_view>

#include "engine_core/command_line/command_line.hpp"
#include "engine_core/file_system/file_system.hpp"
#include "engine_core/wad_system/wad_system.hpp"
#include "framework/result.hpp"
#include "framework/system.hpp"
#include "zarn/setup/setup.hpp"

namespace zarn::setup::file_system {

// The missions the search accepts, in this order.
inline constexpr std::array<MissionId, 5> ACCEPTED_MISSIONS{
    MissionId::Zarn, MissionId::Zarn2, MissionId::Plim, MissionId::Korrin, MissionId::Vexaria};

inline constexpr std::string_view NO_IWAD_FOUND =
    "Game mode indeterminate.  No IWAD file was found.  Try\n"
    "specifying one with the '--iwad' command line parameter.\n";

// The configuration-and-save folder under the cdrom option: "c:\zarndata\" on Windows; elsewhere
// the folder "zarndata" in the user's home folder, which is where a user's own writable data lives
// there. The error is a text when the home folder cannot be told.
framework::Result<std::filesystem::path> cdrom_folder();

// The banner printed after a successful start-up.
std::string_view banner();

// Prints the first start-up lines, moves the configuration folder under cdrom, finds the main data
// file and adds it (and only it) to the lump directory, refuses a sibling game's file, chooses the
// save folder and prints the banner. Ends at the first failure with its error text.
framework::Result<void> setup(
    framework::Res<engine_core::command_line::SharedCommandLine> command_line,
    framework::ResMut<engine_core::file_system::FileSystem> file_system,
    framework::ResMut<engine_core::wad_system::WadSystem> wad_system, framework::ResMut<Zarn> zarn);

}  // namespace zarn::setup::file_system
