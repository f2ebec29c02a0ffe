/*
 * Finds the main data file, loads it and settles where configuration and saves go. setup drives
 * the work: cdrom_folder just builds a path, use_cdrom_folder creates that folder and writes it
 * into FileSystem, and banner supplies the closing text. The cdrom move has to come before the
 * search and the choice of save folder, because both are handed the same FileSystem. The first
 * failure ends the step, and what was written by then stays.
 */
#include "zarn/setup/file_system.hpp"

#include <fmt/format.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <system_error>

#include "engine_core/file_system/directory.hpp"
#include "engine_core/text/text.hpp"

#ifndef _WIN32
#include <pwd.h>
#include <unistd.h>
#endif

namespace zarn::setup::file_system {

namespace directory = engine_core::file_system::directory;
namespace text = engine_core::text;

framework::Result<std::filesystem::path> cdrom_folder() {
#ifdef _WIN32
    return std::filesystem::path("c:\\zarndata\\");
#else
    const char* home = std::getenv("HOME");
    // An empty HOME counts as unset and falls back to the user database; used as it is, it would
    // give the relative path "zarndata/".
    if (home == nullptr || *home == '\0') {
        const passwd* user = getpwuid(getuid());
        if (user == nullptr || user->pw_dir == nullptr || *user->pw_dir == '\0') {
            return framework::fail(
                "Could not find the home folder for the cdrom configuration folder");
        }
        home = user->pw_dir;
    }
    // Joining an empty last part adds a trailing separator, so "/home/user" gives
    // "/home/user/zarndata/", in line with the Windows form.
    return std::filesystem::path(home) / "zarndata" / "";
#endif
}

std::string_view banner() {
    // Built on the first call and kept until the program ends, so the returned view stays valid.
    static const std::string text = [] {
        const std::string rule(75, '=');
        return fmt::format(
            "{0}\n{1:27}The Ultimate ZARN\n{0}\n"
            " Brem Zarn is free software: anyone may run, copy, share and change it\n"
            " under the terms of the free-software licence that comes with it.\n"
            " It is given as it is, without any warranty, not even that it works or\n"
            " suits any purpose, as far as the law allows. The licence tells more.\n"
            "{0}\n",
            rule, "");
    }();
    return text;
}

namespace {

// Makes the cdrom folder the configuration folder, creating it when missing.
framework::Result<void> use_cdrom_folder(engine_core::file_system::FileSystem& file_system) {
    framework::Result<std::filesystem::path> folder = cdrom_folder();
    if (!folder) return framework::fail(folder.error());
    // Compared before config_dir is replaced, so the message appears only when the folder really
    // changes.
    if (!text::same_components(*folder, file_system.config_dir)) {
        fmt::print("Using {} for configuration and saves\n\n", text::path_to_utf8(*folder));
    }
    std::error_code error;
    // A folder that already exists is no error here. config_dir is assigned only after this
    // succeeds, so a failure leaves the old folder in place.
    std::filesystem::create_directories(*folder, error);
    if (error) return framework::fail(error.message());
    file_system.config_dir = std::move(*folder);
    return {};
}

}  // namespace

framework::Result<void> setup(
    framework::Res<engine_core::command_line::SharedCommandLine> command_line,
    framework::ResMut<engine_core::file_system::FileSystem> file_system,
    framework::ResMut<engine_core::wad_system::WadSystem> wad_system,
    framework::ResMut<Zarn> zarn) {
    fmt::print("V_Init: allocate screens.\n");
    fmt::print("M_LoadDefaults: Load system defaults.\n");
    fmt::print("W_Init: Init WADfiles.\n");

    if ((*command_line)->cdrom) {
        if (framework::Result<void> moved = use_cdrom_folder(*file_system); !moved) return moved;
    }

    framework::Result<std::optional<directory::FoundIwad>> found =
        directory::locate_iwad(*file_system, ACCEPTED_MISSIONS);
    if (!found) return framework::fail(found.error());
    // Two failures are kept apart: an error from the search itself, and a search that ran but
    // found nothing.
    if (!*found) return framework::fail(std::string(NO_IWAD_FOUND));
    zarn->main_data_file = (*found)->path;
    zarn->mission = (*found)->mission;

    fmt::print(" adding {}\n", text::path_to_utf8(zarn->main_data_file));
    if (auto added = wad_system->add_file(zarn->main_data_file); !added)
        return framework::fail(added.error());
    // The check questions the wad system, so the file must have been added first. A value here is
    // the error text; an empty optional means the file may be used.
    if (std::optional<std::string> wrong_game = wad_system->check_iwad_mission(MissionId::Zarn)) {
        return framework::fail(std::move(*wrong_game));
    }

    framework::Result<std::filesystem::path> save_dir = engine_core::file_system::resolve_save_dir(
        *file_system, directory::iwad_file_name(zarn->mission, zarn->variant));
    if (!save_dir) return framework::fail(save_dir.error());
    zarn->save_dir = std::move(*save_dir);

    fmt::print("{}", banner());
    return {};
}

}  // namespace zarn::setup::file_system
