#include "zarn/level/level_render/player/three_d/render_walls/extract/extract.hpp"

#include <algorithm>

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

void extract_segments(framework::EventReader<ExtractSegments> requests,
                      framework::Query<const engine_core::geometry::SubSector> sub_sectors,
                      framework::Res<load_level::LevelMap> map,
                      framework::Res<level_arrays::LevelArrays> arrays,
                      framework::ResMut<level_arrays::FrameViewer> viewer,
                      framework::EventWriter<cull::CullSegments> cull) {
    const ExtractSegments* request = requests.last();
    if (!request) return;
    const std::span<const framework::Entity> all(map->segments);
    viewer->extracted = level_arrays::NONE;
    if (const auto* record = level_arrays::visited_record(*arrays, *viewer, request->sub_sector);
        record && arrays->segment_ends.size() == all.size()) {
        if (viewer->walking)
            viewer->extracted = static_cast<std::uint32_t>(record - arrays->sub_sectors.data());
        cull.send(cull::CullSegments{all.subspan(record->first_segment, record->segment_count)});
        return;
    }
    const auto& sub_sector = cull::level_component(sub_sectors, request->sub_sector, "SubSector");
    const std::size_t first = std::min<std::size_t>(sub_sector.first_segment, all.size());
    const std::size_t count = std::min<std::size_t>(sub_sector.segment_count, all.size() - first);
    cull.send(cull::CullSegments{all.subspan(first, count)});
}

void update_visplanes(framework::EventReader<ExtractSegments> requests,
                      framework::Query<const engine_core::geometry::SubSector> sub_sectors,
                      framework::Query<const engine_core::geometry::Sector> sectors,
                      framework::Res<level_arrays::LevelArrays> arrays,
                      framework::Res<level_arrays::FrameViewer> viewer,
                      framework::ResMut<render_flats::VisPlanes> planes) {
    const ExtractSegments* request = requests.last();
    if (!request) return;
    if (const auto* record = level_arrays::visited_record(*arrays, *viewer, request->sub_sector);
        record && record->sector != level_arrays::NONE &&
        arrays->plane_keys == planes->plane_of_key.size()) {
        const level_arrays::SectorRecord& sector = arrays->sectors[record->sector];
        planes->floor_plane = render_flats::find_or_add_keyed_plane(
            *planes, sector.floor_key, sector.floor_height, sector.floor_flat);
        planes->ceiling_plane = render_flats::find_or_add_keyed_plane(
            *planes, sector.ceiling_key, sector.ceiling_height, sector.ceiling_flat);
        return;
    }
    const auto& sub_sector = cull::level_component(sub_sectors, request->sub_sector, "SubSector");
    const auto& sector = cull::level_component(sectors, sub_sector.sector, "Sector");
    planes->floor_plane =
        render_flats::find_or_add_plane(*planes, sector.floor_height, sector.floor_texture);
    planes->ceiling_plane =
        render_flats::find_or_add_plane(*planes, sector.ceiling_height, sector.ceiling_texture);
}

}  // namespace zarn::level::level_render::player::three_d::render_walls::extract
