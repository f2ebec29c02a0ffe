#include "zarn/level/load_level/side_defs.hpp"

#include <fmt/format.h>

#include <vector>

#include "engine_core/app/app.hpp"
#include "framework/app.hpp"

namespace zarn::level::load_level::side_defs {

namespace geometry = engine_core::geometry;
namespace defs = engine_core::wad_system::defs;

void clear_sides(framework::Commands commands, framework::ResMut<LevelMap> level_map) {
    despawn_listed(commands, level_map->sides);
}

framework::Result<void> load_side_defs(framework::EventReader<LoadLevelLump> lumps,
                                       framework::ResMut<engine_core::wad_system::WadSystem> wad,
                                       framework::Commands commands,
                                       framework::ResMut<LevelMap> level_map) {
    const LoadLevelLump* lump = lumps.last();
    if (lump == nullptr) return {};
    FRAMEWORK_TRY_ASSIGN(auto records,
                         read_level_lump<defs::WadSideDefs>(*wad, *lump, SIDEDEFS_OFFSET));
    const std::vector<framework::Entity>& sectors = level_map->sectors;
    std::vector<geometry::Side> sides =
        commands.batch_values<geometry::Side>(records.records.size());
    framework::Result<void> result;
    for (std::size_t i = 0; i < records.records.size(); ++i) {
        defs::WadSideDef& record = records.records[i];
        if (record.sector >= sectors.size()) {
            result = framework::fail(fmt::format(
                "load_side_defs: side {} faces sector {}, which does not exist", i, record.sector));
            break;
        }
        sides.push_back({.upper_texture = std::move(record.upper_texture),
                         .lower_texture = std::move(record.lower_texture),
                         .middle_texture = std::move(record.middle_texture),
                         .sector = sectors[record.sector],
                         .x_offset = geometry::to_fixed(record.x_offset),
                         .y_offset = geometry::to_fixed(record.y_offset)});
    }
    commands.spawn_batch(std::move(sides), level_map->sides);
    return result;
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
