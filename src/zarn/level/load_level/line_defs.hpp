#pragma once
// The LINEDEFS lump of a level: clear_level_lines empties the level map's `lines` list before
// load_line_defs fills it anew.

#include "framework/app.hpp"
#include "zarn/level/load_level/load_level.hpp"

namespace zarn::level::load_level::line_defs {

// Despawns every entity of the `lines` list and empties it.
void clear_level_lines(framework::Commands commands, framework::ResMut<LevelMap> level_map);

struct LoadLinesPlugin {
    void build(framework::App& app) const;
};

}  // namespace zarn::level::load_level::line_defs
