#include "zarn/level/level_render/player/three_d/level_arrays.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <map>
#include <numbers>
#include <optional>
#include <tuple>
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
    FrameViewer viewer;
    viewer.walking = true;
    viewer.x = x;
    viewer.y = y;
    viewer.z = z;
    viewer.angle = angle;
    const double view = radians(angle);
    const double half = radians(render_walls::cull::CLIP_ANGLE) + EDGE_MARGIN;
    // Left of the left edge: the edge's direction turned a quarter anticlockwise.
    const double left = view + half;
    const double right = view - half;
    const std::array<std::array<double, 2>, 3> normals{{{-std::cos(view), -std::sin(view)},
                                                        {-std::sin(left), std::cos(left)},
                                                        {std::sin(right), -std::cos(right)}}};
    const double unit_x = x * UNIT, unit_y = y * UNIT;
    ViewLines& lines = viewer.lines;
    for (std::size_t k = 0; k < 3; ++k) {
        const auto [nx, ny] = normals[k];
        const double offset = nx * unit_x + ny * unit_y;
        lines.normal_x[k] = static_cast<float>(nx);
        lines.normal_y[k] = static_cast<float>(ny);
        lines.magnitude_x[k] = std::abs(lines.normal_x[k]);
        lines.magnitude_y[k] = std::abs(lines.normal_y[k]);
        // A unit's slack either way covers the rounding of single precision.
        lines.outside[k] = static_cast<float>(offset + CLEARANCE + 1);
        lines.inside[k] = static_cast<float>(offset + CLEARANCE - 1);
    }
    // A fourth line of no extent: never beyond, always within.
    lines.outside[3] = lines.inside[3] = std::numeric_limits<float>::infinity();
    lines.unit_x = static_cast<float>(unit_x);
    lines.unit_y = static_cast<float>(unit_y);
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

WallKind wall_kind(const SectorRecord& front, const SectorRecord* back, bool blank_middle) {
    if (!back) return WallKind::Solid;
    if (back->ceiling_height <= front.floor_height || back->floor_height >= front.ceiling_height)
        return WallKind::Solid;
    const bool looks_the_same =
        back->floor_height == front.floor_height && back->ceiling_height == front.ceiling_height &&
        back->floor_flat == front.floor_flat && back->ceiling_flat == front.ceiling_flat &&
        back->light_level == front.light_level;
    return looks_the_same && blank_middle ? WallKind::Nothing : WallKind::Open;
}

bool describes(const LevelArrays& arrays, const load_level::LevelMap& map) {
    return arrays.root_child != NONE && arrays.nodes.size() == map.nodes.size() &&
           arrays.sub_sectors.size() == map.sub_sectors.size() &&
           arrays.segment_ends.size() == map.segments.size() &&
           arrays.segments.size() == map.segments.size() &&
           arrays.sectors.size() == map.sectors.size() && map.nodes.back().entity == arrays.root;
}

namespace {

// Smallest x, smallest y, largest x, largest y; empty (min > max) around nothing.
using FixedBox = std::array<Fixed, 4>;
constexpr FixedBox NO_BOX{1, 1, 0, 0};

FixedBox around(const FixedBox& a, const FixedBox& b) {
    if (a[0] > a[2]) return b;
    if (b[0] > b[2]) return a;
    return {std::min(a[0], b[0]), std::min(a[1], b[1]), std::max(a[2], b[2]), std::max(a[3], b[3])};
}

// Each entity's place in a list, by the entity's index.
class PlaceByEntity {
  public:
    explicit PlaceByEntity(const std::vector<framework::Entity>& list) : list_(list) {
        for (std::uint32_t i = 0; i < list.size(); ++i) {
            if (list[i].index >= places_.size()) places_.resize(list[i].index + 1, NONE);
            places_[list[i].index] = i;
        }
    }
    // NONE for an entity the list does not hold.
    std::uint32_t operator()(framework::Entity e) const {
        if (e.index >= places_.size()) return NONE;
        const std::uint32_t i = places_[e.index];
        return i != NONE && list_[i] == e ? i : NONE;
    }
    std::vector<std::uint32_t> release() && { return std::move(places_); }

