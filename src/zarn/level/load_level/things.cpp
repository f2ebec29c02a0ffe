#include "zarn/level/load_level/things.hpp"

#include <algorithm>

#include "engine_core/app/app.hpp"
#include "framework/app.hpp"

namespace zarn::level::load_level::things {

namespace geometry = engine_core::geometry;
namespace defs = engine_core::wad_system::defs;

// The thing type of the first player's start.
inline constexpr std::int16_t PLAYER_START = 1;

geometry::Angle thing_angle(std::int16_t degrees) {
    // 0xB60C00 is slightly more than 2^32 / 360: whole degrees to a binary angle, wrapping.
    const geometry::Angle angle = geometry::Angle{static_cast<std::uint16_t>(degrees)} * 0xB60C00u;
    return angle & 0xE0000000u;
}

framework::Result<void> load_things(
    framework::EventReader<LoadLevelLump> lumps,
    framework::ResMut<engine_core::wad_system::WadSystem> wad, framework::Commands commands,
    framework::ResMut<LevelMap> level_map,
    framework::Query<framework::With<zarn::level::map_object::Player>> players) {
    const LoadLevelLump* lump = lumps.last();
    if (lump == nullptr) return {};
    // The previous level's player goes first, whatever becomes of the new level's things.
    players.each([&](framework::Entity player) { commands.despawn(player); });
    FRAMEWORK_TRY_ASSIGN(const auto records,
                         read_lump_records<defs::WadThing>(*wad, *lump, THINGS_OFFSET));
    // The new records replace the old ones in the list's own memory.
    level_map->things.clear();
    level_map->things.reserve(records.count);
    for (std::size_t i = 0; i < records.count; ++i) level_map->things.push_back(records[i]);
    const auto& things = level_map->things;
    const auto start = std::find_if(things.begin(), things.end(),
                                    [](const defs::WadThing& t) { return t.type == PLAYER_START; });
    if (start == things.end()) return {};
    commands.add(zarn::level::map_object::spawn_player(
        geometry::to_fixed(start->x), geometry::to_fixed(start->y), thing_angle(start->angle)));
    return {};
}

void LoadThingsPlugin::build(framework::App& app) const {
    add_loader_systems(app, LoaderSet::Things,
                       framework::pipe(framework::system<&load_things>(),
                                       framework::system<&engine_core::app::exit_error>()));
}

}  // namespace zarn::level::load_level::things
