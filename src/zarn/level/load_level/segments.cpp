#include "zarn/level/load_level/segments.hpp"

namespace zarn::level::load_level::segments {

void clear_segments(framework::Commands commands, framework::ResMut<LevelMap> level_map) {
    despawn_listed(commands, level_map->segments);
}

void LoadSegmentsPlugin::build(framework::App& app) const {
    // load_segments follows here in the chain, piped into engine_core::app::exit_error.
    add_loader_systems(app, LoaderSet::Segments,
                       framework::chain(framework::system<&clear_segments>()));
    order_loader_after(app, LoaderSet::Segments, LoaderSet::Lines, LoaderSet::Sides,
                       LoaderSet::Vertexes);
}

}  // namespace zarn::level::load_level::segments
