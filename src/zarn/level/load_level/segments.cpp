#include "zarn/level/load_level/segments.hpp"

#include <fmt/format.h>

#include <vector>

#include "engine_core/app/app.hpp"
#include "framework/app.hpp"
#include "zarn/level/load_level/line_defs.hpp"

namespace zarn::level::load_level::segments {

namespace geometry = engine_core::geometry;
namespace defs = engine_core::wad_system::defs;

// Line flag: the line has a sector on both sides.
inline constexpr std::uint16_t TWO_SIDED = 0x0004;

framework::Result<framework::Entity> find_line(std::uint16_t number, const LevelMap& level_map) {
    if (number >= level_map.lines.size())
        return framework::fail(fmt::format("find_line: could not find line with id {}", number));
    return level_map.lines[number];
}

void clear_segments(framework::Commands commands, framework::ResMut<LevelMap> level_map) {
    despawn_listed(commands, level_map->segments);
}

namespace {

// The Segment of record `index`, or the first lookup that fails. The sectors come from the
// line, which holds the sector of each of its sides.
framework::Result<geometry::Segment> make_segment(std::size_t index, const defs::WadSegment& record,
                                                  const LevelMap& level_map,
                                                  framework::Query<const geometry::Line>& lines) {
    FRAMEWORK_TRY_ASSIGN(auto line_entity, find_line(record.line_def, level_map));
    const geometry::Line& line = listed_component(lines, line_entity);
    // The segment runs along the line's back side when its direction is not 0.
    const bool along_back = record.direction;
    if (along_back && !line.back_side)
        return framework::fail(fmt::format(
            "load_segments: segment {} runs along the back side of line {}, which has none", index,
            record.line_def));
    const framework::Entity side = along_back ? *line.back_side : line.front_side;
    const std::optional<framework::Entity> sector =
        along_back ? line.back_sector : line.front_sector;
    // A loaded line holds the sector of every side it has.
    if (!sector)
        framework::fatal(fmt::format("line {} holds no sector for the side of segment {}",
                                     record.line_def, index));
    // Real levels hold lines flagged two-sided that have no back side: a segment along the front
    // of one is a solid wall, as on any one-sided line.
    std::optional<framework::Entity> back_sector;
    if ((line.flags & TWO_SIDED) != 0 && line.back_side)
        back_sector = along_back ? line.front_sector : line.back_sector;
    FRAMEWORK_TRY_ASSIGN(auto start, line_defs::find_vertex(record.start_vertex, level_map));
    FRAMEWORK_TRY_ASSIGN(auto end, line_defs::find_vertex(record.end_vertex, level_map));
    return geometry::Segment{.start_vertex = start,
                             .end_vertex = end,
                             .side = side,
                             .line = line_entity,
                             .front_sector = *sector,
                             .back_sector = back_sector,
                             .offset = geometry::to_fixed(record.offset),
                             .angle = geometry::Angle{record.angle} << 16};
}

}  // namespace

framework::Result<void> load_segments(framework::EventReader<LoadLevelLump> lumps,
                                      framework::ResMut<engine_core::wad_system::WadSystem> wad,
                                      framework::Query<const geometry::Line> lines,
                                      framework::Commands commands,
                                      framework::ResMut<LevelMap> level_map) {
    const LoadLevelLump* lump = lumps.last();
    if (lump == nullptr) return {};
    FRAMEWORK_TRY_ASSIGN(auto records,
                         read_level_lump<defs::WadSegments>(*wad, *lump, SEGS_OFFSET));
    std::vector<geometry::Segment> segments;
    segments.reserve(records.records.size());
    framework::Result<void> result;
    for (std::size_t i = 0; i < records.records.size(); ++i) {
        auto segment = make_segment(i, records.records[i], *level_map, lines);
        if (!segment) {
            result = framework::fail(std::move(segment.error()));
            break;
        }
        segments.push_back(*segment);
    }
    commands.spawn_batch(std::move(segments), level_map->segments);
    return result;
}

void LoadSegmentsPlugin::build(framework::App& app) const {
    add_loader_systems(
        app, LoaderSet::Segments,
        framework::chain(framework::system<&clear_segments>(),
                         framework::pipe(framework::system<&load_segments>(),
                                         framework::system<&engine_core::app::exit_error>())));
    order_loader_after(app, LoaderSet::Segments, LoaderSet::Lines, LoaderSet::Sides,
                       LoaderSet::Vertexes);
}

}  // namespace zarn::level::load_level::segments
