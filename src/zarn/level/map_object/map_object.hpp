#pragma once
// The level's map objects: the player, its controls and its movement.

#include "framework/forward.hpp"

namespace zarn::level::map_object {

struct MapObjectPlugin {
    void build(framework::App& app) const;
};

}  // namespace zarn::level::map_object
