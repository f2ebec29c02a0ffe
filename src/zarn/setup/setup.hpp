#pragma once
// The game's start-up: the game-parameter resource and the chained sets of the start-up stage,
// one start-up step in each of the first four.

#include <array>
#include <cstdint>
#include <filesystem>

#include "engine_core/file_system/directory.hpp"
#include "framework/forward.hpp"
#include "framework/label.hpp"
#include "zarn/setup/game_version.hpp"

namespace zarn::setup {

using engine_core::file_system::directory::ContentVariant;
using engine_core::file_system::directory::MissionId;
using engine_core::file_system::directory::ReleaseMode;
using game_version::EmulatedVersion;

// The game's identity and start-up parameters, written by the start-up steps only.
struct Zarn {
    std::filesystem::path main_data_file;
    std::filesystem::path save_dir;
    std::array<std::int32_t, 2> forward_speeds{25, 50};  // walk, run
    std::array<std::int32_t, 2> strafe_speeds{24, 40};   // strafe, fast strafe
    std::uint32_t deathmatch = 0;  // 0 none, 1 deathmatch, 2 deathmatch with the alt_death rules
    bool dev_mode = false;
    bool fast = false;
    bool disable_monsters = false;
    bool respawn = false;
    ContentVariant variant = ContentVariant::Plain;
    ReleaseMode mode = ReleaseMode::Indeterminate;
    MissionId mission = MissionId::Zarn;
    EmulatedVersion version = EmulatedVersion::Final2;
};

// The start-up stage's sets, chained in this order.
FRAMEWORK_ENUM(SetupSet, std::uint8_t, GameParams, GameMechanics, FileSystem, GameVersion, SaveDir)

struct SetupPlugin {
    void build(framework::App& app) const;
};

}  // namespace zarn::setup
