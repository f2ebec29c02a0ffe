#include "zarn/level/load_level/segments.hpp"

#include <fmt/format.h>

#include <vector>

#include "engine_core/app/app.hpp"
#include "engine_core/wad_system/little_endian.hpp"
#include "framework/app.hpp"
#include "zarn/level/load_level/line_defs.hpp"

namespace zarn::level::load_level::segments {

namespace geometry = engine_core::geometry;
namespace defs = engine_core::wad_system::defs;

framework::Result<framework::Entity> find_line(std::uint16_t number, const LevelMap& level_map) {
    if (number >= level_map.lines.size())
        return framework::fail(fmt::format("find_line: could not find line with id {}", number));
    return level_map.lines[number];
}

void clear_segments(framework::Commands commands, framework::ResMut<LevelMap> level_map,
                    framework::ResMut<LoadedFields> fields) {
    despawn_listed(commands, level_map->segments);
    fields->segment_sectors.clear();
}

namespace {

// How many segments ahead the loop asks for what a segment reads of its line.
constexpr std::size_t PREFETCH_AHEAD = 16;

// What each listed line gives a segment, gathered from the Line components in one pass over the
// list, for a level map whose lines the loaded fields do not match.
void sides_of_lines(const LevelMap& level_map, framework::Query<const geometry::Line>& lines,
                    std::vector<LineSides>& sides) {
    gather_listed(
        lines, level_map.lines, sides, [](const geometry::Line& line, framework::Entity e) {
            // A loaded line holds the sector of every side it has.
            if (!line.front_sector || line.back_side.has_value() != line.back_sector.has_value())
                framework::fatal(fmt::format("the line {}v{} lacks the sector of a side it has",
                                             e.index, e.generation));
            const framework::Entity none = framework::Entity::placeholder();
            return LineSides{.line = e,
                             .front_side = line.front_side,
                             .front_sector = *line.front_sector,
                             .back_side = line.back_side.value_or(none),
                             .back_sector = line.back_sector.value_or(none),
                             .has_back = line.back_side.has_value(),
                             .two_sided = (line.flags & TWO_SIDED) != 0};
        });
}

framework::Result<void> lookup_error(framework::Result<framework::Entity> lookup) {
    return framework::fail(std::move(lookup.error()));
}

}  // namespace

framework::Result<void> load_segments(framework::EventReader<LoadLevelLump> lumps,
                                      framework::ResMut<engine_core::wad_system::WadSystem> wad,
                                      framework::Query<const geometry::Line> lines,
                                      framework::Commands commands,
                                      framework::ResMut<LevelMap> level_map,
                                      framework::ResMut<LoadedFields> fields,
                                      framework::Local<std::vector<LineSides>> gathered) {
    const LoadLevelLump* lump = lumps.last();
    if (lump == nullptr) return {};
    FRAMEWORK_TRY_ASSIGN(const auto records,
                         read_lump_records<defs::WadSegment>(*wad, *lump, SEGS_OFFSET));
    std::span<const LineSides> listed_sides = fields->line_sides;
    if (listed_sides.size() != level_map->lines.size()) {
        sides_of_lines(*level_map, lines, *gathered);
        listed_sides = *gathered;
    }
    // Plain pointers and counts for the loop: each push_back stores the list's end, which the
    // compiler must otherwise take for a write to any other list's fields, and read them again.
    const LineSides* line_sides = listed_sides.data();
    const std::size_t line_count = listed_sides.size();
    const framework::Entity* vertexes = level_map->vertexes.data();
    const std::size_t vertex_count = level_map->vertexes.size();
    const std::size_t count = records.count;
    const std::span<const std::uint8_t> bytes = records.view();
    std::vector<geometry::Segment> segments = commands.batch_values<geometry::Segment>(count);
    // The front sector of each segment, written through a pointer beside it.
    LoadedFields::List<framework::Entity>& segment_sectors = fields->segment_sectors;
    segment_sectors.resize(count);
    framework::Entity* sector_of_segment = segment_sectors.data();
    framework::Result<void> result;
    for (std::size_t i = 0; i < count; ++i) {
        // The segments follow the tree, not the lines: what a segment reads of its line lies
        // anywhere in the list, and is asked for a few segments ahead so that it has arrived when
        // the segment needs it.
        const std::size_t ahead = i + PREFETCH_AHEAD < count ? i + PREFETCH_AHEAD : i;
        const std::uint16_t line_ahead =
            engine_core::wad_system::le_u16(defs::record_bytes<defs::WadSegment>(bytes, ahead), 6);
        if (line_ahead < line_count) __builtin_prefetch(line_sides + line_ahead);
        const defs::WadSegment record = LumpRecords<defs::WadSegment>::at(bytes, i);
        if (record.line_def >= line_count) {
            result = lookup_error(find_line(record.line_def, *level_map));
            break;
        }
        const LineSides& line = line_sides[record.line_def];
        // The segment runs along the line's back side when its direction is not 0.
        const bool along_back = record.direction;
        if (along_back && !line.has_back) {
            result = framework::fail(fmt::format(
                "load_segments: segment {} runs along the back side of line {}, which has none", i,
                record.line_def));
            break;
        }
        if (record.start_vertex >= vertex_count) {
            result = lookup_error(line_defs::find_vertex(record.start_vertex, *level_map));
            break;
        }
        if (record.end_vertex >= vertex_count) {
            result = lookup_error(line_defs::find_vertex(record.end_vertex, *level_map));
            break;
        }
        // Real levels hold lines flagged two-sided that have no back side: a segment along the
        // front of one is a solid wall, as on any one-sided line.
        const bool has_back_sector = line.two_sided && line.has_back;
        const framework::Entity front_sector = along_back ? line.back_sector : line.front_sector;
        sector_of_segment[i] = front_sector;
        // Every field given at once, in the list's memory: a Segment made empty first and then
        // filled, or made aside and copied in, writes its memory twice.
        segments.emplace_back(BuiltBy{[&] {
            return geometry::Segment{
                .start_vertex = vertexes[record.start_vertex],
                .end_vertex = vertexes[record.end_vertex],
                .side = along_back ? line.back_side : line.front_side,
                .line = line.line,
                .front_sector = front_sector,
                .back_sector = has_back_sector ? std::optional(along_back ? line.front_sector
                                                                          : line.back_sector)
                                               : std::nullopt,
                .offset = geometry::to_fixed(record.offset),
                .angle = geometry::Angle{record.angle} << 16,
            };
        }});
    }
    segment_sectors.resize(segments.size());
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
