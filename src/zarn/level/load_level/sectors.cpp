#include "zarn/level/load_level/sectors.hpp"

namespace zarn::level::load_level::sectors {

void clear_sectors(framework::Commands commands, framework::ResMut<LevelMap> level_map) {
    despawn_listed(commands, level_map->sectors);
}

void LoadSectorsPlugin::build(framework::App& app) const {
    // load_sectors follows here in the chain, piped into engine_core::app::exit_error.
    add_loader_systems(app, LoaderSet::Sectors,
                       framework::chain(framework::system<&clear_sectors>()));
}

}  // namespace zarn::level::load_level::sectors
