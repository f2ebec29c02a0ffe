/*
 * Turns the sub-sector records of a level into SubSector entities, each tied to the sector of its
 * first segment. The loader chain first clears the old list, then builds all values in record
 * order and spawns them in one batch, and a failed load is piped to the app's exit_error system.
 * Both the segment list and the segments' sectors are read here, so the whole set is ordered after
 * the segment loader.
 */
#include "zarn/level/load_level/sub_sectors.hpp"

#include <fmt/format.h>

#include <vector>

#include "engine_core/app/app.hpp"
#include "framework/app.hpp"

namespace zarn::level::load_level::sub_sectors {

namespace geometry = engine_core::geometry;
namespace defs = engine_core::wad_system::defs;

framework::Result<framework::Entity> find_segment(std::uint16_t number, const LevelMap& level_map) {
    // The number is a plain index into the list: with 10 segments, 9 is found and 10 fails.
    if (number >= level_map.segments.size())
        return framework::fail(
            fmt::format("find_segment: could not find segment with id {}", number));
    return level_map.segments[number];
}

void clear_sub_sectors(framework::Commands commands, framework::ResMut<LevelMap> level_map) {
    despawn_listed(commands, level_map->sub_sectors);
}

framework::Result<void> load_sub_sectors(framework::EventReader<LoadLevelLump> lumps,
                                         framework::ResMut<engine_core::wad_system::WadSystem> wad,
                                         framework::Query<const geometry::Segment> segments,
                                         framework::Commands commands,
                                         framework::ResMut<LevelMap> level_map,
                                         framework::Res<LoadedFields> fields) {
    const LoadLevelLump* lump = lumps.last();
    if (lump == nullptr) return {};
    FRAMEWORK_TRY_ASSIGN(const auto records,
                         read_lump_records<defs::WadSubSector>(*wad, *lump, SSECTORS_OFFSET));
    // Plain pointers and counts for the loop, as in the segment loader.
    const std::size_t count = records.count;
    const std::span<const std::uint8_t> bytes = records.view();
    const framework::Entity* listed = level_map->segments.data();
    const std::size_t listed_count = level_map->segments.size();
    // Equal lengths mean that index n stands for the same segment in both lists. Without that,
    // sector_of_segment must not be indexed, and the sector comes from the Segment component
    // instead.
    const bool sectors_loaded = fields->segment_sectors.size() == listed_count;
    const framework::Entity* sector_of_segment = fields->segment_sectors.data();
    std::vector<geometry::SubSector> sub_sectors =
        commands.batch_values<geometry::SubSector>(count);
    // Kept until the end instead of returned from the loop, so the sub-sectors before a bad record
    // are still spawned and listed: if record 3 is bad, records 0 to 2 are spawned and then the
    // error is returned.
    framework::Result<void> result;
    for (std::size_t i = 0; i < count; ++i) {
        const defs::WadSubSector record = LumpRecords<defs::WadSubSector>::at(bytes, i);
        // This check guards both lookups below, which index raw pointers.
        if (record.first_segment >= listed_count) {
            // find_segment applies the same bound to the same list, so it is sure to fail here and
            // is called just for its error.
            result =
                framework::fail(std::move(find_segment(record.first_segment, *level_map).error()));
            break;
        }
        // A segment's front sector is the sector of the side it runs along.
        const framework::Entity sector =
            sectors_loaded ? sector_of_segment[record.first_segment]
                           : listed_component(segments, listed[record.first_segment]).front_sector;
        sub_sectors.push_back({.sector = sector,
                               .segment_count = record.segment_count,
                               .first_segment = record.first_segment});
    }
    commands.spawn_batch(std::move(sub_sectors), level_map->sub_sectors);
    return result;
}

void LoadSubSectorsPlugin::build(framework::App& app) const {
    add_loader_systems(
        app, LoaderSet::SubSectors,
        framework::chain(framework::system<&clear_sub_sectors>(),
                         framework::pipe(framework::system<&load_sub_sectors>(),
                                         framework::system<&engine_core::app::exit_error>())));
    order_loader_after(app, LoaderSet::SubSectors, LoaderSet::Segments);
}

}  // namespace zarn::level::load_level::sub_sectors
