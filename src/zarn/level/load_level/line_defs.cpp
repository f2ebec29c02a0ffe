#include "zarn/level/load_level/line_defs.hpp"

#include <fmt/format.h>

#include <vector>

#include "engine_core/app/app.hpp"
#include "framework/app.hpp"

namespace zarn::level::load_level::line_defs {

namespace geometry = engine_core::geometry;
namespace defs = engine_core::wad_system::defs;

framework::Result<framework::Entity> find_vertex(std::uint16_t number, const LevelMap& level_map) {
    if (number >= level_map.vertexes.size())
        return framework::fail(
            fmt::format("find_vertex: could not find vertex with id {}", number));
    return level_map.vertexes[number];
}

void clear_level_lines(framework::Commands commands, framework::ResMut<LevelMap> level_map,
                       framework::ResMut<LoadedFields> fields) {
    despawn_listed(commands, level_map->lines);
    fields->line_sides.clear();
}

namespace {

// What the lines read of the listed vertexes and sides, by list index: the loaded fields where
// they match the lists, else gathered from the components into `gathered` in one pass over each
// list.
struct Resolved {
    std::span<const geometry::Vertex> vertexes;
    std::span<const framework::Entity> side_sectors;
};

Resolved resolve_lists(const LevelMap& level_map, const LoadedFields& fields,
                       framework::Query<const geometry::Vertex>& vertexes,
                       framework::Query<const geometry::Side>& sides, ListedGeometry& gathered) {
    Resolved resolved{fields.vertexes, fields.side_sectors};
    if (fields.vertexes.size() != level_map.vertexes.size()) {
        gather_listed(vertexes, level_map.vertexes, gathered.vertexes,
                      [](const geometry::Vertex& v, framework::Entity) { return v; });
        resolved.vertexes = gathered.vertexes;
    }
    if (fields.side_sectors.size() != level_map.sides.size()) {
        gather_listed(sides, level_map.sides, gathered.side_sectors,
                      [](const geometry::Side& side, framework::Entity) { return side.sector; });
        resolved.side_sectors = gathered.side_sectors;
    }
    return resolved;
}

// The text of the first lookup of the record that fails, or nothing when all of them succeed.
std::optional<std::string> lookup_error(const defs::WadLineDef& record, const LevelMap& level_map,
                                        std::size_t vertex_count, std::size_t side_count) {
    if (record.start_vertex >= vertex_count)
        return find_vertex(record.start_vertex, level_map).error();
    if (record.end_vertex >= vertex_count) return find_vertex(record.end_vertex, level_map).error();
    // A line always has a front side: "no side" (0xFFFF) is as missing as any other number, even
    // in a level with more sides than that.
    const auto missing = [&](std::uint16_t side) {
        return side == defs::WadLineDef::no_side || side >= side_count;
    };
    if (missing(record.front_side))
        return fmt::format("find_side: could not find side with id {}", record.front_side);
    if (record.back_side != defs::WadLineDef::no_side && missing(record.back_side))
        return fmt::format("find_side: could not find side with id {}", record.back_side);
    return std::nullopt;
}

}  // namespace

framework::Result<void> load_line_defs(framework::EventReader<LoadLevelLump> lumps,
                                       framework::ResMut<engine_core::wad_system::WadSystem> wad,
                                       framework::Query<const geometry::Vertex> vertexes,
                                       framework::Query<const geometry::Side> sides,
                                       framework::Commands commands,
                                       framework::ResMut<LevelMap> level_map,
                                       framework::ResMut<LoadedFields> fields,
                                       framework::Local<ListedGeometry> gathered) {
    const LoadLevelLump* lump = lumps.last();
    if (lump == nullptr) return {};
    FRAMEWORK_TRY_ASSIGN(const auto records,
                         read_lump_records<defs::WadLineDef>(*wad, *lump, LINEDEFS_OFFSET));
    const Resolved resolved = resolve_lists(*level_map, *fields, vertexes, sides, *gathered);
    // Plain pointers and counts for the loop: each push_back stores the list's end, which the
    // compiler must otherwise take for a write to any other list's fields, and read them again.
    const geometry::Vertex* vertex_at = resolved.vertexes.data();
    const std::size_t vertex_count = resolved.vertexes.size();
    const framework::Entity* sector_of_side = resolved.side_sectors.data();
    const std::size_t side_count = resolved.side_sectors.size();
    const framework::Entity* listed_vertexes = level_map->vertexes.data();
    const framework::Entity* listed_sides = level_map->sides.data();
    const std::size_t count = records.count;
    const std::span<const std::uint8_t> bytes = records.view();
    std::vector<geometry::Line> lines = commands.batch_values<geometry::Line>(count);
    // What each line gives its segments, written through a pointer beside it.
    LoadedFields::List<LineSides>& line_sides = fields->line_sides;
    line_sides.resize(count);
    LineSides* sides_of_line = line_sides.data();
    framework::Result<void> result;
    for (std::size_t i = 0; i < count; ++i) {
        const defs::WadLineDef record = LumpRecords<defs::WadLineDef>::at(bytes, i);
        const bool has_back = record.back_side != defs::WadLineDef::no_side;
        // "No side" (0xFFFF) is never below the count, so a line without a front side fails.
        if (record.start_vertex >= vertex_count || record.end_vertex >= vertex_count ||
            record.front_side >= side_count || record.front_side == defs::WadLineDef::no_side ||
            (has_back && record.back_side >= side_count)) [[unlikely]] {
            result = framework::fail(*lookup_error(record, *level_map, vertex_count, side_count));
            break;
        }
        const framework::Entity front_side = listed_sides[record.front_side];
        const framework::Entity front_sector = sector_of_side[record.front_side];
        const framework::Entity none = framework::Entity::placeholder();
        const framework::Entity back_side = has_back ? listed_sides[record.back_side] : none;
        const framework::Entity back_sector = has_back ? sector_of_side[record.back_side] : none;
        // The line's own entity is written once the lines are spawned, below.
        LineSides& given = sides_of_line[i];
        given.front_side = front_side;
        given.front_sector = front_sector;
        given.back_side = back_side;
        given.back_sector = back_sector;
        given.has_back = has_back;
        given.two_sided = (record.flags & TWO_SIDED) != 0;
        const geometry::Vertex v1 = vertex_at[record.start_vertex];
        const geometry::Vertex v2 = vertex_at[record.end_vertex];
        const geometry::Fixed dx = geometry::wrapping_sub(v2.x, v1.x);
        const geometry::Fixed dy = geometry::wrapping_sub(v2.y, v1.y);
        // Every field given at once, in the list's memory: a Line made empty first and then
        // filled, or made aside and copied in, writes its memory twice, and clearing the empty one
        // takes a slow block fill.
        lines.emplace_back(BuiltBy{[&] {
            return geometry::Line{
                .start_vertex = listed_vertexes[record.start_vertex],
                .end_vertex = listed_vertexes[record.end_vertex],
                .front_side = front_side,
                .back_side = has_back ? std::optional(back_side) : std::nullopt,
                .bounding_box = geometry::line_bounding_box({v1.x, v1.y, v2.x, v2.y}),
                .front_sector = front_sector,
                .back_sector = has_back ? std::optional(back_sector) : std::nullopt,
                .dx = dx,
                .dy = dy,
                .flags = record.flags,
                .special = record.special,
                .tag = record.tag,
                .slope_class = geometry::classify_slope(dy, dx),
            };
        }});
    }
    const std::size_t spawned = lines.size();
    line_sides.resize(spawned);
    const std::size_t first_listed = level_map->lines.size();
    commands.spawn_batch(std::move(lines), level_map->lines);
    // The lines' entities exist once they are spawned: each line's entry names its own.
    const framework::Entity* listed_lines = level_map->lines.data() + first_listed;
    for (std::size_t i = 0; i < spawned; ++i) sides_of_line[i].line = listed_lines[i];
    return result;
}

void LoadLinesPlugin::build(framework::App& app) const {
    add_loader_systems(
        app, LoaderSet::Lines,
        framework::chain(framework::system<&clear_level_lines>(),
                         framework::pipe(framework::system<&load_line_defs>(),
                                         framework::system<&engine_core::app::exit_error>())));
    order_loader_after(app, LoaderSet::Lines, LoaderSet::Sides, LoaderSet::Vertexes);
}

}  // namespace zarn::level::load_level::line_defs
