#include "zarn/level/load_level/things.hpp"

namespace zarn::level::load_level::things {

void LoadThingsPlugin::build(framework::App& /*app*/) const {
    // load_things is added here, with add_loader_systems(app, LoaderSet::Things, ...).
}

}  // namespace zarn::level::load_level::things
