#pragma once
// The THINGS lump of a level, kept in the level map by load_things.

#include "framework/app.hpp"
#include "zarn/level/load_level/load_level.hpp"

namespace zarn::level::load_level::things {

struct LoadThingsPlugin {
    void build(framework::App& app) const;
};

}  // namespace zarn::level::load_level::things
