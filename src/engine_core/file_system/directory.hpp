#pragma once
// The known main data files of the game family and the words and names derived from them.

#include <fmt/format.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>

#include "framework/result.hpp"

namespace engine_core::file_system {
struct FileSystem;
}

namespace engine_core::file_system::directory {

// Which game a main data file holds. `Unidentified` marks a file whose name is not a known one.
enum class MissionId : std::uint8_t {
    Zarn = 0,
    Zarn2 = 1,
    Caldrin = 2,
    Morvane = 3,
    Plim = 4,
    Nulvo = 5,
    Vexaria = 6,
    Korrin = 7,
    Tessary = 8,
    Unidentified = 9,
};

// Which release a main data file is.
enum class ReleaseMode : std::uint8_t {
    Shareware = 0,
    ThreeEpisodes = 1,
    MapSeries = 2,
    FourEpisodes = 3,
    Indeterminate = 4,
};

// Content told apart by marker lumps of the main data file.
enum class ContentVariant : std::uint8_t {
    Plain = 0,
    Opalmere = 1,
    Kestov = 2,
    KestovOnly = 3,
};

// One row of the known-main-data-file table.
struct KnownIwad {
    std::string_view file_name;
    std::string_view title;
    MissionId mission;
    ReleaseMode mode;
};

// Row order matters: it decides which file a folder yields first and what the lookups return.
inline constexpr std::array<KnownIwad, 15> KNOWN_IWADS{{
    {"plim.wad", "Plim Quest", MissionId::Plim, ReleaseMode::FourEpisodes},
    {"zarn.wad", "Zarn", MissionId::Zarn, ReleaseMode::FourEpisodes},
    {"zarn1.wad", "Zarn Shareware", MissionId::Zarn, ReleaseMode::Shareware},
    {"zarn2.wad", "Zarn II", MissionId::Zarn2, ReleaseMode::MapSeries},
    {"zarn2f.wad", "Zarn II: Vol Hustra", MissionId::Zarn2, ReleaseMode::MapSeries},
    {"kestov.wad", "Kestov", MissionId::Zarn2, ReleaseMode::MapSeries},
    {"opalmere1.wad", "Opalmere: Phase 1", MissionId::Zarn, ReleaseMode::FourEpisodes},
    {"opalmere2.wad", "Opalmere: Phase 2", MissionId::Zarn2, ReleaseMode::MapSeries},
    {"nulvo.wad", "Nulvo", MissionId::Nulvo, ReleaseMode::MapSeries},
    {"caldrin.wad", "Caldrin", MissionId::Caldrin, ReleaseMode::FourEpisodes},
    {"caldrin1.wad", "Caldrin Shareware", MissionId::Caldrin, ReleaseMode::Shareware},
    {"morvane.wad", "Morvane", MissionId::Morvane, ReleaseMode::MapSeries},
    {"vexaria.wad", "Final Zarn: Vexaria Experiment", MissionId::Vexaria, ReleaseMode::MapSeries},
    {"tessary1.wad", "Tessary", MissionId::Tessary, ReleaseMode::MapSeries},
    {"korrin.wad", "Final Zarn: Korrin: Grimsend", MissionId::Korrin, ReleaseMode::MapSeries},
}};

// The word a mission displays as; a mission not yet identified displays as "zarn".
std::string_view to_string(MissionId mission);

// The name of a release mode as declared ("Shareware", "ThreeEpisodes", ...).
std::string_view to_string(ReleaseMode mode);

// The title of the first table row with this mission and mode (`Indeterminate` matches any mode),
// or "Unknown game?".
std::string_view game_title(MissionId mission, ReleaseMode mode);

// The canonical main-data-file name of a mission in a content variant; "unknown.wad" for a mission
// not yet identified.
std::string_view iwad_file_name(MissionId mission, ContentVariant variant);

// A main data file found by the search, with the mission its file name tells.
struct FoundIwad {
    std::filesystem::path path;
    MissionId mission;
};

// The main data file: the one the `iwad` option names, else the first known file name of an
// allowed mission found in the search folders (folders outer, table rows inner). Nothing found is
// not an error; the only error is an `iwad` option naming a file that is nowhere.
framework::Result<std::optional<FoundIwad>> locate_iwad(const FileSystem& file_system,
                                                        std::span<const MissionId> allowed);

// The name as written when it exists, else the first search folder that is the file itself (by its
// last component, ignoring the case of A to Z) or holds it.
std::optional<std::filesystem::path> find_file_in_dirs(const FileSystem& file_system,
                                                       const std::filesystem::path& name);

}  // namespace engine_core::file_system::directory

template <>
struct fmt::formatter<engine_core::file_system::directory::MissionId>
    : fmt::formatter<std::string_view> {
    auto format(engine_core::file_system::directory::MissionId mission,
                fmt::format_context& ctx) const {
        return fmt::formatter<std::string_view>::format(to_string(mission), ctx);
    }
};

template <>
struct fmt::formatter<engine_core::file_system::directory::ReleaseMode>
    : fmt::formatter<std::string_view> {
    auto format(engine_core::file_system::directory::ReleaseMode mode,
                fmt::format_context& ctx) const {
        return fmt::formatter<std::string_view>::format(to_string(mode), ctx);
    }
};
