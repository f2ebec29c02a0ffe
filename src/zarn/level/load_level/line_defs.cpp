#include "zarn/level/load_level/line_defs.hpp"

namespace zarn::level::load_level::line_defs {

void clear_level_lines(framework::Commands commands, framework::ResMut<LevelMap> level_map) {
    despawn_listed(commands, level_map->lines);
}

void LoadLinesPlugin::build(framework::App& app) const {
    // load_line_defs follows here in the chain, piped into engine_core::app::exit_error.
    add_loader_systems(app, LoaderSet::Lines,
                       framework::chain(framework::system<&clear_level_lines>()));
    order_loader_after(app, LoaderSet::Lines, LoaderSet::Sides, LoaderSet::Vertexes);
}

}  // namespace zarn::level::load_level::line_defs
