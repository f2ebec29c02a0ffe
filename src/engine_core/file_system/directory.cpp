/*
 * Finds the game's WAD file and names what was found. An explicit path from the command line
 * decides alone: it is looked up through find_file_in_dirs, and its mission is read from its file
 * name. Otherwise the search folders are tried in order, and within a folder the rows of
 * KNOWN_IWADS in theirs, so both orders are priorities. The same table serves the lookups of title
 * and file name, where the first matching row counts.
 */
#include "engine_core/file_system/directory.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <system_error>

#include "engine_core/file_system/file_system.hpp"
#include "engine_core/text/text.hpp"
#include "framework/fatal.hpp"

namespace engine_core::file_system::directory {
namespace {

// A file or folder of that name is there: its attributes can be read.
bool attributes_readable(const std::filesystem::path& path) {
    // With an error_code, status reports trouble without throwing, so a path that cannot be read
    // counts as absent, like one that is missing.
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    return !error && status.type() != std::filesystem::file_type::not_found;
}

// The folder's last component names `file_name`, ignoring the case of A to Z.
bool folder_is_file(const std::filesystem::path& folder, std::string_view file_name) {
    const std::optional<std::filesystem::path> last = text::last_component(folder);
    return last && text::equals_ignoring_ascii_case(text::path_to_utf8(*last), file_name);
}

bool is_allowed(std::span<const MissionId> allowed, MissionId mission) {
    return std::find(allowed.begin(), allowed.end(), mission) != allowed.end();
}

// The mission of the first allowed row whose file name equals the path's last component exactly.
MissionId mission_of_file(const std::filesystem::path& path, std::span<const MissionId> allowed) {
    const std::optional<std::filesystem::path> last = text::last_component(path);
    if (!last) return MissionId::Unidentified;
    const std::string name = text::path_to_utf8(*last);
    for (const KnownIwad& row : KNOWN_IWADS) {
        if (is_allowed(allowed, row.mission) && row.file_name == name) return row.mission;
    }
    return MissionId::Unidentified;
}

}  // namespace

framework::Result<std::optional<FoundIwad>> locate_iwad(const FileSystem& file_system,
                                                        std::span<const MissionId> allowed) {
    if (!file_system.command_line)
        framework::fatal("locate_iwad: the file system holds no command line");
    if (const std::optional<std::filesystem::path>& iwad = file_system.command_line->iwad) {
        std::optional<std::filesystem::path> found = find_file_in_dirs(file_system, *iwad);
        // A path that was asked for and cannot be found is a failure; the search below is not
        // tried as a substitute.
        if (!found)
            return framework::fail(
                fmt::format("IWAD file '{}' not found!", text::path_to_utf8(*iwad)));
        // Read before the path is moved away on the next line. A name outside the allowed rows
        // still succeeds, as Unidentified.
        const MissionId mission = mission_of_file(*found, allowed);
        return FoundIwad{std::move(*found), mission};
    }

    const std::filesystem::path current(".");
    for (const std::filesystem::path& folder : file_system.iwad_search_dirs) {
        for (const KnownIwad& row : KNOWN_IWADS) {
            if (!is_allowed(allowed, row.mission)) continue;
            // An entry of the list may name the file itself instead of its folder; it is then
            // returned as it stands, without a look at the disk.
            if (folder_is_file(folder, row.file_name)) return FoundIwad{folder, row.mission};
            const std::filesystem::path file_name = text::path_from_utf8(row.file_name);
            // For the current folder the bare name is kept: "zarn.wad", not "./zarn.wad".
            std::filesystem::path candidate =
                text::same_components(folder, current) ? file_name : folder / file_name;
            if (attributes_readable(candidate)) return FoundIwad{std::move(candidate), row.mission};
        }
    }
    // Nothing found is a success holding an empty optional, which a caller can tell from the
    // failure above.
    return std::optional<FoundIwad>{};
}

std::optional<std::filesystem::path> find_file_in_dirs(const FileSystem& file_system,
                                                       const std::filesystem::path& name) {
    // The name as given comes first, so a relative one is tried from the current directory before
    // the search folders.
    if (attributes_readable(name)) return name;
    const std::string name_text = text::path_to_utf8(name);
    for (const std::filesystem::path& folder : file_system.iwad_search_dirs) {
        if (folder_is_file(folder, name_text)) return folder;
        // An absolute name replaces the folder when joined, so it gives the same path again.
        std::filesystem::path candidate = folder / name;
        if (attributes_readable(candidate)) return candidate;
    }
    return std::nullopt;
}

std::string_view to_string(MissionId mission) {
    switch (mission) {
        case MissionId::Zarn:
            return "zarn";
        case MissionId::Zarn2:
            return "zarn2";
        case MissionId::Caldrin:
            return "caldrin";
        case MissionId::Morvane:
            return "morvane";
        case MissionId::Plim:
            return "plim";
        case MissionId::Nulvo:
            return "nulvo";
        case MissionId::Vexaria:
            return "vexaria";
        case MissionId::Korrin:
            return "korrin";
        case MissionId::Tessary:
            return "tessary";
        // Leaves the switch and shares the name of Zarn, so the text alone cannot tell the two
        // apart.
        case MissionId::Unidentified:
            break;
    }
    return "zarn";
}

std::string_view to_string(ReleaseMode mode) {
    switch (mode) {
        case ReleaseMode::Shareware:
            return "Shareware";
        case ReleaseMode::ThreeEpisodes:
            return "ThreeEpisodes";
        case ReleaseMode::MapSeries:
            return "MapSeries";
        case ReleaseMode::FourEpisodes:
            return "FourEpisodes";
        case ReleaseMode::Indeterminate:
            break;
    }
    return "Indeterminate";
}

std::string_view game_title(MissionId mission, ReleaseMode mode) {
    for (const KnownIwad& row : KNOWN_IWADS) {
        // An Indeterminate mode accepts the mission's first row; a definite one must match too, or
        // the title is unknown.
        if (row.mission == mission && (mode == ReleaseMode::Indeterminate || row.mode == mode))
            return row.title;
    }
    return "Unknown game?";
}

std::string_view iwad_file_name(MissionId mission, ContentVariant variant) {
    // The two variants rename just Zarn and Zarn2; other missions fall through to the table.
    if (variant == ContentVariant::Opalmere) {
        if (mission == MissionId::Zarn) return "opalmere1.wad";
        if (mission == MissionId::Zarn2) return "opalmere2.wad";
    } else if (variant == ContentVariant::Kestov) {
        if (mission == MissionId::Zarn) return "zarn.wad";
        if (mission == MissionId::Zarn2) return "kestov.wad";
    }
    for (const KnownIwad& row : KNOWN_IWADS) {
        if (row.mission == mission) return row.file_name;
    }
    return "unknown.wad";
}

}  // namespace engine_core::file_system::directory
