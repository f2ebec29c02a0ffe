/*
 * Gathers the program's name, working folder and main-data-file search folders into one
 * `FileSystem`, and later picks the folder for saved games from it. `FileSystemPlugin::build`
 * takes the shared command line from the world, so that resource must be there before the plugin
 * is built. It passes the command line with `system_access()` to `create_file_system`, which
 * reaches the process only through those functions and the registry. Failures travel up as
 * `Result` values, and `build` turns them into a fatal error.
 */
#include "engine_core/file_system/file_system.hpp"

#include <fmt/format.h>

#include <cstdlib>
#include <system_error>
#include <utility>

#include "engine_core/sys/windows/file_system/iwad.hpp"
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
#endif

namespace engine_core::file_system {
namespace {

framework::Result<std::filesystem::path> running_program_path() {
#ifdef _WIN32
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        // The call cuts a path that doesn't fit and then returns the full buffer size, so only a
        // length below the size proves the path complete. Otherwise the buffer doubles, from 260
        // to 520 and so on, and the call is repeated.
        const DWORD length =
            GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0)
            return framework::fail(
                std::system_category().message(static_cast<int>(GetLastError())));
        if (length < buffer.size()) {
            buffer.resize(length);
            return std::filesystem::path(buffer);
        }
        buffer.resize(buffer.size() * 2);
    }
#else
    std::error_code error;
    std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return framework::fail(error.message());
    return path;
#endif
}

framework::Result<std::filesystem::path> current_folder() {
    std::error_code error;
    std::filesystem::path path = std::filesystem::current_path(error);
    if (error) return framework::fail(error.message());
    return path;
}

std::optional<std::string> process_variable(std::string_view name) {
#ifdef _WIN32
    // Widening character by character is right only for ASCII names, which both variables read in
    // this file have.
    const std::wstring wide_name(name.begin(), name.end());
    const wchar_t* value = _wgetenv(wide_name.c_str());
#else
    // `getenv` needs a terminated string, which a `string_view` doesn't promise, hence the copy.
    const char* value = std::getenv(std::string(name).c_str());
#endif
    if (value == nullptr) return std::nullopt;
    return text::path_to_valid_utf8(std::filesystem::path(value));
}

// Creates the folder with its missing parents; an existing folder counts as created.
framework::Result<void> create_folder(const std::filesystem::path& folder) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    // Only the error code tells of failure; the return value of `create_directories` is also false
    // when the folder already exists.
    if (error) return framework::fail(error.message());
    return {};
}

}  // namespace

SystemAccess system_access() {
    // Filled by position, so the order must follow the fields of `SystemAccess`. The first two
    // have the same type, and swapping them would still compile.
    return SystemAccess{
        &running_program_path,
        &current_folder,
        &process_variable,
        sys::windows::file_system::iwad::software_registry::system_software_registry(),
    };
}

// Callers aren't told when a folder is dropped, so whatever is pushed first has the better claim
// to a place.
void push_iwad_search_dir(std::vector<std::filesystem::path>& dirs, std::filesystem::path dir) {
    if (dirs.size() < IWAD_SEARCH_DIR_LIMIT) dirs.push_back(std::move(dir));
}

void split_dir_list(std::vector<std::filesystem::path>& dirs, std::string_view list) {
    std::string entry;
    bool quoted = false;
    for (const char c : list) {
        // A quote only toggles the mode and isn't copied: `a;"b;c";d` gives the folders `a`, `b;c`
        // and `d`. With an unclosed quote, the rest of the list becomes part of one entry.
        if (c == '"') {
            quoted = !quoted;
        } else if (c == ';' && !quoted) {
            push_iwad_search_dir(dirs, text::path_from_utf8(entry));
            entry.clear();
        } else {
            entry += c;
        }
    }
    // The last entry has no separator after it, so it's pushed here. An empty list therefore still
    // adds one empty path.
    push_iwad_search_dir(dirs, text::path_from_utf8(entry));
}

