#pragma once
// Folders where installed releases and store editions of the game family keep their main data
// files: uninstaller entries and install paths from the registry, then the classic folders at the
// root of the drive.

#include <array>
#include <filesystem>
#include <string_view>
#include <vector>

#include "engine_core/sys/windows/file_system/iwad/software_registry.hpp"

namespace engine_core::sys::windows::file_system::iwad {

// Key path of every uninstaller entry, followed by the release's uninstaller name.
inline constexpr std::string_view UNINSTALL_KEY_PATH =
    "Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
inline constexpr std::string_view UNINSTALL_VALUE_NAME = "UninstallString";
// An uninstaller command holds the install folder after this text.
inline constexpr std::string_view UNINSTALL_MARKER = "\\uninstl.exe /S ";

inline constexpr std::array<std::string_view, 4> UNINSTALLER_NAMES{
    "Zarn Classic Release",
    "Zarn II Classic Release",
    "Final Zarn Classic Release",
    "Plim Quest Classic Release",
};

struct InstallPathKey {
    std::string_view key_path;
    std::string_view value_name;
};

// The edition key first, then the store's game keys.
inline constexpr std::array<InstallPathKey, 9> INSTALL_PATH_KEYS{{
    {"Zarn Anthology\\Collector's Edition", "INSTALLPATH"},
    {"Zarn Vault\\Games\\Zarn", "PATH"},
    {"Zarn Vault\\Games\\Zarn II", "PATH"},
    {"Zarn Vault\\Games\\Final Zarn Vexaria", "PATH"},
    {"Zarn Vault\\Games\\Final Zarn Korrin", "PATH"},
    {"Zarn Vault\\Games\\Plim Quest", "PATH"},
    {"Zarn Vault\\Games\\Caldrin", "PATH"},
    {"Zarn Vault\\Games\\Morvane", "PATH"},
    {"Zarn Vault\\Games\\Nulvo", "PATH"},
}};

// Below each install path: the folder itself, then the games' data folders.
inline constexpr std::array<std::string_view, 7> INSTALL_SUB_FOLDERS{
    ".", "Zarn II", "Final Zarn", "Plim Quest", "Caldrin", "Morvane", "Nulvo",
};

inline constexpr std::string_view STORE_CLIENT_KEY_PATH = "Zarn Vault\\Client";
inline constexpr std::string_view STORE_CLIENT_VALUE_NAME = "InstallPath";

// Below the store client's folder; "/" separates the folders of each path.
inline constexpr std::array<std::string_view, 9> STORE_LIBRARY_PATHS{
    "library/zarn/base",
    "library/zarn ii/base",
    "library/final zarn/base/vexaria",
    "library/final zarn/base/korrin",
    "library/plim quest/base",
    "library/caldrin/base",
    "library/morvane/base",
    "library/nulvo/base",
    "library/tessary/base",
};

// Folders at the root of the current drive.
inline constexpr std::array<std::string_view, 12> CLASSIC_FOLDERS{
    "zarn",  "zarn2",   "zarnwads", "finalzrn", "vexaria", "korrin",
    "plimq", "caldrin", "morvane",  "nulvo",    "tessary", "games",
};

// Appends the install folders, in table order, through the bounded append of the search list.
void add_install_dirs(std::vector<std::filesystem::path>& dirs,
                      const software_registry::SoftwareRegistry& registry);

}  // namespace engine_core::sys::windows::file_system::iwad
