#include "zarn/level/load_level/line_defs.hpp"

#include <fmt/format.h>

#include <vector>

#include "engine_core/app/app.hpp"
#include "framework/app.hpp"

namespace zarn::level::load_level::line_defs {

namespace geometry = engine_core::geometry;
namespace defs = engine_core::wad_system::defs;

namespace {

// The listed side of that number; 0xFFFF (no side) is never one, even in a level with more
// sides than that.
framework::Result<framework::Entity> find_listed_side(std::uint16_t number,
                                                      const LevelMap& level_map) {
    if (number == defs::WadLineDef::no_side || number >= level_map.sides.size())
        return framework::fail(fmt::format("find_side: could not find side with id {}", number));
    return level_map.sides[number];
}

}  // namespace

framework::Result<framework::Entity> find_vertex(std::uint16_t number, const LevelMap& level_map) {
    if (number >= level_map.vertexes.size())
        return framework::fail(
            fmt::format("find_vertex: could not find vertex with id {}", number));
    return level_map.vertexes[number];
}

framework::Result<std::optional<framework::Entity>> find_side(
    std::uint16_t number, std::span<const framework::Entity> side_sectors) {
    if (number == defs::WadLineDef::no_side) return std::optional<framework::Entity>{};
    if (number >= side_sectors.size())
        return framework::fail(fmt::format("find_side: could not find side with id {}", number));
    return std::optional<framework::Entity>{side_sectors[number]};
}

void clear_level_lines(framework::Commands commands, framework::ResMut<LevelMap> level_map) {
    despawn_listed(commands, level_map->lines);
}

namespace {

// What the lines read of the listed vertexes and sides, by list index, gathered in one pass
// over each list.
struct Resolved {
    std::vector<geometry::Vertex> vertexes;
    std::vector<framework::Entity> side_sectors;
};

Resolved resolve_lists(const LevelMap& level_map,
                       framework::Query<const geometry::Vertex>& vertexes,
                       framework::Query<const geometry::Side>& sides) {
    Resolved resolved;
    resolved.vertexes.reserve(level_map.vertexes.size());
    for (const framework::Entity e : level_map.vertexes)
        resolved.vertexes.push_back(listed_component(vertexes, e));
    resolved.side_sectors.reserve(level_map.sides.size());
    for (const framework::Entity e : level_map.sides)
        resolved.side_sectors.push_back(listed_component(sides, e).sector);
    return resolved;
}

// The Line of one record, or the first lookup that fails.
framework::Result<geometry::Line> make_line(const defs::WadLineDef& record,
                                            const LevelMap& level_map, const Resolved& resolved) {
    FRAMEWORK_TRY_ASSIGN(auto start, find_vertex(record.start_vertex, level_map));
    const geometry::Vertex& v1 = resolved.vertexes[record.start_vertex];
    FRAMEWORK_TRY_ASSIGN(auto end, find_vertex(record.end_vertex, level_map));
    const geometry::Vertex& v2 = resolved.vertexes[record.end_vertex];
    // A line always has a front side: "no side" (0xFFFF) is as missing as any other number.
    FRAMEWORK_TRY_ASSIGN(auto front_side, find_listed_side(record.front_side, level_map));
    std::optional<framework::Entity> back_side;
    if (record.back_side != defs::WadLineDef::no_side) {
        FRAMEWORK_TRY_ASSIGN(auto back, find_listed_side(record.back_side, level_map));
        back_side = back;
    }
    FRAMEWORK_TRY_ASSIGN(auto front_sector, find_side(record.front_side, resolved.side_sectors));
    FRAMEWORK_TRY_ASSIGN(auto back_sector, find_side(record.back_side, resolved.side_sectors));
    const geometry::Fixed dx = geometry::wrapping_sub(v2.x, v1.x);
    const geometry::Fixed dy = geometry::wrapping_sub(v2.y, v1.y);
    return geometry::Line{.start_vertex = start,
                          .end_vertex = end,
                          .front_side = front_side,
                          .back_side = back_side,
                          .bounding_box = geometry::line_bounding_box({v1.x, v1.y, v2.x, v2.y}),
                          .front_sector = front_sector,
                          .back_sector = back_sector,
                          .dx = dx,
                          .dy = dy,
                          .flags = record.flags,
                          .special = record.special,
                          .tag = record.tag,
                          .slope_class = geometry::classify_slope(dy, dx)};
}

}  // namespace

framework::Result<void> load_line_defs(framework::EventReader<LoadLevelLump> lumps,
                                       framework::ResMut<engine_core::wad_system::WadSystem> wad,
                                       framework::Query<const geometry::Vertex> vertexes,
                                       framework::Query<const geometry::Side> sides,
                                       framework::Commands commands,
                                       framework::ResMut<LevelMap> level_map) {
    const LoadLevelLump* lump = lumps.last();
    if (lump == nullptr) return {};
    FRAMEWORK_TRY_ASSIGN(auto records,
                         read_level_lump<defs::WadLineDefs>(*wad, *lump, LINEDEFS_OFFSET));
    const Resolved resolved = resolve_lists(*level_map, vertexes, sides);
    std::vector<geometry::Line> lines;
    lines.reserve(records.records.size());
    framework::Result<void> result;
    for (const defs::WadLineDef& record : records.records) {
        auto line = make_line(record, *level_map, resolved);
        if (!line) {
            result = framework::fail(std::move(line.error()));
            break;
        }
        lines.push_back(*line);
    }
    commands.spawn_batch(std::move(lines), level_map->lines);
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
