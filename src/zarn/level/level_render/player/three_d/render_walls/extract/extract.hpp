#pragma once
// The first stage of the wall pipeline: a visited sub-sector becomes the list of its segments,
// and its floor and ceiling become the current visible planes.

#include "engine_core/geometry/components.hpp"
#include "framework/entity.hpp"
#include "framework/forward.hpp"
#include "zarn/level/level_render/player/three_d/level_arrays.hpp"
#include "zarn/level/level_render/player/three_d/render_flats/render_flats.hpp"
#include "zarn/level/level_render/player/three_d/render_walls/cull/cull.hpp"
#include "zarn/level/load_level/load_level.hpp"

namespace zarn::level::level_render::player::three_d::render_walls::extract {

// Sent by traverse_bsp_tree, one per visited sub-sector.
struct ExtractSegments {
    framework::Entity sub_sector;  // a SubSector entity
};

// Registers ExtractSegments (unless registered), then adds update_visplanes and
// extract_segments to RenderSubSectorSchedule's Extract set, unordered, both run while an
// ExtractSegments is pending.
struct ExtractPlugin {
    void build(framework::App& app) const;
};

// The last unread ExtractSegments (all count as read): sends one CullSegments with the
// sub-sector's segments from the level's arrays, cut at the end of the level's segment list
// (possibly none), and notes the sub-sector in FrameViewer for culling. A sub-sector that the
// arrays do not hold stops the program.
void extract_segments(framework::EventReader<ExtractSegments> requests,
                      framework::Res<level_arrays::LevelArrays> arrays,
                      framework::ResMut<level_arrays::FrameViewer> viewer,
                      framework::EventWriter<cull::CullSegments> cull);

// The last unread ExtractSegments: the floor and then the ceiling of its sub-sector's sector, as
// the level's arrays hold it, become the current planes.
void update_visplanes(framework::EventReader<ExtractSegments> requests,
                      framework::Res<level_arrays::LevelArrays> arrays,
                      framework::Res<level_arrays::FrameViewer> viewer,
                      framework::ResMut<render_flats::VisPlanes> planes);

}  // namespace zarn::level::level_render::player::three_d::render_walls::extract
