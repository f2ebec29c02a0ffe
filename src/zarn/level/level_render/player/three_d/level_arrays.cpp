#include "zarn/level/level_render/player/three_d/level_arrays.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <numbers>
#include <utility>

#include "engine_core/geometry/components.hpp"
#include "framework/app.hpp"
#include "zarn/level/level_render/player/three_d/render_walls/cull/cull.hpp"
#include "zarn/level/load_level/load_level.hpp"

namespace zarn::level::level_render::player::three_d::level_arrays {

using engine_core::geometry::Angle;
using engine_core::geometry::Fixed;

namespace {

// How far past the view's edges a box must lie: the angles that culling measures are off by
// less than 0.05 degrees for ends at least this far away, and within the limits below.
constexpr double EDGE_MARGIN = 2.0 * std::numbers::pi / 180;
constexpr double UNIT = 1.0 / 65536;

double radians(Angle a) {
    return static_cast<double>(a) / 4294967296.0 * 2 * std::numbers::pi;
}

}  // namespace

FrameViewer frame_viewer(Fixed x, Fixed y, Fixed z, Angle angle) {
    FrameViewer viewer{true, x, y, z, angle, {}, {}, {}, 0, 0, NONE, NONE};
    const double view = radians(angle);
    const double half = radians(render_walls::cull::CLIP_ANGLE) + EDGE_MARGIN;
    // Left of the left edge: the edge's direction turned a quarter anticlockwise.
    const double left = view + half;
    const double right = view - half;
    viewer.outside_normals[0] = {-std::cos(view), -std::sin(view)};
    viewer.outside_normals[1] = {-std::sin(left), std::cos(left)};
    viewer.outside_normals[2] = {std::sin(right), -std::cos(right)};
    viewer.unit_x = x * UNIT;
    viewer.unit_y = y * UNIT;
    for (std::size_t k = 0; k < 3; ++k) {
        const auto [nx, ny] = viewer.outside_normals[k];
        viewer.offsets[k] = nx * viewer.unit_x + ny * viewer.unit_y;
        viewer.magnitudes[k] = {std::abs(nx), std::abs(ny)};
    }
    return viewer;
}

ViewBox view_box(const std::array<Fixed, 4>& box) {
    if (box[0] > box[2] || box[1] > box[3]) return {};
    const double x0 = box[0] * UNIT, y0 = box[1] * UNIT, x1 = box[2] * UNIT, y1 = box[3] * UNIT;
    // Single precision holds map coordinates to within 1/256 unit: a hundredth more on each
    // side keeps every end inside.
    return {static_cast<float>((x0 + x1) / 2), static_cast<float>((y0 + y1) / 2),
            static_cast<float>((x1 - x0) / 2 + 0.01), static_cast<float>((y1 - y0) / 2 + 0.01)};
}

bool box_outside_view(const FrameViewer& viewer, const std::array<Fixed, 4>& box) {
    return box_outside_view(viewer, view_box(box));
}

void lay_out_level_arrays(framework::World& world) {
    using namespace engine_core::geometry;
    const auto& map = world.resource<load_level::LevelMap>();
    auto& planes = world.resource<render_flats::VisPlanes>();
    LevelArrays arrays;

    std::vector<std::uint32_t> sector_by_entity;
    const auto index_by_entity = [](const std::vector<framework::Entity>& list,
                                    std::vector<std::uint32_t>& by_entity) {
        by_entity.clear();
        for (std::uint32_t i = 0; i < list.size(); ++i) {
            if (list[i].index >= by_entity.size()) by_entity.resize(list[i].index + 1, NONE);
            by_entity[list[i].index] = i;
        }
    };
    index_by_entity(map.sectors, sector_by_entity);
    const auto sector_index = [&](framework::Entity e) {
        if (e.index >= sector_by_entity.size()) return NONE;
        const std::uint32_t i = sector_by_entity[e.index];
        return i != NONE && map.sectors[i] == e ? i : NONE;
    };

    arrays.sectors.reserve(map.sectors.size());
    std::map<std::pair<Fixed, render_flats::FlatId>, std::uint32_t> keys;
    const auto key_of = [&](Fixed height, render_flats::FlatId flat) {
        if (flat == render_flats::SKY_FLAT_ID) height = 0;  // all skies share a plane
        return keys.emplace(std::pair(height, flat), static_cast<std::uint32_t>(keys.size()))
            .first->second;
    };
    for (const framework::Entity e : map.sectors) {
        const Sector* sector = world.get<Sector>(e);
        if (!sector) render_walls::cull::missing_component("Sector", e);
        SectorRecord record{sector->floor_height, sector->ceiling_height,
                            render_flats::flat_id(planes, sector->floor_texture),
                            render_flats::flat_id(planes, sector->ceiling_texture),
                            sector->light_level};
        record.floor_key = key_of(record.floor_height, record.floor_flat);
        record.ceiling_key = key_of(record.ceiling_height, record.ceiling_flat);
        arrays.sectors.push_back(record);
    }
    planes.plane_of_key.assign(keys.size(), -1);
    arrays.plane_keys = keys.size();

    arrays.segment_ends.reserve(map.segments.size());
    arrays.segment_sides.reserve(map.segments.size());
    for (const framework::Entity e : map.segments) {
        const Segment* segment = world.get<Segment>(e);
        const Vertex* start = segment ? world.get<Vertex>(segment->start_vertex) : nullptr;
        const Vertex* end = segment ? world.get<Vertex>(segment->end_vertex) : nullptr;
        const Side* side = segment ? world.get<Side>(segment->side) : nullptr;
        if (!segment || !start || !end || !side) {
            // Left to culling, which looks such a segment up itself (and stops on what it
            // lacks).
            arrays.segment_ends.push_back({});
            arrays.segment_sides.push_back({});
            continue;
        }
        arrays.segment_ends.push_back({e, start->x, start->y, end->x, end->y});
        const std::uint32_t front = sector_index(segment->front_sector);
        const std::uint32_t back =
            segment->back_sector ? sector_index(*segment->back_sector) : NONE;
        if (front == NONE || (segment->back_sector && back == NONE)) {
            arrays.segment_ends.back() = {};
            arrays.segment_sides.push_back({});
            continue;
        }
        arrays.segment_sides.push_back(
            {front, back, side->middle_texture == "-" || side->middle_texture == "AASTINKY"});
    }

    index_by_entity(map.sub_sectors, arrays.sub_sector_by_entity);
    if (!map.sub_sectors.empty()) arrays.first_sub_sector_index = map.sub_sectors.front().index;
    arrays.sub_sectors.reserve(map.sub_sectors.size());
    for (std::uint32_t i = 0; i < map.sub_sectors.size(); ++i) {
        const framework::Entity e = map.sub_sectors[i];
        const SubSector* sub_sector = world.get<SubSector>(e);
        if (!sub_sector) {
            arrays.sub_sectors.push_back({});  // looked up (and missed) by extraction itself
            continue;
        }
        SubSectorRecord record;
        record.sub_sector = e;
        record.first_segment = std::min<std::uint32_t>(
            sub_sector->first_segment, static_cast<std::uint32_t>(map.segments.size()));
        record.segment_count = std::min<std::uint32_t>(
            sub_sector->segment_count,
            static_cast<std::uint32_t>(map.segments.size()) - record.first_segment);
        record.sector = sector_index(sub_sector->sector);
        // Smallest x, smallest y, largest x, largest y; empty (min > max) without segments.
        std::array<Fixed, 4> box{1, 1, 0, 0};
        bool boxed = true;
        for (std::uint32_t s = record.first_segment;
             s < record.first_segment + record.segment_count; ++s) {
            const SegmentEnds& ends = arrays.segment_ends[s];
            if (ends.segment == framework::Entity::placeholder()) boxed = false;
            const bool first = s == record.first_segment;
            box[0] = std::min({first ? ends.x1 : box[0], ends.x1, ends.x2});
            box[1] = std::min({first ? ends.y1 : box[1], ends.y1, ends.y2});
            box[2] = std::max({first ? ends.x1 : box[2], ends.x1, ends.x2});
            box[3] = std::max({first ? ends.y1 : box[3], ends.y1, ends.y2});
        }
        if (boxed) record.box = view_box(box);
        arrays.sub_sectors.push_back(record);
    }

    // The tree: every child by its place in its list.
    std::vector<std::uint32_t> node_by_entity;
    std::vector<framework::Entity> node_entities;
    for (const BspChild& child : map.nodes) node_entities.push_back(child.entity);
    index_by_entity(node_entities, node_by_entity);
    const auto place = [&](BspChild child) {
        const auto& by_entity = child.is_node() ? node_by_entity : arrays.sub_sector_by_entity;
        const auto& list = child.is_node() ? node_entities : map.sub_sectors;
        if (child.entity.index >= by_entity.size()) return NONE;
        const std::uint32_t i = by_entity[child.entity.index];
        if (i == NONE || list[i] != child.entity) return NONE;
        return child.is_node() ? i : i | LEAF;
    };
    for (const BspChild& child : map.nodes) {
        const BranchNode* node = child.is_node() ? world.get<BranchNode>(child.entity) : nullptr;
        const std::uint32_t right = node ? place(node->right) : NONE;
        const std::uint32_t left = node ? place(node->left) : NONE;
        if (right == NONE || left == NONE) {
            arrays.nodes.clear();  // walked from the components, which report what is wrong
            break;
        }
        arrays.nodes.push_back({node->x, node->y, node->dx, node->dy, right, left});
    }
    if (!arrays.nodes.empty()) arrays.root = map.nodes.back().entity;
    world.insert_resource(std::move(arrays));
}

}  // namespace zarn::level::level_render::player::three_d::level_arrays
