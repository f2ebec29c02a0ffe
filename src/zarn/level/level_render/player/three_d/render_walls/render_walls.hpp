#pragma once
// The walls of the 3D view: a front-to-back walk of the BSP tree that runs the wall pipeline
// (RenderSubSectorSchedule) once for every sub-sector.

#include <vector>

#include "engine_core/geometry/components.hpp"
#include "framework/forward.hpp"
#include "zarn/level/level_render/player/three_d/render_walls/sub_sector_schedule.hpp"

namespace zarn::level::level_render::player::three_d::render_walls {

// Creates RenderSubSectorSchedule, chains the RenderWallsSet sets in it (members of ThreeDSet
// Walls), adds the pipeline's plugins (extract, cull, horizontal clip, draw columns) and
// traverse_bsp_tree to the drawing stage in set Walls.
struct RenderWallsPlugin {
    void build(framework::App& app) const;
};

// The walk's stack of places in the laid-out tree, and the sub-sectors in the order it reaches
// them, each as long as a walk of the level needs (LevelArrays::walk_depth and walk_visits) and
// filled through pointers; kept between frames only for their storage.
struct BspStack {
    std::vector<std::uint32_t> indexes;
    std::vector<std::uint32_t> visits;
};

// Exclusive: from the player's position, visits every sub-sector of the level nearest first, and
// for each sends one ExtractSegments and runs RenderSubSectorSchedule to completion. It walks the
// tree as LevelArrays holds it, reads the player once into FrameViewer for the pipeline, never
// stops early and never tests a child's box. Without a player, without BSP nodes, or when the
// arrays were not laid out from the level map as it stands, it does nothing; a missing LevelMap
// is an internal failure.
void traverse_bsp_tree(framework::World& world, framework::Local<BspStack> stack);

// Exclusive, once a new level has loaded: room in the pipeline's event buffers for a whole frame
// of that level (each sub-sector is extracted and culled once a frame, each segment clipped and
// drawn at most once), so that drawing a frame never grows them.
void reserve_pipeline_events(framework::World& world);

}  // namespace zarn::level::level_render::player::three_d::render_walls
