#include "zarn/level/load_level/vertexes.hpp"

namespace zarn::level::load_level::vertexes {

void clear_vertexes(framework::Commands commands, framework::ResMut<LevelMap> level_map) {
    despawn_listed(commands, level_map->vertexes);
}

void LoadVertexesPlugin::build(framework::App& app) const {
    // load_vertexes follows here in the chain, piped into engine_core::app::exit_error.
    add_loader_systems(app, LoaderSet::Vertexes,
                       framework::chain(framework::system<&clear_vertexes>()));
}

}  // namespace zarn::level::load_level::vertexes
