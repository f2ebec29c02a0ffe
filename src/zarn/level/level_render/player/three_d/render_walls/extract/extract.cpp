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

// The laid-out record of an ExtractSegments' sub-sector; one that the arrays do not hold stops
// the program.
const level_arrays::SubSectorRecord& record_of(const level_arrays::LevelArrays& arrays,
                                               const level_arrays::FrameViewer& viewer,
                                               framework::Entity sub_sector) {
    const auto* record = level_arrays::visited_record(arrays, viewer, sub_sector);
    if (!record) cull::missing_component("laid-out SubSector", sub_sector);
    return *record;
}

}  // namespace

void extract_segments(framework::EventReader<ExtractSegments> requests,
                      framework::Res<level_arrays::LevelArrays> arrays,
                      framework::ResMut<level_arrays::FrameViewer> viewer,
                      framework::EventWriter<cull::CullSegments> cull) {
    const ExtractSegments* request = requests.last();
    if (!request) return;
    const level_arrays::SubSectorRecord& record = record_of(*arrays, *viewer, request->sub_sector);
    viewer->extracted = static_cast<std::uint32_t>(&record - arrays->sub_sectors.data());
    cull.send(cull::CullSegments{std::span<const framework::Entity>(arrays->segments)
                                     .subspan(record.first_segment, record.segment_count)});
}

void update_visplanes(framework::EventReader<ExtractSegments> requests,
                      framework::Res<level_arrays::LevelArrays> arrays,
                      framework::Res<level_arrays::FrameViewer> viewer,
                      framework::ResMut<render_flats::VisPlanes> planes) {
    const ExtractSegments* request = requests.last();
    if (!request) return;
    const level_arrays::SubSectorRecord& record = record_of(*arrays, *viewer, request->sub_sector);
    planes->floor_plane = render_flats::find_or_add_keyed_plane(*planes, record.floor_key);
    planes->ceiling_plane = render_flats::find_or_add_keyed_plane(*planes, record.ceiling_key);
}

}  // namespace zarn::level::level_render::player::three_d::render_walls::extract
