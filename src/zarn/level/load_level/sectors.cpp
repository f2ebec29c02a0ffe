/*
 * Replaces the level map's sectors with those decoded from a level's SECTORS lump. One system
 * empties the list, then a second reads the lump, fills a batch of Sector values and spawns them
 * in one go. Errors leave the second system as its result, which is piped to exit_error.
 */
#include "zarn/level/load_level/sectors.hpp"

#include <span>
#include <vector>

#include "engine_core/app/app.hpp"
#include "engine_core/wad_system/little_endian.hpp"
#include "framework/app.hpp"

namespace zarn::level::load_level::sectors {

namespace geometry = engine_core::geometry;
namespace defs = engine_core::wad_system::defs;
using engine_core::wad_system::le_i16;

void clear_sectors(framework::Commands commands, framework::ResMut<LevelMap> level_map) {
    despawn_listed(commands, level_map->sectors);
}

framework::Result<void> load_sectors(framework::EventReader<LoadLevelLump> lumps,
                                     framework::ResMut<engine_core::wad_system::WadSystem> wad,
                                     framework::Commands commands,
                                     framework::ResMut<LevelMap> level_map) {
    const LoadLevelLump* lump = lumps.last();
    if (lump == nullptr) return {};
    FRAMEWORK_TRY_ASSIGN(auto lump_bytes, wad->lump_by_index(lump->marker_lump + SECTORS_OFFSET));
    const std::span<const std::uint8_t> bytes = *lump_bytes;
    // The count bounds the loop below, so each record index it passes to record_bytes lies within
    // the lump.
    FRAMEWORK_TRY_ASSIGN(const std::size_t count, defs::count_records<defs::WadSector>(bytes));
    // Each record is decoded straight into its Sector; a bad name fails the load before a sector
    // is spawned, as the record list's conversion does.
    // Every field of each sector is set, over what the previous level's sectors left there.
    std::vector<geometry::Sector> sectors = commands.reusable_values<geometry::Sector>(count);
    for (std::size_t i = 0; i < count; ++i) {
        const auto record = defs::record_bytes<defs::WadSector>(bytes, i);
        geometry::Sector& sector = sectors[i];
        // The names fill bytes 4 to 19, between the heights and the light level. Returning here
        // leaves the list as clear_sectors left it, since nothing has been spawned yet.
        FRAMEWORK_TRY(
            defs::decode_sector_names(record, sector.floor_texture, sector.ceiling_texture));
        // Offsets count from the record's own start: with 26-byte records, the light level of
        // record 1 lies at lump byte 26 + 20 = 46.
        sector.floor_height = geometry::to_fixed(le_i16(record, 0));
        sector.ceiling_height = geometry::to_fixed(le_i16(record, 2));
        sector.light_level = le_i16(record, 20);
        sector.special = le_i16(record, 22);
        sector.tag = le_i16(record, 24);
    }
    // Spawning in record order makes a sector's list index its record number, the number by which
    // side records name it.
    commands.spawn_batch(std::move(sectors), level_map->sectors);
    return {};
}

void LoadSectorsPlugin::build(framework::App& app) const {
    // Chained so that clearing comes first; the other way round it would despawn the sectors just
    // loaded.
    add_loader_systems(
        app, LoaderSet::Sectors,
        framework::chain(framework::system<&clear_sectors>(),
                         framework::pipe(framework::system<&load_sectors>(),
                                         framework::system<&engine_core::app::exit_error>())));
}

}  // namespace zarn::level::load_level::sectors