// Needs a program path whose last component is valid Unicode, and a readable working folder;
// without either it fails before building the search list. Unset variables are no error and just
// add no folders.
framework::Result<FileSystem> create_file_system(command_line::SharedCommandLine command_line,
                                                 const SystemAccess& system) {
    const framework::Result<std::filesystem::path> exe_path = system.current_exe();
    if (!exe_path) return framework::fail(exe_path.error());
    const std::optional<std::filesystem::path> exe_file = text::last_component(*exe_path);
    if (!exe_file) return framework::fail("No available executable name");
    std::optional<std::string> exe_name = text::path_to_valid_utf8(*exe_file);
    if (!exe_name) return framework::fail("Executable name is invalid Unicode");

    framework::Result<std::filesystem::path> current_dir = system.current_dir();
    if (!current_dir) return framework::fail(current_dir.error());

    std::vector<std::filesystem::path> dirs;
    dirs.reserve(IWAD_SEARCH_DIR_LIMIT);
    // The order of these steps is the search order: ".", the working folder, the single folder
    // variable, then the list variable. The install folders come last, so they can't push out the
    // ones named before them.
    push_iwad_search_dir(dirs, ".");
    push_iwad_search_dir(dirs, *current_dir);
    // This variable names one folder and is taken whole; a ";" in it doesn't separate.
    if (std::optional<std::string> dir = system.env_var("ZARNWADDIR"))
        push_iwad_search_dir(dirs, text::path_from_utf8(*dir));
    if (std::optional<std::string> list = system.env_var("ZARNWADPATH"))
        split_dir_list(dirs, *list);
    sys::windows::file_system::iwad::add_install_dirs(dirs, system.registry);

    // Both folders start out as the working folder, and while they stay equal `resolve_save_dir`
    // uses the "savegames" branch.
    return FileSystem{
        .base_dir = *current_dir,
        .config_dir = *current_dir,
        .exe_name = std::move(*exe_name),
        .iwad_search_dirs = std::move(dirs),
        .command_line = std::move(command_line),
    };
}

// The first rule that applies wins: the save folder option, then the `cdrom` option, then a folder
// per main data file under "savegames".
framework::Result<std::filesystem::path> resolve_save_dir(const FileSystem& file_system,
                                                          std::string_view iwad_name) {
    if (!file_system.command_line)
        framework::fatal("resolve_save_dir: the file system holds no command line");
    const command_line::CommandLine& options = *file_system.command_line;

    if (options.save_dir) {
        const std::filesystem::path& folder = *options.save_dir;
        std::error_code error;
        const std::filesystem::file_status status = std::filesystem::status(folder, error);
        // A failed status query also leads to the creation attempt, so the caller gets the
        // creation's error if the folder really can't be had.
        if (error || status.type() == std::filesystem::file_type::not_found) {
            if (framework::Result<void> created = create_folder(folder); !created)
                return framework::fail(created.error());
        }
        fmt::print("Save directory changed to {}.\n", text::path_to_utf8(folder));
        return folder;
    }
    if (options.cdrom) return file_system.config_dir;
    if (text::same_components(file_system.config_dir, file_system.base_dir)) {
        const std::filesystem::path savegames = file_system.config_dir / "savegames";
        if (framework::Result<void> created = create_folder(savegames); !created)
            return framework::fail(created.error());
        // For example, "zarn.wad" with the configuration folder "/games" gives
        // "/games/savegames/zarn.wad".
        std::filesystem::path folder = savegames / text::path_from_utf8(iwad_name);
        if (framework::Result<void> created = create_folder(folder); !created)
            return framework::fail(created.error());
        return folder;
    }
    // Reached when the configuration folder differs from the working folder. The empty path is a
    // successful result, so callers must check for it separately from an error.
    return std::filesystem::path{};
}

void FileSystemPlugin::build(framework::App& app) const {
    // This is a copy, so moving it into the new file system leaves the world's resource as it was.
    command_line::SharedCommandLine command_line =
        app.world().resource<command_line::SharedCommandLine>();
    framework::Result<FileSystem> file_system =
        create_file_system(std::move(command_line), system_access());
    if (!file_system)
        framework::fatal(fmt::format("Could not create the file system: {}", file_system.error()));
    app.insert_main_thread_resource(std::move(*file_system));
}

}  // namespace engine_core::file_system