  private:
    const std::vector<framework::Entity>& list_;
    std::vector<std::uint32_t> places_;
};

// Per node, the box around its children's, from the leaves up. A node below none (the loader
// builds trees only) is reached once; one reached again adds nothing.
std::vector<ViewBox> boxes_of_nodes(const LevelArrays& arrays,
                                    const std::vector<FixedBox>& sub_sector_boxes) {
    const std::vector<NodeRecord>& nodes = arrays.nodes;
    std::vector<FixedBox> boxes(nodes.size(), NO_BOX);
    enum : std::uint8_t { UNSEEN, OPEN, DONE };
    std::vector<std::uint8_t> state(nodes.size(), UNSEEN);
    const auto box_of = [&](std::uint32_t child) {
        if (child & LEAF) return sub_sector_boxes[child & ~LEAF];
        return state[child] == DONE ? boxes[child] : NO_BOX;
    };
    std::vector<std::uint32_t> pending;
    if (arrays.root_child != NONE && !(arrays.root_child & LEAF))
        pending.push_back(arrays.root_child);
    while (!pending.empty()) {
        const std::uint32_t n = pending.back();
        if (state[n] == UNSEEN) {
            state[n] = OPEN;
            for (const std::uint32_t child : {nodes[n].right, nodes[n].left})
                if (!(child & LEAF) && state[child] == UNSEEN) pending.push_back(child);
            continue;
        }
        pending.pop_back();
        if (state[n] == OPEN) {
            boxes[n] = around(box_of(nodes[n].right), box_of(nodes[n].left));
            state[n] = DONE;
        }
    }
    std::vector<ViewBox> view_boxes;
    view_boxes.reserve(boxes.size());
    for (const FixedBox& box : boxes) {
        // Around nothing: a centre that no test finds outside the view or inside it.
        view_boxes.push_back(box[0] > box[2]
                                 ? ViewBox{std::numeric_limits<float>::quiet_NaN(),
                                           std::numeric_limits<float>::quiet_NaN(), -1, -1}
                                 : view_box(box));
    }
    return view_boxes;
}

// The most a walk of the tree holds on its stack and how many sub-sectors it visits, which do
// not depend on the viewer; nothing when a node lies below two parents or below itself, or a
// child leads nowhere (a node's place naming the entry of a sub-sector in the node list).
std::optional<std::pair<std::size_t, std::size_t>> walk_sizes(const LevelArrays& arrays) {
    std::vector<bool> reached(arrays.nodes.size(), false);
    std::vector<std::uint32_t> pending{arrays.root_child};
    std::size_t nodes = 0, visits = 0;
    while (!pending.empty()) {
        const std::uint32_t child = pending.back();
        pending.pop_back();
        if (child & LEAF) {
            if ((child & ~LEAF) >= arrays.sub_sectors.size()) return std::nullopt;
            ++visits;
            continue;
        }
        if (child >= arrays.nodes.size() || reached[child]) return std::nullopt;
        reached[child] = true;
        ++nodes;
        pending.push_back(arrays.nodes[child].right);
        pending.push_back(arrays.nodes[child].left);
    }
    // Each node taken off the stack puts two children on: one more entry than before.
    return std::pair(nodes + 1, visits);
}

// Each sub-sector's run of segment ends, of the segments on which something may be drawn only: a
// line on which nothing would be drawn never shows, so its segments are left out. A new slot
// wherever a segment does not start at the vertex where the one kept before it ended.
void lay_out_end_runs(LevelArrays& arrays) {
    arrays.end_runs.reserve(arrays.sub_sectors.size());
    arrays.end_slots.reserve(arrays.segment_ends.size() + arrays.sub_sectors.size());
    const auto add = [&arrays](Fixed x, Fixed y, std::uint32_t vertex, WallKind kind,
                               framework::Entity segment) {
        arrays.end_slots.push_back({x, y, vertex, kind, false, segment});
    };
    for (const SubSectorRecord& sub : arrays.sub_sectors) {
        const auto first = static_cast<std::uint32_t>(arrays.end_slots.size());
        std::uint32_t previous_end = NONE;
        for (std::uint32_t s = sub.first_segment; s < sub.first_segment + sub.segment_count; ++s) {
            const WallKind kind = arrays.wall_kinds[s];
            if (kind == WallKind::Nothing) continue;
            const SegmentEnds& ends = arrays.segment_ends[s];
            // The slot where the segment kept before ended, when it is this one's start.
            if (arrays.end_slots.size() != first && previous_end == ends.vertex1 &&
                ends.vertex1 != NONE) {
                arrays.end_slots.back().kind = kind;
                arrays.end_slots.back().segment = ends.segment;
            } else {
                add(ends.x1, ends.y1, ends.vertex1, kind, ends.segment);
            }
            add(ends.x2, ends.y2, ends.vertex2, WallKind::Nothing,
                framework::Entity::placeholder());
            previous_end = ends.vertex2;
        }
        // A sub-sector whose walls all draw nothing keeps its first segment's ends, as a chain
        // on which nothing starts: culling then takes no separate way for it.
        if (arrays.end_slots.size() == first && sub.segment_count != 0) {
            const SegmentEnds& ends = arrays.segment_ends[sub.first_segment];
            add(ends.x1, ends.y1, ends.vertex1, WallKind::Nothing,
                framework::Entity::placeholder());
            add(ends.x2, ends.y2, ends.vertex2, WallKind::Nothing,
                framework::Entity::placeholder());
        }
        if (arrays.end_slots.size() != first) arrays.end_slots.back().ends_run = true;
        arrays.end_runs.push_back(
            {first, static_cast<std::uint32_t>(arrays.end_slots.size()) - first});
    }
}

// The arrays of a map, or nothing when it lists an entity without the component read here or
// refers to one it does not list.
std::optional<LevelArrays> arrays_of(framework::World& world, const load_level::LevelMap& map,
                                     render_flats::VisPlanes& planes) {
    using namespace engine_core::geometry;
    LevelArrays arrays;
    const PlaceByEntity sector_index(map.sectors);

    // Each sector's floor and ceiling by key: the number of its flat and height among the
    // level's, all skies at height 0 sharing one.
    arrays.sectors.reserve(map.sectors.size());
    std::vector<std::pair<std::uint16_t, std::uint16_t>> sector_keys;
    sector_keys.reserve(map.sectors.size());
    std::map<std::pair<Fixed, render_flats::FlatId>, std::uint16_t> keys;
    std::vector<render_flats::PlaneKey> key_list;
    const auto key_of = [&](Fixed height, render_flats::FlatId flat) {
        if (flat == render_flats::SKY_FLAT_ID) height = 0;
        const auto [at, added] =
            keys.emplace(std::pair(height, flat), static_cast<std::uint16_t>(keys.size()));
        if (added) key_list.push_back({height, flat});
        return at->second;
    };
    for (const framework::Entity e : map.sectors) {
        const Sector* sector = world.get<Sector>(e);
        if (!sector) return std::nullopt;
        SectorRecord record{sector->floor_height, sector->ceiling_height,
                            render_flats::flat_id(planes, sector->floor_texture),
                            render_flats::flat_id(planes, sector->ceiling_texture),
                            sector->light_level};
        if (keys.size() + 2 > std::numeric_limits<std::uint16_t>::max()) return std::nullopt;
        sector_keys.emplace_back(key_of(record.floor_height, record.floor_flat),
                                 key_of(record.ceiling_height, record.ceiling_flat));
        arrays.sectors.push_back(record);
    }
    arrays.plane_keys = keys.size();

    const PlaceByEntity vertex_index(map.vertexes);
    arrays.vertex_count = map.vertexes.size();
    arrays.segments = map.segments;
    arrays.segment_ends.reserve(map.segments.size());
    arrays.wall_kinds.reserve(map.segments.size());
    for (const framework::Entity e : map.segments) {
        const Segment* segment = world.get<Segment>(e);
        const Vertex* start = segment ? world.get<Vertex>(segment->start_vertex) : nullptr;
        const Vertex* end = segment ? world.get<Vertex>(segment->end_vertex) : nullptr;
        const Side* side = segment ? world.get<Side>(segment->side) : nullptr;
        if (!segment || !start || !end || !side) return std::nullopt;
        const std::uint32_t front = sector_index(segment->front_sector);
        const std::uint32_t back =
            segment->back_sector ? sector_index(*segment->back_sector) : NONE;
        if (front == NONE || (segment->back_sector && back == NONE)) return std::nullopt;
        arrays.segment_ends.push_back({e, start->x, start->y, end->x, end->y,
                                       vertex_index(segment->start_vertex),
                                       vertex_index(segment->end_vertex)});
        arrays.wall_kinds.push_back(
            wall_kind(arrays.sectors[front], back == NONE ? nullptr : &arrays.sectors[back],
                      side->middle_texture == "-" || side->middle_texture == "AASTINKY"));
    }

    PlaceByEntity sub_sector_index(map.sub_sectors);
    if (!map.sub_sectors.empty()) arrays.first_sub_sector_index = map.sub_sectors.front().index;
    if (map.sub_sectors.size() >= MOST_PLACES || map.nodes.size() >= MOST_PLACES)
        return std::nullopt;
    arrays.sub_sectors.reserve(map.sub_sectors.size());
    std::vector<FixedBox> sub_sector_boxes;
    sub_sector_boxes.reserve(map.sub_sectors.size());
    const auto segment_total = static_cast<std::uint32_t>(map.segments.size());
    for (const framework::Entity e : map.sub_sectors) {
        const SubSector* sub_sector = world.get<SubSector>(e);
        if (!sub_sector) return std::nullopt;
        SubSectorRecord record;
        record.sub_sector = e;
        // Cut at the end of the segment list.
        record.first_segment = std::min<std::uint32_t>(sub_sector->first_segment, segment_total);
        record.segment_count = std::min<std::uint32_t>(sub_sector->segment_count,
                                                       segment_total - record.first_segment);
        const std::uint32_t sector = sector_index(sub_sector->sector);
        if (sector == NONE) return std::nullopt;
        std::tie(record.floor_key, record.ceiling_key) = sector_keys[sector];
        FixedBox box = NO_BOX;
        for (std::uint32_t s = record.first_segment;
             s < record.first_segment + record.segment_count; ++s) {
            const SegmentEnds& ends = arrays.segment_ends[s];
            const bool first = s == record.first_segment;
            box[0] = std::min({first ? ends.x1 : box[0], ends.x1, ends.x2});
            box[1] = std::min({first ? ends.y1 : box[1], ends.y1, ends.y2});
            box[2] = std::max({first ? ends.x1 : box[2], ends.x1, ends.x2});
            box[3] = std::max({first ? ends.y1 : box[3], ends.y1, ends.y2});
        }
        record.box = view_box(box);
        sub_sector_boxes.push_back(box);
        arrays.sub_sectors.push_back(record);
    }

    // The tree: every child by its place in its list.
    std::vector<framework::Entity> node_entities;
    node_entities.reserve(map.nodes.size());
    for (const BspChild& child : map.nodes) node_entities.push_back(child.entity);
    const PlaceByEntity node_index(node_entities);
    const auto place = [&](BspChild child) {
        if (child.is_node()) return node_index(child.entity);
        const std::uint32_t i = sub_sector_index(child.entity);
        return i == NONE ? NONE : i | LEAF;
    };
    arrays.nodes.reserve(map.nodes.size());
    for (const BspChild& child : map.nodes) {
        if (!child.is_node()) {
            // Only a level of one sub-sector lists one, as its root: nothing refers to its entry.
            arrays.nodes.push_back({0, 0, 0, 0, NONE, NONE, {}});
            continue;
        }
        const BranchNode* node = world.get<BranchNode>(child.entity);
        const std::uint32_t right = node ? place(node->right) : NONE;
        const std::uint32_t left = node ? place(node->left) : NONE;
        if (right == NONE || left == NONE) return std::nullopt;
        arrays.nodes.push_back(
            {node->x, node->y, node->dx >> FRACBITS, node->dy >> FRACBITS, right, left, {}});
    }
    if (!map.nodes.empty()) {
        arrays.root = map.nodes.back().entity;
        arrays.root_child = place(map.nodes.back());
        if (arrays.root_child == NONE) return std::nullopt;
    }
    if (arrays.root_child != NONE) {
        const auto sizes = walk_sizes(arrays);
        if (!sizes) return std::nullopt;
        std::tie(arrays.walk_depth, arrays.walk_visits) = *sizes;
    }
    const std::vector<ViewBox> node_boxes = boxes_of_nodes(arrays, sub_sector_boxes);
    for (std::size_t n = 0; n < arrays.nodes.size(); ++n) {
        NodeRecord& node = arrays.nodes[n];
        node.box = node_boxes[n];
        // Below a node around nothing every box is empty, and none lies outside the view.
        if (std::isnan(node.box.centre_x) && node.right != NONE) {
            node.right |= INSIDE;
            node.left |= INSIDE;
        }
    }
    lay_out_end_runs(arrays);
    arrays.sub_sector_by_entity = std::move(sub_sector_index).release();
    render_flats::make_room_for_level(planes, std::move(key_list));
    return arrays;
}

// The wall records of laid-out arrays, their textures looked up in `assets` as they are now.
// Nothing for a level whose segments lack a component the drawers read (a level map that
// could be laid out holds them all); its walls are then drawn from the components.
WallLayout wall_layout(framework::World& world, const load_level::LevelMap& map,
                       const LevelArrays& arrays, const graphics_assets::GraphicsAssets& assets) {
    using namespace engine_core::geometry;
    WallLayout layout;
    const PlaceByEntity sector_index(map.sectors);
    const auto texture = [&](const std::string& name) -> const graphics_assets::WallTexture* {
        auto found = graphics_assets::wall_texture(assets, name);
        return found ? *found : nullptr;
    };
    layout.records.reserve(arrays.segments.size());
    for (const framework::Entity e : arrays.segments) {
        const Segment* segment = world.get<Segment>(e);
        const Side* side = segment ? world.get<Side>(segment->side) : nullptr;
        const Line* line = segment ? world.get<Line>(segment->line) : nullptr;
        if (!segment || !side || !line) return {};
        WallRecord record;
        record.front = sector_index(segment->front_sector);
        record.back = segment->back_sector ? sector_index(*segment->back_sector) : NONE;
        record.angle = segment->angle;
        record.offset = segment->offset;
        record.x_offset = side->x_offset;
        record.y_offset = side->y_offset;
        record.flags = line->flags;
        record.side = segment->side;
        if (segment->back_sector) {
            record.upper = texture(side->upper_texture);
            record.lower = texture(side->lower_texture);
        } else {
            record.middle = texture(side->middle_texture);
        }
        layout.records.push_back(record);
    }
    if (!arrays.segments.empty()) layout.first_segment_index = arrays.segments.front().index;
    layout.segment_by_entity = PlaceByEntity(arrays.segments).release();
    layout.textures = &assets.wall_textures;
    layout.texture_count = assets.wall_textures.size();
    layout.texture_loads = assets.wall_texture_loads;
    return layout;
}

}  // namespace

void lay_out_level_arrays(framework::World& world) {
    const auto& map = world.resource<load_level::LevelMap>();
    auto& planes = world.resource<render_flats::VisPlanes>();
    std::optional<LevelArrays> arrays = arrays_of(world, map, planes);
    if (!arrays) {
        arrays.emplace();
        render_flats::make_room_for_level(planes, {});
    }
    VertexAngles angles;
    angles.by_vertex.resize(arrays->vertex_count);
    angles.lists_every_end = std::ranges::all_of(arrays->segment_ends, [](const SegmentEnds& s) {
        return s.vertex1 != NONE && s.vertex2 != NONE;
    });
    if (const auto* assets = world.try_resource<graphics_assets::GraphicsAssets>())
        arrays->walls = wall_layout(world, map, *arrays, *assets);
    world.insert_resource(std::move(angles));
    world.insert_resource(std::move(*arrays));
}

}  // namespace zarn::level::level_render::player::three_d::level_arrays
