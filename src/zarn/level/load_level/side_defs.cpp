#include "zarn/level/load_level/side_defs.hpp"

namespace zarn::level::load_level::side_defs {

void clear_sides(framework::Commands commands, framework::ResMut<LevelMap> level_map) {
    despawn_listed(commands, level_map->sides);
}

void LoadSidesPlugin::build(framework::App& app) const {
    // load_side_defs follows here in the chain, piped into engine_core::app::exit_error.
    add_loader_systems(app, LoaderSet::Sides, framework::chain(framework::system<&clear_sides>()));
    order_loader_after(app, LoaderSet::Sides, LoaderSet::Sectors);
}

}  // namespace zarn::level::load_level::side_defs
