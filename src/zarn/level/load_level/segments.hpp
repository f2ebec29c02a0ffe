#pragma once
// The SEGS lump of a level: clear_segments empties the level map's `segments` list before
// load_segments fills it anew.

#include "framework/app.hpp"
#include "zarn/level/load_level/load_level.hpp"

namespace zarn::level::load_level::segments {

// Despawns every entity of the `segments` list and empties it.
void clear_segments(framework::Commands commands, framework::ResMut<LevelMap> level_map);

struct LoadSegmentsPlugin {
    void build(framework::App& app) const;
};

}  // namespace zarn::level::load_level::segments
