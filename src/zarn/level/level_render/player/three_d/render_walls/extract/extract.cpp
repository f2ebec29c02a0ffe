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

}  // namespace

// Extraction of a sub-sector other than the one the walk visits.
void detail::extract_other(const level_arrays::LevelArrays& arrays,
                           level_arrays::FrameViewer& viewer, framework::Entity sub_sector,
                           framework::EventWriter<cull::CullSegments> cull) {
    const level_arrays::SubSectorRecord& record = record_of(arrays, sub_sector);
    viewer.extracted = static_cast<std::uint32_t>(&record - arrays.sub_sectors.data());
    cull.send(
        cull::CullSegments{{arrays.segments.data() + record.first_segment, record.segment_count}});
}

// The floor's plane and then the ceiling's, either of them added when this frame has none of its
// flat and height yet.
void detail::add_planes(render_flats::VisPlanes& planes,
                        const level_arrays::SubSectorRecord& record) {
    planes.floor_plane = render_flats::find_or_add_keyed_plane(planes, record.floor_key);
    planes.ceiling_plane = render_flats::find_or_add_keyed_plane(planes, record.ceiling_key);
}

void detail::choose_other_planes(const level_arrays::LevelArrays& arrays,
                                 render_flats::VisPlanes& planes, framework::Entity sub_sector) {
    add_planes(planes, record_of(arrays, sub_sector));
}

}  // namespace zarn::level::level_render::player::three_d::render_walls::extract
