#include "zarn/level/load_level/sectors.hpp"

#include <vector>

#include "engine_core/app/app.hpp"
#include "framework/app.hpp"

namespace zarn::level::load_level::sectors {

namespace geometry = engine_core::geometry;
namespace defs = engine_core::wad_system::defs;

void clear_sectors(framework::Commands commands, framework::ResMut<LevelMap> level_map) {
    despawn_listed(commands, level_map->sectors);
}

framework::Result<void> load_sectors(framework::EventReader<LoadLevelLump> lumps,
                                     framework::ResMut<engine_core::wad_system::WadSystem> wad,
                                     framework::Commands commands,
                                     framework::ResMut<LevelMap> level_map) {
    const LoadLevelLump* lump = lumps.last();
    if (lump == nullptr) return {};
    FRAMEWORK_TRY_ASSIGN(auto records,
                         read_level_lump<defs::WadSectors>(*wad, *lump, SECTORS_OFFSET));
    std::vector<geometry::Sector> sectors =
        commands.batch_values<geometry::Sector>(records.records.size());
    for (defs::WadSector& record : records.records) {
        sectors.push_back({.floor_texture = std::move(record.floor_texture),
                           .ceiling_texture = std::move(record.ceiling_texture),
                           .floor_height = geometry::to_fixed(record.floor_height),
                           .ceiling_height = geometry::to_fixed(record.ceiling_height),
                           .light_level = record.light_level,
                           .special = record.special,
                           .tag = record.tag});
    }
    commands.spawn_batch(std::move(sectors), level_map->sectors);
    return {};
}

void LoadSectorsPlugin::build(framework::App& app) const {
    add_loader_systems(
        app, LoaderSet::Sectors,
        framework::chain(framework::system<&clear_sectors>(),
                         framework::pipe(framework::system<&load_sectors>(),
                                         framework::system<&engine_core::app::exit_error>())));
}

}  // namespace zarn::level::load_level::sectors
