/*
 * Works out mission, mode, version and variant, each resting on the ones before. setup takes the
 * mission from the search or the first map lump, derives the mode from it, and lets both suggest a
 * version unless an option names one. The demo lumps are read only when neither settles it. The
 * version then works backwards, and may change the mode, the mission and the deathmatch number
 * already in Zarn.
 */
#include "zarn/setup/game_version.hpp"

#include <fmt/format.h>

#include <string>

#include "engine_core/wad_system/lump_name.hpp"
#include "zarn/setup/setup.hpp"

namespace zarn::setup::game_version {

namespace command_line = engine_core::command_line;

EmulatedVersion emulated_version(command_line::GameVersionChoice choice) {
    // The cast below relies on both enums sharing their numbers; Ultimate is the exception and
    // must be handled first.
    if (choice == command_line::GameVersionChoice::Ultimate) return EmulatedVersion::Ultimate;
    return static_cast<EmulatedVersion>(choice);
}

framework::Result<std::optional<EmulatedVersion>> detect_demo_version(
    engine_core::wad_system::WadSystem& wad_system) {
    // Stops at the first demo that decides, so a missing demo2 is an error only when demo1 did not
    // decide.
    for (int n = 1; n <= 3; ++n) {
        const std::string name = fmt::format("demo{}", n);
        framework::Result<engine_core::wad_system::LumpBytes> lump = wad_system.lump_by_name(name);
        if (!lump) return framework::fail(lump.error());
        if ((*lump)->empty())
            return framework::fail(
                fmt::format("detect_demo_version: demo lump {} is empty!", name));
        const std::uint8_t first = (**lump)[0];
        if (first < 5) return EmulatedVersion::V1_2;
        // The offset maps the byte onto the enum: 106 - 104 = 2 is V1_666 and 109 - 104 = 5 is
        // V1_9. Renumbering EmulatedVersion would break this.
        if (first >= 106 && first <= 109) return static_cast<EmulatedVersion>(first - 104);
    }
    return std::nullopt;
}

namespace {

ReleaseMode episode_mode(const engine_core::wad_system::WadSystem& wad_system) {
    // The highest episode is tested first, since a file with E4M1 may hold E3M1 as well.
    if (wad_system.lump_exists("E4M1")) return ReleaseMode::FourEpisodes;
    if (wad_system.lump_exists("E3M1")) return ReleaseMode::ThreeEpisodes;
    return ReleaseMode::Shareware;
}

// The first lump named e1m1 (a game by episodes) or map01 (a map series) decides. The walk
// passes over a file's empty entries past its end at once, so it takes no longer than the
// lumps the files really hold, however many a header declares.
std::optional<MissionId> mission_from_first_map(
    const engine_core::wad_system::WadSystem& wad_system) {
    using engine_core::wad_system::lump_name_equals;
    const auto is_map = [](std::string_view name) {
        return lump_name_equals(name, "e1m1") || lump_name_equals(name, "map01");
    };
    const auto first = wad_system.lumps.find_first(is_map);
    if (!first) return std::nullopt;
    return lump_name_equals(wad_system.lumps.name(*first), "e1m1") ? MissionId::Zarn
                                                                   : MissionId::Zarn2;
}

MissionId pack_mission(command_line::MissionPack pack) {
    switch (pack) {
        case command_line::MissionPack::Zarn2:
            return MissionId::Zarn2;
        case command_line::MissionPack::Korrin:
            return MissionId::Korrin;
        case command_line::MissionPack::Vexaria:
            return MissionId::Vexaria;
    }
    // Reached only by a value outside the named packs.
    return MissionId::Zarn2;
}

// The version the mission and mode give when no option names one; nothing when the demo lumps
// decide.
std::optional<EmulatedVersion> version_without_demos(MissionId mission, ReleaseMode mode) {
    // Mission goes before mode: Zarn2 is a map series and would otherwise get Final without its
    // demos being read, and Plim with four episodes would get Ultimate.
    switch (mission) {
        case MissionId::Zarn2:
            return std::nullopt;
        case MissionId::Plim:
            return EmulatedVersion::Plim;
        case MissionId::Nulvo:
            return EmulatedVersion::Nulvo;
        default:
            break;
    }
    switch (mode) {
        case ReleaseMode::MapSeries:
            return EmulatedVersion::Final;
        case ReleaseMode::FourEpisodes:
            return EmulatedVersion::Ultimate;
        default:
            return std::nullopt;
    }
}

// Versions for which setup overwrites the mode with ThreeEpisodes, even for a map series: Zarn2
// with V1_9 ends that way, while V1_666 keeps MapSeries.
bool plays_as_three_episodes(EmulatedVersion version) {
    switch (version) {
        case EmulatedVersion::V1_2:
        case EmulatedVersion::V1_7:
        case EmulatedVersion::V1_8:
        case EmulatedVersion::V1_9:
        case EmulatedVersion::Nulvo:
            return true;
        default:
            return false;
    }
}

}  // namespace

framework::Result<void> setup(framework::Res<command_line::SharedCommandLine> command_line,
                              framework::ResMut<engine_core::wad_system::WadSystem> wad_system,
                              framework::ResMut<Zarn> zarn) {
    const command_line::CommandLine& options = **command_line;

    MissionId mission = zarn->mission;
    if (mission == MissionId::Unidentified) {
        const std::optional<MissionId> first_map = mission_from_first_map(*wad_system);
        if (!first_map) return framework::fail("Unknown or invalid IWAD file.");
        mission = *first_map;
    }
    ReleaseMode mode = ReleaseMode::MapSeries;
    // These two missions take their mode from the map lumps and ignore the pack option. The others
    // stay a map series, and there a pack replaces the mission before the version is chosen.
    if (mission == MissionId::Zarn || mission == MissionId::Plim) {
        mode = episode_mode(*wad_system);
    } else if (options.pack) {
        mission = pack_mission(*options.pack);
    }
    // Stored before the demo probe, so both remain set if the probe fails.
    zarn->mission = mission;
    zarn->mode = mode;

    std::optional<EmulatedVersion> version;
    if (options.game_version) {
        version = emulated_version(*options.game_version);
    } else {
        version = version_without_demos(mission, mode);
    }
    // Still empty only without a version option. If no demo decides either, V1_9 is used.
    if (!version) {
        framework::Result<std::optional<EmulatedVersion>> probed = detect_demo_version(*wad_system);
        if (!probed) return framework::fail(probed.error());
        version = probed->value_or(EmulatedVersion::V1_9);
    }
    zarn->version = *version;

    if (plays_as_three_episodes(zarn->version)) zarn->mode = ReleaseMode::ThreeEpisodes;
    if (zarn->version == EmulatedVersion::Ultimate && zarn->mode == ReleaseMode::MapSeries &&
        (zarn->mission == MissionId::Vexaria || zarn->mission == MissionId::Korrin)) {
        zarn->mission = MissionId::Zarn2;
    }
    // Needs the deathmatch number from game_params::setup; version 1.2 turns 2 into 1.
    if (zarn->version == EmulatedVersion::V1_2 && zarn->deathmatch == 2) zarn->deathmatch = 1;

    const bool opalmere = wad_system->lump_exists("OPALMERE");
    const bool kestov = wad_system->lump_exists("KESTOV");
    // Both markers together must be tested first, or the pair would be taken for Opalmere alone.
    // With neither marker the variant keeps its earlier value.
    if (opalmere && kestov) {
        zarn->variant = ContentVariant::Kestov;
    } else if (opalmere) {
        zarn->variant = ContentVariant::Opalmere;
    } else if (kestov) {
        zarn->variant = ContentVariant::KestovOnly;
    }
    return {};
}

}  // namespace zarn::setup::game_version
