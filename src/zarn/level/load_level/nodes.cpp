#include "zarn/level/load_level/nodes.hpp"

namespace zarn::level::load_level::nodes {

void clear_nodes(framework::Commands commands, framework::ResMut<LevelMap> level_map) {
    for (const engine_core::geometry::BspChild& child : level_map->nodes) {
        if (child.is_node()) commands.despawn(child.entity);
    }
    level_map->nodes.clear();
}

void LoadNodesPlugin::build(framework::App& app) const {
    // load_nodes follows here in the chain, piped into engine_core::app::exit_error.
    add_loader_systems(app, LoaderSet::Nodes, framework::chain(framework::system<&clear_nodes>()));
    order_loader_after(app, LoaderSet::Nodes, LoaderSet::SubSectors);
}

}  // namespace zarn::level::load_level::nodes
