#include "zarn/level/level_render/player/three_d/render_walls/cull/cull.hpp"

#include <fmt/format.h>

#include <functional>

#include "engine_core/geometry/tables.hpp"
#include "framework/app.hpp"
#include "framework/fatal.hpp"
#include "zarn/level/level_render/player/three_d/render_walls/sub_sector_schedule.hpp"

namespace zarn::level::level_render::player::three_d::render_walls::cull {

using engine_core::geometry::Angle;
using engine_core::geometry::Fixed;

WallKind wall_kind(const engine_core::geometry::Sector& front,
                   const engine_core::geometry::Sector* back,
                   const engine_core::geometry::Side& side) {
    if (!back) return WallKind::Solid;
    if (back->ceiling_height <= front.floor_height || back->floor_height >= front.ceiling_height)
        return WallKind::Solid;
    const bool looks_the_same =
        back->floor_height == front.floor_height && back->ceiling_height == front.ceiling_height &&
        back->floor_texture == front.floor_texture &&
        back->ceiling_texture == front.ceiling_texture && back->light_level == front.light_level;
    if (looks_the_same && (side.middle_texture == "-" || side.middle_texture == "AASTINKY"))
        return WallKind::Nothing;
    return WallKind::Open;
}

void missing_component(const char* what, framework::Entity entity) {
    framework::fatal(fmt::format("the 3D view found no {} for entity {}v{}", what, entity.index,
                                 entity.generation));
}

void CullPlugin::build(framework::App& app) const {
    app.add_event<CullSegments>();
    app.add_systems(RenderSubSectorSchedule{},
                    framework::system<&cull_segments>()
                        .in_set(RenderWallsSet::Cull)
                        .run_if(framework::event_pending<CullSegments>()));
}

void cull_segments(framework::EventReader<CullSegments> requests,
                   framework::Res<horizontal_screen::ScreenLUT> lut,
                   framework::Res<load_level::LevelMap> map,
                   framework::Local<SegmentEndsCache> cache, PlayerView player,
                   framework::Query<const engine_core::geometry::Segment> segments,
                   framework::Query<const engine_core::geometry::Vertex> vertexes,
                   framework::Query<const engine_core::geometry::Sector> sectors,
                   framework::Query<const engine_core::geometry::Side> sides,
                   framework::EventWriter<horizontal_clip::HorizontalClipSegment> solid,
                   framework::EventWriter<horizontal_clip::HorizontalClipPassSegment> open) {
    const CullSegments* request = requests.last();
    if (!request) return;
    const auto viewer = player.single();
    if (!viewer) return;
    const map_object::Position& position = std::get<1>(*viewer);
    const Angle view_angle = std::get<2>(*viewer).angle;

    // Where the list lies in the level's segment list, when it lies there.
    const std::span<const framework::Entity> all(map->segments);
    const std::span<const framework::Entity> listed = request->segments;
    const std::less<const framework::Entity*> before;
    const bool in_map = !listed.empty() && !before(listed.data(), all.data()) &&
                        !before(all.data() + all.size(), listed.data() + listed.size());
    const std::size_t first = in_map ? static_cast<std::size_t>(listed.data() - all.data()) : 0;
    if (in_map && cache->by_index.size() != all.size()) {
        cache->by_index.assign(all.size(), {});
        cache->sides_by_index.assign(all.size(), {});
    }

    // A sub-sector's segments mostly run end to start, so each start is usually the end just
    // measured: its angle is taken from there.
    Fixed previous_x = 0, previous_y = 0;
    Angle previous_angle = 0;
    bool have_previous = false;
    SegmentEnds fresh;  // for a list outside the level map's
    SegmentSides fresh_sides;
    for (std::size_t i = 0; i < listed.size(); ++i) {
        const framework::Entity entity = listed[i];
        SegmentEnds& ends = in_map ? cache->by_index[first + i] : fresh;
        if (ends.segment != entity) {
            const auto& segment = level_component(segments, entity, "Segment");
            const auto& start = level_component(vertexes, segment.start_vertex, "Vertex");
            const auto& end = level_component(vertexes, segment.end_vertex, "Vertex");
            ends = {entity, start.x, start.y, end.x, end.y};
            (in_map ? cache->sides_by_index[first + i] : fresh_sides) = {
                segment.front_sector, segment.back_sector, segment.side};
        }
        const Angle angle1 = have_previous && ends.x1 == previous_x && ends.y1 == previous_y
                                 ? previous_angle
                                 : angle_to_point(position.x, position.y, ends.x1, ends.y1);
        const Angle angle2 = angle_to_point(position.x, position.y, ends.x2, ends.y2);
        previous_x = ends.x2;
        previous_y = ends.y2;
        previous_angle = angle2;
        have_previous = true;
        const auto span = clip_to_view(angle1, angle2, view_angle);
        if (!span) continue;
        const std::uint32_t x1 = horizontal_screen::angle_to_x(*lut, span->left);
        const std::uint32_t x2 = horizontal_screen::angle_to_x(*lut, span->right);
        if (x1 == x2) continue;

        WallKind kind = WallKind::Solid;
        const SegmentSides& records = in_map ? cache->sides_by_index[first + i] : fresh_sides;
        if (records.back_sector) {
            const auto& front = level_component(sectors, records.front_sector, "Sector");
            const auto& back = level_component(sectors, *records.back_sector, "Sector");
            const auto& side = level_component(sides, records.side, "Side");
            kind = wall_kind(front, &back, side);
        }
        if (kind == WallKind::Solid)
            solid.send({entity, x1, x2 - 1, angle1});
        else if (kind == WallKind::Open)
            open.send({entity, x1, x2 - 1, angle1});
    }
}

}  // namespace zarn::level::level_render::player::three_d::render_walls::cull
