#pragma once
// The SEGS lump of a level: clear_segments empties the level map's `segments` list before
// load_segments fills it anew.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "framework/forward.hpp"
#include "zarn/level/load_level/load_level.hpp"

namespace zarn::level::load_level::segments {

// Despawns every entity of the `segments` list and empties it.
void clear_segments(framework::Commands commands, framework::ResMut<LevelMap> level_map,
                    framework::ResMut<LoadedFields> fields);

// The listed line of that number.
framework::Result<framework::Entity> find_line(std::uint16_t number, const LevelMap& level_map);

// Spawns one Segment per SEGS record, in record order, on its listed line and on the side its
// direction names, and lists it in `segments`. Stops at the first segment whose line or vertex
// does not exist, or that runs along the back side of a line without one. A segment has a back
// sector when its line is flagged two-sided and has both sides; along the front of a line flagged
// two-sided without a back side it is a solid wall. The lines are read from the loaded fields, or
// from their components where the fields do not match the list; the segments' sectors are kept
// there for the sub-sectors.
framework::Result<void> load_segments(framework::EventReader<LoadLevelLump> lumps,
                                      framework::ResMut<engine_core::wad_system::WadSystem> wad,
                                      framework::Query<const engine_core::geometry::Line> lines,
                                      framework::Commands commands,
                                      framework::ResMut<LevelMap> level_map,
                                      framework::ResMut<LoadedFields> fields,
                                      framework::Local<std::vector<LineSides>> gathered);

struct LoadSegmentsPlugin {
    void build(framework::App& app) const;
};

}  // namespace zarn::level::load_level::segments
