/*
 * Copies a level's REJECT lump into the level map's table, together with the sector count; a
 * failed lump read is returned as the system's result and piped to exit_error.
 */
#include "zarn/level/load_level/reject_table.hpp"

#include "engine_core/app/app.hpp"
#include "framework/app.hpp"

namespace zarn::level::load_level::reject_table {

framework::Result<void> load_reject_table(framework::EventReader<LoadLevelLump> lumps,
                                          framework::ResMut<engine_core::wad_system::WadSystem> wad,
                                          framework::ResMut<LevelMap> level_map) {
    const LoadLevelLump* lump = lumps.last();
    if (lump == nullptr) return {};
    // The lump is found by its offset from the level's marker lump. A failure returns here, before
    // the table is touched.
    FRAMEWORK_TRY_ASSIGN(auto bytes, wad->lump_by_index(lump->marker_lump + REJECT_OFFSET));
    // The same table as RejectTable(bytes, sector count), in the memory of the previous one.
    engine_core::wad_system::defs::RejectTable& table = level_map->reject_table;
    table.data.assign(bytes->begin(), bytes->end());
    table.sector_count = level_map->sectors.size();
    return {};
}

void LoadRejectTablePlugin::build(framework::App& app) const {
    add_loader_systems(app, LoaderSet::RejectTable,
                       framework::pipe(framework::system<&load_reject_table>(),
                                       framework::system<&engine_core::app::exit_error>()));
    // The count is taken from the sector list, so running before the sector loader would pair this
    // lump with another list's size.
    order_loader_after(app, LoaderSet::RejectTable, LoaderSet::Sectors);
}

}  // namespace zarn::level::load_level::reject_table
