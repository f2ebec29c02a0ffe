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
[[gnu::noinline, gnu::cold]] const level_arrays::SubSectorRecord& record_of(
    const level_arrays::LevelArrays& arrays, framework::Entity sub_sector) {
    const auto* record = level_arrays::sub_sector_record(arrays, sub_sector);
    if (!record) cull::missing_component("laid-out SubSector", sub_sector);
    return *record;
}

// The record of the sub-sector the walk visits, which is mostly the one asked for.
inline const level_arrays::SubSectorRecord& visited(const level_arrays::LevelArrays& arrays,
                                                    const level_arrays::FrameViewer& viewer,
                                                    framework::Entity sub_sector) {
    const level_arrays::SubSectorRecord* record = viewer.visiting_record;
    if (record && record->sub_sector == sub_sector) [[likely]]
        return *record;
    return record_of(arrays, sub_sector);
}

}  // namespace

void extract_segments(framework::EventReader<ExtractSegments> requests,
                      framework::Res<level_arrays::LevelArrays> arrays,
                      framework::ResMut<level_arrays::FrameViewer> viewer,
                      framework::EventWriter<cull::CullSegments> cull) {
    const ExtractSegments* request = requests.last();
    if (!request) return;
    level_arrays::FrameViewer& v = *viewer;
    const level_arrays::SubSectorRecord& record = visited(*arrays, v, request->sub_sector);
    v.extracted = &record == v.visiting_record
                      ? v.visiting
                      : static_cast<std::uint32_t>(&record - arrays->sub_sectors.data());
    cull.send(cull::CullSegments{std::span<const framework::Entity>(
        arrays->segments.data() + record.first_segment, record.segment_count)});
}

void update_visplanes(framework::EventReader<ExtractSegments> requests,
                      framework::Res<level_arrays::LevelArrays> arrays,
                      framework::Res<level_arrays::FrameViewer> viewer,
                      framework::ResMut<render_flats::VisPlanes> planes) {
    const ExtractSegments* request = requests.last();
    if (!request) return;
    const level_arrays::SubSectorRecord& record = visited(*arrays, *viewer, request->sub_sector);
    planes->floor_plane = render_flats::find_or_add_keyed_plane(*planes, record.floor_key);
    planes->ceiling_plane = render_flats::find_or_add_keyed_plane(*planes, record.ceiling_key);
}

}  // namespace zarn::level::level_render::player::three_d::render_walls::extract
