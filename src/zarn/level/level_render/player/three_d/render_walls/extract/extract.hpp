#pragma once
// The first stage of the wall pipeline: a visited sub-sector becomes the list of its segments,
// and its floor and ceiling become the current visible planes.

#include <bit>
#include <cstdint>

#include "engine_core/geometry/components.hpp"
#include "framework/entity.hpp"
#include "framework/function_system.hpp"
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

namespace detail {
// The ways through the two systems below for a sub-sector other than the one the walk
// visits, and the plane choice that adds a plane, kept out of line.
[[gnu::noinline, gnu::cold]] void extract_other(const level_arrays::LevelArrays& arrays,
                                                level_arrays::FrameViewer& viewer,
                                                framework::Entity sub_sector,
                                                framework::EventWriter<cull::CullSegments> cull);
[[gnu::noinline, gnu::cold]] void choose_other_planes(const level_arrays::LevelArrays& arrays,
                                                      render_flats::VisPlanes& planes,
                                                      framework::Entity sub_sector);
[[gnu::noinline]] void add_planes(render_flats::VisPlanes& planes,
                                  const level_arrays::SubSectorRecord& record);
}  // namespace detail

// The systems run once per visited sub-sector, so their common way through is here, always
// inline, where the schedule's entry for each of them holds it whole.

// Whether the request names the sub-sector of the record: both entity words compared as one.
inline bool names(const ExtractSegments& request, const level_arrays::SubSectorRecord& record) {
    static_assert(sizeof(framework::Entity) == sizeof(std::uint64_t));
    return std::bit_cast<std::uint64_t>(request.sub_sector) ==
           std::bit_cast<std::uint64_t>(record.sub_sector);
}

// The last unread ExtractSegments (all count as read): sends one CullSegments with the
// sub-sector's segments from the level's arrays, cut at the end of the level's segment list
// (possibly none), and notes the sub-sector in FrameViewer for culling. A sub-sector that the
// arrays do not hold stops the program.
[[gnu::always_inline]] inline void extract_segments(
    framework::EventReader<ExtractSegments> requests,
    framework::Res<level_arrays::LevelArrays> arrays,
    framework::ResMut<level_arrays::FrameViewer> viewer,
    framework::EventWriter<cull::CullSegments> cull) {
    const ExtractSegments* request = requests.last();
    if (!request) return;
    level_arrays::FrameViewer& v = *viewer;
    // Mostly the sub-sector the walk visits, whose record the walk hands over.
    const level_arrays::SubSectorRecord* record = v.visiting_record;
    if (!record || !names(*request, *record)) [[unlikely]]
        return detail::extract_other(*arrays, v, request->sub_sector, cull);
    v.extracted = v.visiting;
    cull.send(cull::CullSegments{
        {arrays->segments.data() + record->first_segment, record->segment_count}});
}

// The last unread ExtractSegments: the floor and then the ceiling of its sub-sector's sector, as
// the level's arrays hold it, become the current planes. Mostly both planes are there already:
// two look-ups and no call.
[[gnu::always_inline]] inline void update_visplanes(
    framework::EventReader<ExtractSegments> requests,
    framework::Res<level_arrays::LevelArrays> arrays,
    framework::Res<level_arrays::FrameViewer> viewer,
    framework::ResMut<render_flats::VisPlanes> planes) {
    const ExtractSegments* request = requests.last();
    if (!request) return;
    const level_arrays::SubSectorRecord* record = viewer->visiting_record;
    if (!record || !names(*request, *record)) [[unlikely]]
        return detail::choose_other_planes(*arrays, *planes, request->sub_sector);
    render_flats::VisPlanes& p = *planes;
    const std::int32_t floor = p.plane_of_key[record->floor_key];
    const std::int32_t ceiling = p.plane_of_key[record->ceiling_key];
    if ((floor | ceiling) < 0) [[unlikely]]
        return detail::add_planes(p, *record);
    p.floor_plane = static_cast<std::size_t>(floor);
    p.ceiling_plane = static_cast<std::size_t>(ceiling);
}

}  // namespace zarn::level::level_render::player::three_d::render_walls::extract
