#pragma once
// The THINGS lump of a level, kept in the level map by load_things.

#include <cstdint>
#include <optional>
#include <span>

#include "framework/forward.hpp"
#include "zarn/level/load_level/load_level.hpp"
#include "zarn/level/map_object/player.hpp"

namespace zarn::level::load_level::things {

// The start angle of a thing's angle in degrees: a binary angle, truncated to a multiple of 45
// degrees.
engine_core::geometry::Angle thing_angle(std::int16_t degrees);

// Despawns every player (even when THINGS cannot be read), keeps the THINGS records in `things`
// and spawns the player at the first player start, when there is one.
framework::Result<void> load_things(
    framework::EventReader<LoadLevelLump> lumps,
    framework::ResMut<engine_core::wad_system::WadSystem> wad, framework::Commands commands,
    framework::ResMut<LevelMap> level_map,
    framework::Query<framework::With<zarn::level::map_object::Player>> players);

struct LoadThingsPlugin {
    void build(framework::App& app) const;
};

}  // namespace zarn::level::load_level::things
