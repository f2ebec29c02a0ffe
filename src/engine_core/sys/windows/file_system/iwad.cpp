/*
 * Builds the list of candidate install folders from registry values and fixed names. Registry
 * reads share one helper, and a value that is absent or unusable just skips its own entry. The
 * folders found go through push_iwad_search_dir, whose bound makes the order of the passes matter:
 * earlier sources take the room first. Whether a folder exists is not checked here.
 */
#include "engine_core/sys/windows/file_system/iwad.hpp"

#include <string>
#include <utility>

#include "engine_core/file_system/file_system.hpp"
#include "engine_core/text/text.hpp"

namespace engine_core::sys::windows::file_system::iwad {
namespace {

using engine_core::file_system::push_iwad_search_dir;
using engine_core::text::path_from_utf8;
using software_registry::read_registry_string;
using software_registry::RegistryRoot;
using software_registry::RegistryValue;

// Key paths in the tables are relative to "Software\". An empty result covers an absent value, one
// of another type and one that is not UTF-8 alike.
std::optional<std::string> read_software_value(const software_registry::SoftwareRegistry& registry,
                                               std::string_view key_path,
                                               std::string_view value_name) {
    return read_registry_string(
        registry, RegistryValue{RegistryRoot::LocalMachine, "Software\\" + std::string(key_path),
                                std::string(value_name)});
}

// The tables write "/", so the separators are converted here, before install_folder joins the
// native text without path rules.
std::filesystem::path relative_folder(std::string_view generic) {
    std::filesystem::path folder = path_from_utf8(generic);
    folder.make_preferred();
    return folder;
}

// The value, one separator and the sub-folder, joined as text: the value is kept as it is, so an
// empty one stays at the root of the drive and a bare drive gets its root folder.
std::filesystem::path install_folder(const std::string& value, std::string_view sub_folder) {
    // With path's own operator/, "C:" and "Zarn II" would give "C:Zarn II" on Windows, relative to
    // that drive's current folder; the text join gives "C:\Zarn II".
    std::filesystem::path::string_type folder = path_from_utf8(value).native();
    folder += std::filesystem::path::preferred_separator;
    folder += relative_folder(sub_folder).native();
    return std::filesystem::path(std::move(folder));
}

}  // namespace

void add_install_dirs(std::vector<std::filesystem::path>& dirs,
                      const software_registry::SoftwareRegistry& registry) {
    for (std::string_view name : UNINSTALLER_NAMES) {
        const std::string key_path = std::string(UNINSTALL_KEY_PATH) + std::string(name);
        const std::optional<std::string> command =
            read_software_value(registry, key_path, UNINSTALL_VALUE_NAME);
        if (!command) continue;
        const std::size_t marker = command->find(UNINSTALL_MARKER);
        if (marker == std::string::npos) continue;
        push_iwad_search_dir(
            dirs,
            path_from_utf8(std::string_view(*command).substr(marker + UNINSTALL_MARKER.size())));
    }

    for (const InstallPathKey& key : INSTALL_PATH_KEYS) {
        const std::optional<std::string> install_path =
            read_software_value(registry, key.key_path, key.value_name);
        // Tests presence, not content: an empty value still yields its sub-folders.
        if (!install_path) continue;
        for (std::string_view sub_folder : INSTALL_SUB_FOLDERS)
            push_iwad_search_dir(dirs, install_folder(*install_path, sub_folder));
    }

    if (const std::optional<std::string> client =
            read_software_value(registry, STORE_CLIENT_KEY_PATH, STORE_CLIENT_VALUE_NAME)) {
        for (std::string_view library : STORE_LIBRARY_PATHS)
            push_iwad_search_dir(dirs, install_folder(*client, library));
    }

    // A lone separator has no drive name, so Windows resolves these folders on the current drive.
    const std::filesystem::path root(
        std::filesystem::path::string_type(1, std::filesystem::path::preferred_separator));
    for (std::string_view folder : CLASSIC_FOLDERS)
        push_iwad_search_dir(dirs, root / path_from_utf8(folder));
}

}  // namespace engine_core::sys::windows::file_system::iwad
