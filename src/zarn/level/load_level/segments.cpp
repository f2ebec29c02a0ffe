#include "zarn/level/load_level/segments.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <string>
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

std::string back_side_error(std::size_t segment, std::uint16_t line) {
    return fmt::format(
        "load_segments: segment {} runs along the back side of line {}, which has none", segment,
        line);
}

// The text of the first fault of a record whose line or a vertex does not exist, in the order the
// segment is read: its line, the back side it runs along, its start vertex, its end vertex.
// The numbers come apart, not as the record, so that the loop keeps its record in registers.
[[gnu::cold, gnu::noinline]] std::string segment_error(
    std::uint16_t line, bool along_back, std::uint16_t start_vertex, std::uint16_t end_vertex,
    std::size_t segment, const LevelMap& level_map, const LineSides* line_sides,
    std::size_t line_count) {
    if (line >= line_count) return find_line(line, level_map).error();
    if (along_back && !line_sides[line].has_back) return back_side_error(segment, line);
    if (start_vertex >= level_map.vertexes.size())
        return line_defs::find_vertex(start_vertex, level_map).error();
    return line_defs::find_vertex(end_vertex, level_map).error();
}

// What build_segments reads: the lump's records, and the lines and vertexes by list index.
struct SegmentSources {
    std::span<const std::uint8_t> bytes;
    std::size_t count;
    const LineSides* line_sides;
    std::size_t line_count;
    const framework::Entity* vertexes;
    std::size_t vertex_count;
};

// Appends the Segment of each record to `list`, in record order, and writes its front sector
// to `sector_of_segment`, up to the first record whose line or a vertex does not exist or that runs
// along the back side of a line without one. The number of segments built. A function of its own,
// apart from the system's many values, so that the loop keeps what it uses in registers.
[[gnu::noinline]] std::size_t build_segments(const SegmentSources& sources,
                                             std::vector<geometry::Segment>& list,
                                             framework::Entity* sector_of_segment) {
    // Plain pointers and counts for the loop: each push_back stores the list's end, which the
    // compiler must otherwise take for a write to any other list's fields, and read them again.
    const std::span<const std::uint8_t> bytes = sources.bytes;
    const std::size_t count = sources.count;
    const LineSides* line_sides = sources.line_sides;
    const std::size_t line_count = sources.line_count;
    const framework::Entity* vertexes = sources.vertexes;
    const std::size_t vertex_count = sources.vertex_count;
    std::vector<geometry::Segment> segments = std::move(list);
    // Room for every record made first: the loop then never grows the list, and says so to the
    // compiler, which leaves out the growing path and the values it would keep for it.
    segments.reserve(segments.size() + count);
    // The address of what a segment reads of its line, taken as a number: a prefetch of a number
    // past the list (a faulty record) is harmless, and the loop needs no test for it.
    const auto line_sides_address = reinterpret_cast<std::uintptr_t>(line_sides);
    const std::size_t last = count == 0 ? 0 : count - 1;
    std::size_t i = 0;
    for (; i < count; ++i) {
        // The segments follow the tree, not the lines: what a segment reads of its line lies
        // anywhere in the list, and is asked for a few segments ahead so that it has arrived when
        // the segment needs it.
        const std::size_t ahead = std::min(i + PREFETCH_AHEAD, last);
        const std::uint16_t line_ahead =
            engine_core::wad_system::le_u16(defs::record_bytes<defs::WadSegment>(bytes, ahead), 6);
        __builtin_prefetch(
            reinterpret_cast<const void*>(line_sides_address + line_ahead * sizeof(LineSides)));
        const defs::WadSegment record = LumpRecords<defs::WadSegment>::at(bytes, i);
        // One test for the numbers of the line and the vertexes; which one failed, and so the
        // text, is sorted out by the caller.
        if ((record.line_def >= line_count) | (record.start_vertex >= vertex_count) |
            (record.end_vertex >= vertex_count)) [[unlikely]]
            break;
        const LineSides& line = line_sides[record.line_def];
        // The segment runs along the line's back side when its direction is not 0.
        const bool along_back = record.direction;
        if (along_back && !line.has_back) [[unlikely]]
            break;
        // Real levels hold lines flagged two-sided that have no back side: a segment along the
        // front of one is a solid wall, as on any one-sided line.
        const bool has_back_sector = line.two_sided && line.has_back;
        const framework::Entity front_sector = along_back ? line.back_sector : line.front_sector;
        sector_of_segment[i] = front_sector;
        // Every field given at once, in the list's memory: a Segment made empty first and then
        // filled, or made aside and copied in, writes its memory twice.
        if (segments.size() == segments.capacity()) __builtin_unreachable();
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
    list = std::move(segments);
    return i;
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
    const std::size_t count = records.count;
    std::vector<geometry::Segment> segments = commands.batch_values<geometry::Segment>(count);
    // The front sector of each segment, written through a pointer beside it.
    LoadedFields::List<framework::Entity>& segment_sectors = fields->segment_sectors;
    segment_sectors.resize(count);
    const SegmentSources sources{.bytes = records.view(),
                                 .count = count,
                                 .line_sides = listed_sides.data(),
                                 .line_count = listed_sides.size(),
                                 .vertexes = level_map->vertexes.data(),
                                 .vertex_count = level_map->vertexes.size()};
    const std::size_t built = build_segments(sources, segments, segment_sectors.data());
    framework::Result<void> result;
    if (built < count) {
        const defs::WadSegment record = LumpRecords<defs::WadSegment>::at(sources.bytes, built);
        result = framework::fail(segment_error(record.line_def, record.direction,
                                               record.start_vertex, record.end_vertex, built,
                                               *level_map, sources.line_sides, sources.line_count));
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
