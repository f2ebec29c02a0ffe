#include "zarn/level/load_level/sub_sectors.hpp"

namespace zarn::level::load_level::sub_sectors {

void clear_sub_sectors(framework::Commands commands, framework::ResMut<LevelMap> level_map) {
    despawn_listed(commands, level_map->sub_sectors);
}

void LoadSubSectorsPlugin::build(framework::App& app) const {
    // load_sub_sectors follows here in the chain, piped into engine_core::app::exit_error.
    add_loader_systems(app, LoaderSet::SubSectors,
                       framework::chain(framework::system<&clear_sub_sectors>()));
    order_loader_after(app, LoaderSet::SubSectors, LoaderSet::Segments);
}

}  // namespace zarn::level::load_level::sub_sectors
