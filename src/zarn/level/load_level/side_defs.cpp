#include "zarn/level/load_level/side_defs.hpp"

#include <fmt/format.h>

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine_core/app/app.hpp"
#include "engine_core/wad_system/little_endian.hpp"
#include "framework/app.hpp"

namespace zarn::level::load_level::side_defs {

namespace geometry = engine_core::geometry;
namespace defs = engine_core::wad_system::defs;

void clear_sides(framework::Commands commands, framework::ResMut<LevelMap> level_map,
                 framework::ResMut<LoadedFields> fields) {
    despawn_listed(commands, level_map->sides);
    fields->side_sectors.clear();
}

framework::Result<void> load_side_defs(framework::EventReader<LoadLevelLump> lumps,
                                       framework::ResMut<engine_core::wad_system::WadSystem> wad,
                                       framework::Commands commands,
                                       framework::ResMut<LevelMap> level_map,
                                       framework::ResMut<LoadedFields> fields) {
    const LoadLevelLump* lump = lumps.last();
    if (lump == nullptr) return {};
    FRAMEWORK_TRY_ASSIGN(auto lump_bytes, wad->lump_by_index(lump->marker_lump + SIDEDEFS_OFFSET));
    const std::span<const std::uint8_t> bytes = *lump_bytes;
    FRAMEWORK_TRY_ASSIGN(const std::size_t count, defs::count_records<defs::WadSideDef>(bytes));
    // Each record is decoded straight into its Side, with the errors and their order of the
    // record list: a bad name in any record fails the load before a side is spawned, so the
    // records after one that faces a missing sector are still checked.
    const std::vector<framework::Entity>& sectors = level_map->sectors;
    // Every field of each side is set, over what the sides of the previous level left there.
    std::vector<geometry::Side> sides = commands.reusable_values<geometry::Side>(count);
    // The sector of each side, written through a pointer as the sides are, in the memory of the
    // list it replaces; the list stays empty when a name fails the load.
    LoadedFields::List<framework::Entity> side_sectors = std::move(fields->side_sectors);
    side_sectors.resize(count);
    framework::Entity* sector_of_side = side_sectors.data();
    std::size_t spawned = 0;
    std::optional<std::size_t> missing_sector;
    std::string upper, lower, middle;
    for (std::size_t i = 0; i < count; ++i) {
        const auto record = defs::record_bytes<defs::WadSideDef>(bytes, i);
        const std::uint16_t sector = engine_core::wad_system::le_u16(record, 28);
        if (!missing_sector && sector >= sectors.size()) missing_sector = i;
        if (missing_sector) {
            FRAMEWORK_TRY(defs::decode_side_def_names(record, upper, lower, middle));
            continue;
        }
        geometry::Side& side = sides[spawned++];
        FRAMEWORK_TRY(defs::decode_side_def_names(record, side.upper_texture, side.lower_texture,
                                                  side.middle_texture));
        side.sector = sector_of_side[spawned - 1] = sectors[sector];
        side.x_offset = geometry::to_fixed(engine_core::wad_system::le_i16(record, 0));
        side.y_offset = geometry::to_fixed(engine_core::wad_system::le_i16(record, 2));
    }
    sides.resize(spawned);
    side_sectors.resize(spawned);
    fields->side_sectors = std::move(side_sectors);
    commands.spawn_batch(std::move(sides), level_map->sides);
    if (missing_sector) {
        return framework::fail(fmt::format(
            "load_side_defs: side {} faces sector {}, which does not exist", *missing_sector,
            engine_core::wad_system::le_u16(
                defs::record_bytes<defs::WadSideDef>(bytes, *missing_sector), 28)));
    }
    return {};
}

void LoadSidesPlugin::build(framework::App& app) const {
    add_loader_systems(
        app, LoaderSet::Sides,
        framework::chain(framework::system<&clear_sides>(),
                         framework::pipe(framework::system<&load_side_defs>(),
                                         framework::system<&engine_core::app::exit_error>())));
    order_loader_after(app, LoaderSet::Sides, LoaderSet::Sectors);
}

}  // namespace zarn::level::load_level::side_defs
