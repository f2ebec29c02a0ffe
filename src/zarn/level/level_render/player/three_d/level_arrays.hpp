#pragma once
// What the 3D view reads of the loaded level for every sub-sector of every frame, laid out as
// plain arrays when the level loads (its geometry does not move afterwards), indexed like the
// level map's lists; and the viewer, read once at the start of each walk of the BSP tree.

#include <xmmintrin.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

#include "engine_core/geometry/fixed.hpp"
#include "framework/entity.hpp"
#include "framework/forward.hpp"
#include "zarn/level/level_render/player/three_d/render_flats/render_flats.hpp"
#include "zarn/level/load_level/load_level.hpp"

namespace zarn::level::level_render::player::three_d::level_arrays {

inline constexpr std::uint32_t NONE = 0xFFFFFFFF;

// A segment's ends, by its place in the segment list: what culling reads for every segment.
// The ends' places in the level map's vertex list let the segments that meet at a vertex share
// its angle from the viewer (NONE for a vertex the list does not hold).
struct SegmentEnds {
    framework::Entity segment = framework::Entity::placeholder();
    engine_core::geometry::Fixed x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    std::uint32_t vertex1 = 0xFFFFFFFF, vertex2 = 0xFFFFFFFF;
};

// What a segment's line is to culling once the segment faces the viewer. The sectors do not
// move, so it is told once, when the level is laid out.
enum class WallKind : std::uint8_t {
    Solid,    // hides everything behind it
    Open,     // the view passes through it
    Nothing,  // a two-sided line on which nothing would be drawn
};

// One end of the segments of a sub-sector that may show (of kind Solid or Open), as culling
// reads them: each such segment runs from its slot to the next one, so that a segment that
// starts where the one before it ended shares that slot. `kind` and `segment` are those of the
// segment that starts here; Nothing and a placeholder where none does (the last end of each
// chain of segments).
struct EndSlot {
    engine_core::geometry::Fixed x = 0, y = 0;
    std::uint32_t vertex = 0xFFFFFFFF;  // its place in the vertex list, or NONE
    WallKind kind = WallKind::Nothing;
    bool ends_run = false;  // the last slot of its sub-sector's run
    framework::Entity segment = framework::Entity::placeholder();
};

// A sub-sector's slots: `count` of them from `first` on, none for a sub-sector without segments
// and otherwise at least two.
struct EndRun {
    std::uint32_t first = 0;
    std::uint32_t count = 0;
};

struct SectorRecord {
    engine_core::geometry::Fixed floor_height = 0;
    engine_core::geometry::Fixed ceiling_height = 0;
    render_flats::FlatId floor_flat = render_flats::NO_FLAT_ID;
    render_flats::FlatId ceiling_flat = render_flats::NO_FLAT_ID;
    std::int16_t light_level = 0;
};

// One-sided lines are solid, and so is a two-sided line whose opening is shut (a closed door).
// A two-sided line between sectors that look the same (heights, flats and light), whose middle
// texture is exactly "-" or "AASTINKY" (`blank_middle`), draws nothing.
WallKind wall_kind(const SectorRecord& front, const SectorRecord* back, bool blank_middle);

// A box in map units by its centre and half sizes, rounded outwards; empty when a half size is
// negative.
struct ViewBox {
    float centre_x = 0, centre_y = 0;
    float half_width = -1, half_height = -1;
};

// A sub-sector: its segments (cut at the end of the segment list, as extraction cuts them), the
// plane keys of its sector's floor and ceiling (their flat and height among the level's, see
// VisPlanes::plane_of_key), and the box around the ends of those segments.
struct SubSectorRecord {
    framework::Entity sub_sector = framework::Entity::placeholder();
    std::uint32_t first_segment = 0;
    std::uint32_t segment_count = 0;
    std::uint16_t floor_key = 0;
    std::uint16_t ceiling_key = 0;
    ViewBox box;  // around the ends of its segments; empty without segments
};

// A BSP node: its partition line, its children, each a place in the node list or, with LEAF
// set, in the sub-sector list, and the box around the ends of every segment below it. A node
// with no segment below it has a box whose centre is not a number, and both its children carry
// INSIDE.
struct NodeRecord {
    engine_core::geometry::Fixed x = 0, y = 0;
    // The integer parts of the partition's extent, all that the side test uses.
    std::int32_t whole_dx = 0, whole_dy = 0;
    std::uint32_t right = 0, left = 0;
    ViewBox box;
};
inline constexpr std::uint32_t LEAF = 0x80000000u;
// Set on a place in the walk when the box around everything below it lies outside the view.
inline constexpr std::uint32_t OUTSIDE = 0x40000000u;
// Set on a place in the walk when no box below it can lie outside the view.
inline constexpr std::uint32_t INSIDE = 0x20000000u;
// The most nodes and sub-sectors the arrays hold: their places leave the flags free.
inline constexpr std::uint32_t MOST_PLACES = INSIDE;
inline constexpr std::uint32_t PLACE = MOST_PLACES - 1;

// True when (x, y) lies on the node's back side or on its partition line: the BSP nodes' own
// side test, on the laid-out record.
inline bool on_back_side(const NodeRecord& node, engine_core::geometry::Fixed x,
                         engine_core::geometry::Fixed y) {
    const std::int64_t a = engine_core::geometry::wrapping_sub(x, node.x);
    const std::int64_t b = engine_core::geometry::wrapping_sub(y, node.y);
    return static_cast<std::int32_t>((b * node.whole_dx) >> 16) >=
           static_cast<std::int32_t>((a * node.whole_dy) >> 16);
}

// What the wall drawers read of a segment besides its ends: the places of the sectors on either
// side in the sector list, the segment's direction and offset along its line, its side's entity
// and texture offsets, its line's flags, and the side's three textures as the graphics assets held
// them when the level was laid out (null for a name without a texture).
struct WallRecord {
    std::uint32_t front = NONE;
    std::uint32_t back = NONE;  // NONE on a one-sided line
    engine_core::geometry::Angle angle = 0;
    engine_core::geometry::Fixed offset = 0;
    engine_core::geometry::Fixed x_offset = 0;
    engine_core::geometry::Fixed y_offset = 0;
    std::uint16_t flags = 0;
    framework::Entity side = framework::Entity::placeholder();
    const graphics_assets::WallTexture* middle = nullptr;
    const graphics_assets::WallTexture* upper = nullptr;
    const graphics_assets::WallTexture* lower = nullptr;
};

// The wall records of a level by segment list index, with a segment's place by its entity's
// index (NONE for other entities; the segments mostly lie at entity indexes counted from the first
// one's, tried first), and the texture map the records point into as it was then: its address,
// its size and how often the textures had been loaded. Empty when there are no graphics assets.
struct WallLayout {
    std::vector<WallRecord> records;
    std::vector<std::uint32_t> segment_by_entity;
    std::uint32_t first_segment_index = 0;
    const graphics_assets::WallTextures* textures = nullptr;
    std::size_t texture_count = 0;
    std::uint32_t texture_loads = 0;
};

// Resource, rebuilt whenever a level has loaded: the only form in which the 3D view reads the
// level's geometry. Empty when the level map could not be laid out (see lay_out_level_arrays).
struct LevelArrays {
    std::vector<framework::Entity> segments;   // the segment list's entities
    std::vector<SegmentEnds> segment_ends;     // by segment list index
    std::vector<WallKind> wall_kinds;          // by segment list index
    std::vector<SectorRecord> sectors;         // by sector list index
    std::vector<SubSectorRecord> sub_sectors;  // by sub-sector list index
    // A sub-sector's list index by its entity's index (NONE for other entities); the sub-sectors
    // mostly lie at entity indexes counted from the first one's, tried first.
    std::vector<std::uint32_t> sub_sector_by_entity;
    std::uint32_t first_sub_sector_index = 0;
    // The nodes by their place in the level map's list; the root's entity, and the root as a
    // child (NONE without nodes).
    std::vector<NodeRecord> nodes;
    framework::Entity root = framework::Entity::placeholder();
    std::uint32_t root_child = NONE;
    // What one walk of the tree holds at most on its stack, and how many sub-sectors it
    // visits (each node and sub-sector lies below one parent only).
    std::size_t walk_depth = 0;
    std::size_t walk_visits = 0;
    // How many plane keys the sectors use (VisPlanes was given them).
    std::size_t plane_keys = 0;
    // The length of the vertex list the segments' ends were numbered in.
    std::size_t vertex_count = 0;
    // Every sub-sector's segment ends by slot (see EndSlot), and each sub-sector's run of slots
    // by its list index.
    std::vector<EndSlot> end_slots;
    std::vector<EndRun> end_runs;
    WallLayout walls;
};

// Resource: the direction from the viewer to each vertex of the level's list (by its place),
// as culling measured it during the walk numbered `walk`; an entry of an earlier walk is not
// this walk's. The walk counts itself here; lay_out_level_arrays sizes the list for the level.
struct VertexAngles {
    struct Measured {
        engine_core::geometry::Angle angle = 0;
        std::uint32_t walk = 0;  // 0: never measured
    };
    std::vector<Measured> by_vertex;
    std::uint32_t walk = 0;
    // Set by lay_out_level_arrays when every segment end of the level has its place in the vertex
    // list (culling measures every end each time otherwise).
    bool lists_every_end = false;
};

// Whether culling may keep the angles of the laid-out level's segment ends in `angles`: the list
// is sized for the level's vertexes and every end has a place in it.
inline bool keeps_every_end(const VertexAngles& angles, const LevelArrays& arrays) {
    return angles.lists_every_end && angles.by_vertex.size() == arrays.vertex_count;
}

// A walk's number where a record's `walk` lies when the record is read as one 64-bit word.
inline std::uint64_t walk_word(std::uint32_t walk) {
    static_assert(sizeof(VertexAngles::Measured) == sizeof(std::uint64_t));
    if constexpr (std::endian::native == std::endian::little) return std::uint64_t{walk} << 32;
    return walk;
}

// Keeps an angle measured in the walk whose walk_word is given, in one 64-bit store (kept as two
// fields, the record is first put together in a vector register).
inline void keep_measured(VertexAngles::Measured& m, engine_core::geometry::Angle angle,
                          std::uint64_t walk_word) {
    const std::uint64_t at_angle = std::endian::native == std::endian::little
                                       ? std::uint64_t{angle}
                                       : std::uint64_t{angle} << 32;
    m = std::bit_cast<VertexAngles::Measured>(walk_word | at_angle);
}

// Starts a new walk's numbering: no entry of the list is this walk's yet.
inline void begin_walk(VertexAngles& angles) {
    if (++angles.walk != 0) return;
    for (VertexAngles::Measured& m : angles.by_vertex) m.walk = 0;
    angles.walk = 1;
}

// Whether the arrays were laid out from this level map (as far as its lists' lengths and its
// root tell): false for a map changed since, or one that could not be laid out.
bool describes(const LevelArrays& arrays, const load_level::LevelMap& map);

// The sub-sector record of an entity, or nullptr when it is not one of the laid-out level's.
inline const SubSectorRecord* sub_sector_record(const LevelArrays& arrays,
                                                framework::Entity entity) {
    const std::uint32_t guess = entity.index - arrays.first_sub_sector_index;
    if (guess < arrays.sub_sectors.size() && arrays.sub_sectors[guess].sub_sector == entity)
        return &arrays.sub_sectors[guess];
    if (entity.index >= arrays.sub_sector_by_entity.size()) return nullptr;
    const std::uint32_t i = arrays.sub_sector_by_entity[entity.index];
    if (i == NONE || arrays.sub_sectors[i].sub_sector != entity) return nullptr;
    return &arrays.sub_sectors[i];
}

// Three lines through the viewer, one per lane of a four-lane vector (lane 3 never decides):
// behind the viewer, beyond the left edge of the view and beyond the right edge, each widened
// a little; a point lies on the far side of one when its offset from the viewer has a positive
// dot product with the line's unit normal. Per line the normal, the magnitudes of its parts,
// the least dot product of a box's nearest point that puts the box outside the view, and the
// most dot product of its farthest point that keeps every box within it from lying outside (map
// units, single precision).
struct ViewLines {
    alignas(16) std::array<float, 4> normal_x{}, normal_y{};
    alignas(16) std::array<float, 4> magnitude_x{}, magnitude_y{};
    alignas(16) std::array<float, 4> outside{}, inside{};
    float unit_x = 0, unit_y = 0;  // the viewer's position in map units
};

// Resource: the viewer as the current walk of the BSP tree read it, with the lines of the view's
// edges; `walking` only while the walk runs (the pipeline's systems run by anything else find no
// viewer here).
struct FrameViewer {
    bool walking = false;
    engine_core::geometry::Fixed x = 0, y = 0, z = 0;
    engine_core::geometry::Angle angle = 0;
    ViewLines lines;
    // The place in the sub-sector list of the sub-sector the walk of the laid-out tree hands
    // to the pipeline now, or NONE.
    std::uint32_t visiting = NONE;
    const SubSectorRecord* visiting_record = nullptr;  // its record, or nullptr
    // Whether the walk found that sub-sector's box, or one around it, outside the view.
    bool visiting_outside = false;
    // The laid-out sub-sector whose segments extraction sent last in this walk, or NONE.
    std::uint32_t extracted = NONE;
};

inline constexpr double CLEARANCE = 128;  // map units between a box and the line
// Culling's angles are exact only while the offsets from the viewer do not wrap and the smaller
// of the two, times 8, stays below 2^32 in 16.16 (in map units, with some room).
inline constexpr double NO_WRAP = 32767;
inline constexpr double SMALL = 8191;

ViewBox view_box(const std::array<engine_core::geometry::Fixed, 4>& box);

// The viewer at (x, y, z) facing `angle`, with the lines of the view's edges.
FrameViewer frame_viewer(engine_core::geometry::Fixed x, engine_core::geometry::Fixed y,
                         engine_core::geometry::Fixed z, engine_core::geometry::Angle angle);

namespace detail {

// Per line, the dot product of a box's centre with the normal, and how far the box's corners
// reach from it along the normal.
struct LineDots {
    __m128 centre, reach;
};
inline LineDots line_dots(const ViewLines& lines, const ViewBox& box) {
    const __m128 centre =
        _mm_add_ps(_mm_mul_ps(_mm_load_ps(lines.normal_x.data()), _mm_set1_ps(box.centre_x)),
                   _mm_mul_ps(_mm_load_ps(lines.normal_y.data()), _mm_set1_ps(box.centre_y)));
    const __m128 reach =
        _mm_add_ps(_mm_mul_ps(_mm_load_ps(lines.magnitude_x.data()), _mm_set1_ps(box.half_width)),
                   _mm_mul_ps(_mm_load_ps(lines.magnitude_y.data()), _mm_set1_ps(box.half_height)));
    return {centre, reach};
}

// Whether the box's nearest point lies clear beyond one of the lines.
inline bool beyond_a_line(const ViewLines& lines, const LineDots& dots) {
    return _mm_movemask_ps(_mm_cmpge_ps(_mm_sub_ps(dots.centre, dots.reach),
                                        _mm_load_ps(lines.outside.data()))) != 0;
}

// Whether culling's angles from the viewer to any point of the box are exact (a unit's slack
// covers single precision).
inline bool within_exact_angles(const ViewLines& lines, const ViewBox& box) {
    const float far_x = std::abs(box.centre_x - lines.unit_x) + box.half_width;
    const float far_y = std::abs(box.centre_y - lines.unit_y) + box.half_height;
    constexpr float no_wrap = NO_WRAP - 1, small = SMALL - 1;
    return far_x < no_wrap && far_y < no_wrap && (far_x < small || far_y < small);
}

}  // namespace detail

// True when no segment with both ends in the box can show in the view from `viewer`: the box
// lies wholly on the far side of one of the three lines, clear of it by a margin that covers the
// rounding of the angles culling measures. False whenever that cannot be told for sure (also
// when the box is so far off that culling's angles would wrap).
bool box_outside_view(const FrameViewer& viewer,
                      const std::array<engine_core::geometry::Fixed, 4>& box);
inline bool box_outside_view(const FrameViewer& viewer, const ViewBox& box) {
    if (box.half_width < 0 || box.half_height < 0) return false;
    return detail::beyond_a_line(viewer.lines, detail::line_dots(viewer.lines, box)) &&
           detail::within_exact_angles(viewer.lines, box);
}

// What the walk marks a node with, from the node's box (see ViewBox; a centre that is not a
// number stands for a box around nothing): OUTSIDE when box_outside_view would find the box
// outside the view, INSIDE when no box within it can lie outside, else 0.
inline std::uint32_t walk_verdict(const ViewLines& lines, const ViewBox& box) {
    const detail::LineDots dots = detail::line_dots(lines, box);
    if (detail::beyond_a_line(lines, dots))
        return detail::within_exact_angles(lines, box) ? OUTSIDE : 0;
    const __m128 farthest = _mm_add_ps(dots.centre, dots.reach);
    return _mm_movemask_ps(_mm_cmplt_ps(farthest, _mm_load_ps(lines.inside.data()))) == 0xF ? INSIDE
                                                                                            : 0;
}

// The wall record of a segment of the laid-out level, or nullptr when the segment is not one of
// its segments or the records' textures are not those `assets` hold now (the textures were
// loaded or the map changed size since the level was laid out).
inline const WallRecord* wall_record(const LevelArrays& arrays,
                                     const graphics_assets::GraphicsAssets& assets,
                                     framework::Entity segment) {
    const WallLayout& walls = arrays.walls;
    if (walls.textures != &assets.wall_textures ||
        walls.texture_count != assets.wall_textures.size() ||
        walls.texture_loads != assets.wall_texture_loads)
        return nullptr;
    std::uint32_t i = segment.index - walls.first_segment_index;
    if (i >= walls.records.size() || arrays.segments[i] != segment) {
        if (segment.index >= walls.segment_by_entity.size()) return nullptr;
        i = walls.segment_by_entity[segment.index];
        if (i == NONE || arrays.segments[i] != segment) return nullptr;
    }
    return &walls.records[i];
}

// Exclusive, once a new level has loaded: lays out LevelArrays from the level map and its
// components (and VertexAngles for its vertex list), numbers the sectors' flats in VisPlanes and
// their flats and heights for its plane_of_key, and gives VisPlanes room for the planes of a frame
// of this level. A map that lists an entity without the component the view reads, or that refers to
// an entity it does not list, is left as empty arrays, so that the view draws nothing of it: only a
// level load that failed leaves such a map, and its error ends the program after this frame.
// Whatever builds a level map by other means (tests, benchmarks) lays it out with this too, and
// again after changing it.
void lay_out_level_arrays(framework::World& world);

}  // namespace zarn::level::level_render::player::three_d::level_arrays
