#pragma once
// The level: its map objects (the player), its loading and its rendering.

#include "framework/forward.hpp"

namespace zarn::level {

// Adds MapObjectPlugin, LoadLevelPlugin and LevelRenderPlugin, each built completely in turn.
struct LevelPlugin {
    void build(framework::App& app) const;
};

}  // namespace zarn::level
