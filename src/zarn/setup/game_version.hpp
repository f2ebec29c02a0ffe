#pragma once
// Fourth start-up step: which game, release, executable version and content the main data file
// holds, told from the search's mission, the map and marker lumps, the options and the demo lumps.

#include <cstdint>
#include <optional>

#include "engine_core/command_line/command_line.hpp"
#include "engine_core/wad_system/wad_system.hpp"
#include "framework/result.hpp"
#include "framework/system.hpp"

namespace zarn::setup {
struct Zarn;
}

namespace zarn::setup::game_version {

// The executable version whose behaviour is emulated; numbered like the game-version option's
// words, except that "ultimate" is 13.
enum class EmulatedVersion : std::uint8_t {
    Plim = 0,
    V1_2 = 1,
    V1_666 = 2,
    V1_7 = 3,
    V1_8 = 4,
    V1_9 = 5,
    Final = 6,
    Final2 = 7,
    Nulvo = 8,
    Ultimate = 13,
};

EmulatedVersion emulated_version(engine_core::command_line::GameVersionChoice choice);

// The version told by the first byte of "demo1", "demo2" or "demo3", in this order: below 5 is
// 1.2, 106 to 109 are 1.666 to 1.9, anything else passes on to the next lump. Nothing when none
// decides; the lookup's or the read's error text for a missing or unreadable lump.
framework::Result<std::optional<EmulatedVersion>> detect_demo_version(
    engine_core::wad_system::WadSystem& wad_system);

// Writes mission and mode, then version, then the adjustments and the content variant into Zarn.
// Fails with "Unknown or invalid IWAD file." for an unidentified file without a first map, or with
// the demo probe's error; what was written before the failure stays.
framework::Result<void> setup(
    framework::Res<engine_core::command_line::SharedCommandLine> command_line,
    framework::ResMut<engine_core::wad_system::WadSystem> wad_system, framework::ResMut<Zarn> zarn);

}  // namespace zarn::setup::game_version
