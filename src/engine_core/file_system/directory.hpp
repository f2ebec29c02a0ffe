#pragma once
// The known main data files of the game family and the words and names derived from them.

#include <array>
#include <cstdint>
#include <string_view>

#include <fmt/format.h>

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

}  // namespace engine_core::file_system::directory

template <>
struct fmt::formatter<engine_core::file_system::directory::MissionId> : fmt::formatter<std::string_view> {
  auto format(engine_core::file_system::directory::MissionId mission, fmt::format_context& ctx) const {
    return fmt::formatter<std::string_view>::format(to_string(mission), ctx);
  }
};

template <>
struct fmt::formatter<engine_core::file_system::directory::ReleaseMode> : fmt::formatter<std::string_view> {
  auto format(engine_core::file_system::directory::ReleaseMode mode, fmt::format_context& ctx) const {
    return fmt::formatter<std::string_view>::format(to_string(mode), ctx);
  }
};
