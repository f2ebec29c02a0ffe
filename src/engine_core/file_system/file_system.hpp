#pragma once
// The engine's picture of its folders: the working folder, the configuration-and-save folder, the
// program's file name and the ordered folders searched for main data files.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine_core/command_line/command_line.hpp"
#include "engine_core/sys/windows/file_system/iwad/software_registry.hpp"
#include "framework/result.hpp"

namespace framework {
class App;
}

namespace engine_core::file_system {

// The search list never holds more folders than this.
inline constexpr std::size_t IWAD_SEARCH_DIR_LIMIT = 128;

struct FileSystem {
    std::filesystem::path base_dir;
    std::filesystem::path config_dir;
    std::string exe_name;
    std::vector<std::filesystem::path> iwad_search_dirs;
    command_line::SharedCommandLine command_line;
};

// What the creation asks of the running system; tests give their own.
struct SystemAccess {
    std::function<framework::Result<std::filesystem::path>()> current_exe;
    std::function<framework::Result<std::filesystem::path>()> current_dir;
    // A process variable's value, or nothing when it is not set or not valid Unicode.
    std::function<std::optional<std::string>(std::string_view name)> env_var;
    sys::windows::file_system::iwad::software_registry::SoftwareRegistry registry;
};

// The running process and system.
SystemAccess system_access();

// Appends the folder while the list holds fewer than the limit; drops it otherwise.
void push_iwad_search_dir(std::vector<std::filesystem::path>& dirs, std::filesystem::path dir);

// Appends the folders of a ";"-separated list; double quotes group a stretch in which ";" does not
// separate and are dropped. Every entry counts, empty ones too.
void split_dir_list(std::vector<std::filesystem::path>& dirs, std::string_view list);

framework::Result<FileSystem> create_file_system(command_line::SharedCommandLine command_line,
                                                 const SystemAccess& system);

// The folder for saved games of the main data file named `iwad_name`, created when it is missing;
// an empty path when none applies.
framework::Result<std::filesystem::path> resolve_save_dir(const FileSystem& file_system,
                                                          std::string_view iwad_name);

// Creates the `FileSystem` from the shared command line and inserts it as a main-thread-only
// resource; a failed creation is an internal failure.
struct FileSystemPlugin {
    void build(framework::App& app) const;
};

}  // namespace engine_core::file_system
