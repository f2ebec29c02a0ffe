/*
 * Walks the level's line list and sends each visible line to the line drawer in the colour that
 * colour_of picks. Lines refer to their vertexes and sectors by entity, so these are fetched
 * through queries, and an entity that lacks the expected component ends the program with a message
 * naming it. List order matters, because a later line overwrites the pixels it shares with an
 * earlier one.
 */
#include "zarn/level/level_render/player/auto_map/walls_drawer.hpp"

#include <fmt/format.h>

#include <optional>

#include "framework/fatal.hpp"
#include "zarn/level/level_render/player/auto_map/line_drawer.hpp"

namespace zarn::level::level_render::player::auto_map::walls_drawer {

namespace {

using engine_core::geometry::Line;
using engine_core::geometry::Sector;
using engine_core::geometry::Vertex;

const Vertex& vertex_of(framework::Query<const Vertex>& vertexes, framework::Entity e) {
    auto found = vertexes.get(e);
    if (!found) {
        framework::fatal(fmt::format("automap: line vertex entity {}:{} has no Vertex component",
                                     e.index, e.generation));
    }
    return std::get<0>(*found);
}

const Sector& sector_of(framework::Query<const Sector>& sectors, framework::Entity e) {
    auto found = sectors.get(e);
    if (!found) {
        framework::fatal(fmt::format("automap: line sector entity {}:{} has no Sector component",
                                     e.index, e.generation));
    }
    return std::get<0>(*found);
}

// The line's colour, or nothing when it is not drawn; sectors are looked up only when the
// colour depends on their heights.
std::optional<std::uint8_t> colour_of(const Line& line, framework::Query<const Sector>& sectors) {
    // The order of these tests decides between colours: a one-sided line with special 39 is still
    // a wall, while a two-sided one with special 39 and the wall flag gets the special's colour.
    if (!line.back_sector) return WALL_COLOUR;
    if (line.special == SPECIAL_39) return SPECIAL_39_COLOUR;
    if ((line.flags & WALL_FLAG) != 0) return WALL_COLOUR;
    if (!line.front_sector) return std::nullopt;
    // Both optionals are known to be set here, as the returns above took the lines without a back
    // or front sector.
    const Sector& front = sector_of(sectors, *line.front_sector);
    const Sector& back = sector_of(sectors, *line.back_sector);
    // Floors win when both heights differ: 0 to 128 against 24 to 96 gives the floor colour.
    if (front.floor_height != back.floor_height) return FLOOR_STEP_COLOUR;
    if (front.ceiling_height != back.ceiling_height) return CEILING_STEP_COLOUR;
    return std::nullopt;
}

}  // namespace

void draw(framework::ResMut<AutoMap> map, framework::Res<load_level::LevelMap> level_map,
          framework::Query<const Line> lines, framework::Query<const Vertex> vertexes,
          framework::Query<const Sector> sectors) {
    for (const framework::Entity entity : level_map->lines) {
        auto found = lines.get(entity);
        if (!found) {
            framework::fatal(fmt::format("automap: listed line entity {}:{} has no Line component",
                                         entity.index, entity.generation));
        }
        const Line& line = std::get<0>(*found);
        // Skipped before any lookup, so a hidden line's vertexes and sectors are not checked.
        if ((line.flags & HIDDEN_FLAG) != 0) continue;
        const Vertex& start = vertex_of(vertexes, line.start_vertex);
        const Vertex& end = vertex_of(vertexes, line.end_vertex);
        // The vertexes are already fetched by now, so one without its component is fatal even for
        // a line that gets no colour.
        const std::optional<std::uint8_t> colour = colour_of(line, sectors);
        if (!colour) continue;
        line_drawer::draw_map_line(*map, {start.x, start.y, end.x, end.y}, *colour);
    }
}

}  // namespace zarn::level::level_render::player::auto_map::walls_drawer
