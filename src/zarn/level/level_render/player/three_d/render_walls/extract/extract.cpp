#include "zarn/level/level_render/player/three_d/render_walls/extract/extract.hpp"

#include "framework/app.hpp"
#include "zarn/level/level_render/player/three_d/render_walls/sub_sector_schedule.hpp"

namespace zarn::level::level_render::player::three_d::render_walls::extract {

void ExtractPlugin::build(framework::App& app) const {
    app.add_event<ExtractSegments>();
    app.add_systems(RenderSubSectorSchedule{},
                    framework::group(framework::system<&update_visplanes>()
                                         .in_set(RenderWallsSet::Extract)
                                         .run_if(framework::event_pending<ExtractSegments>()),
                                     framework::system<&extract_segments>()
                                         .in_set(RenderWallsSet::Extract)
                                         .run_if(framework::event_pending<ExtractSegments>())));
}

namespace {

// The laid-out record of an ExtractSegments' sub-sector when the walk is not visiting it (the
// pipeline run by other means); one that the arrays do not hold stops the program.
const level_arrays::SubSectorRecord& record_of(const level_arrays::LevelArrays& arrays,
                                               framework::Entity sub_sector) {
    const auto* record = level_arrays::sub_sector_record(arrays, sub_sector);
    if (!record) cull::missing_component("laid-out SubSector", sub_sector);
    return *record;
}

std::span<const framework::Entity> segments_of(const level_arrays::LevelArrays& arrays,
                                               const level_arrays::SubSectorRecord& record) {
    return {arrays.segments.data() + record.first_segment, record.segment_count};
}

// Extraction of a sub-sector other than the one the walk visits, kept whole out of line so that
// the common way through saves no registers for it.
[[gnu::noinline, gnu::cold]] void extract_other(const level_arrays::LevelArrays& arrays,
                                                level_arrays::FrameViewer& viewer,
                                                framework::Entity sub_sector,
                                                framework::EventWriter<cull::CullSegments> cull) {
    const level_arrays::SubSectorRecord& record = record_of(arrays, sub_sector);
    viewer.extracted = static_cast<std::uint32_t>(&record - arrays.sub_sectors.data());
    cull.send(cull::CullSegments{segments_of(arrays, record)});
}

// The floor's plane and then the ceiling's, either of them added when this frame has none of its
// flat and height yet.
[[gnu::noinline]] void add_planes(render_flats::VisPlanes& planes,
                                  const level_arrays::SubSectorRecord& record) {
    planes.floor_plane = render_flats::find_or_add_keyed_plane(planes, record.floor_key);
    planes.ceiling_plane = render_flats::find_or_add_keyed_plane(planes, record.ceiling_key);
}

// Mostly both planes are there already: two look-ups and no call.
inline void choose_planes(render_flats::VisPlanes& planes,
                          const level_arrays::SubSectorRecord& record) {
    const std::int32_t floor = planes.plane_of_key[record.floor_key];
    const std::int32_t ceiling = planes.plane_of_key[record.ceiling_key];
    if ((floor | ceiling) < 0) [[unlikely]]
        return add_planes(planes, record);
    planes.floor_plane = static_cast<std::size_t>(floor);
    planes.ceiling_plane = static_cast<std::size_t>(ceiling);
}

[[gnu::noinline, gnu::cold]] void choose_other_planes(const level_arrays::LevelArrays& arrays,
                                                      render_flats::VisPlanes& planes,
                                                      framework::Entity sub_sector) {
    add_planes(planes, record_of(arrays, sub_sector));
}

}  // namespace

void extract_segments(framework::EventReader<ExtractSegments> requests,
                      framework::Res<level_arrays::LevelArrays> arrays,
                      framework::ResMut<level_arrays::FrameViewer> viewer,
                      framework::EventWriter<cull::CullSegments> cull) {
    const ExtractSegments* request = requests.last();
    if (!request) return;
    level_arrays::FrameViewer& v = *viewer;
    // Mostly the sub-sector the walk visits, whose record the walk hands over.
    const level_arrays::SubSectorRecord* record = v.visiting_record;
    if (!record || record->sub_sector != request->sub_sector) [[unlikely]]
        return extract_other(*arrays, v, request->sub_sector, cull);
    v.extracted = v.visiting;
    cull.send(cull::CullSegments{segments_of(*arrays, *record)});
}

void update_visplanes(framework::EventReader<ExtractSegments> requests,
                      framework::Res<level_arrays::LevelArrays> arrays,
                      framework::Res<level_arrays::FrameViewer> viewer,
                      framework::ResMut<render_flats::VisPlanes> planes) {
    const ExtractSegments* request = requests.last();
    if (!request) return;
    const level_arrays::SubSectorRecord* record = viewer->visiting_record;
    if (!record || record->sub_sector != request->sub_sector) [[unlikely]]
        return choose_other_planes(*arrays, *planes, request->sub_sector);
    choose_planes(*planes, *record);
}

}  // namespace zarn::level::level_render::player::three_d::render_walls::extract
