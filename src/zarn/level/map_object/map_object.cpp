#include "zarn/level/map_object/map_object.hpp"

namespace zarn::level::map_object {

void MapObjectPlugin::build(framework::App& /*app*/) const {
    // The player's controls and movement plugins are added here.
}

}  // namespace zarn::level::map_object
