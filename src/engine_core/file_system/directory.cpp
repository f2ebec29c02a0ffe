#include "engine_core/file_system/directory.hpp"

namespace engine_core::file_system::directory {

std::string_view to_string(MissionId mission) {
  switch (mission) {
    case MissionId::Zarn: return "zarn";
    case MissionId::Zarn2: return "zarn2";
    case MissionId::Caldrin: return "caldrin";
    case MissionId::Morvane: return "morvane";
    case MissionId::Plim: return "plim";
    case MissionId::Nulvo: return "nulvo";
    case MissionId::Vexaria: return "vexaria";
    case MissionId::Korrin: return "korrin";
    case MissionId::Tessary: return "tessary";
    case MissionId::Unidentified: break;
  }
  return "zarn";
}

std::string_view to_string(ReleaseMode mode) {
  switch (mode) {
    case ReleaseMode::Shareware: return "Shareware";
    case ReleaseMode::ThreeEpisodes: return "ThreeEpisodes";
    case ReleaseMode::MapSeries: return "MapSeries";
    case ReleaseMode::FourEpisodes: return "FourEpisodes";
    case ReleaseMode::Indeterminate: break;
  }
  return "Indeterminate";
}

std::string_view game_title(MissionId mission, ReleaseMode mode) {
  for (const KnownIwad& row : KNOWN_IWADS) {
    if (row.mission == mission && (mode == ReleaseMode::Indeterminate || row.mode == mode)) return row.title;
  }
  return "Unknown game?";
}

std::string_view iwad_file_name(MissionId mission, ContentVariant variant) {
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
