#include "zarn/level/load_level/block_map.hpp"

namespace zarn::level::load_level::block_map {

void LoadBlockMapPlugin::build(framework::App& /*app*/) const {
    // load_block_map is added here, with add_loader_systems(app, LoaderSet::BlockMap, ...).
}

}  // namespace zarn::level::load_level::block_map
