#pragma once
// Everything drawn while a level is shown: the 3D view, the automap and the status bar.

#include "framework/forward.hpp"

namespace zarn::level::level_render {

struct LevelRenderPlugin {
    void build(framework::App& app) const;
};

}  // namespace zarn::level::level_render
