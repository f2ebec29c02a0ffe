#pragma once
// The VERTEXES lump of a level: clear_vertexes empties the level map's `vertexes` list before
// load_vertexes fills it anew.

#include "framework/forward.hpp"
#include "zarn/level/load_level/load_level.hpp"

namespace zarn::level::load_level::vertexes {

// Despawns every entity of the `vertexes` list and empties it.
void clear_vertexes(framework::Commands commands, framework::ResMut<LevelMap> level_map,
                    framework::ResMut<LoadedFields> fields);

// Spawns one Vertex per VERTEXES record, in record order, and lists it in `vertexes` (and its
// position in the loaded fields).
framework::Result<void> load_vertexes(framework::EventReader<LoadLevelLump> lumps,
                                      framework::ResMut<engine_core::wad_system::WadSystem> wad,
                                      framework::Commands commands,
                                      framework::ResMut<LevelMap> level_map,
                                      framework::ResMut<LoadedFields> fields);

struct LoadVertexesPlugin {
    void build(framework::App& app) const;
};

}  // namespace zarn::level::load_level::vertexes
