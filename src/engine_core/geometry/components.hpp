#pragma once
// The loaded level's geometry: every vertex, line, side, sector, segment, sub-sector and BSP
// node of a map is one entity carrying one of these components. Map elements name each other by
// entity, never by lump index. Coordinates, heights, offsets and partition vectors are 16.16;
// angles are binary angles.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "engine_core/geometry/fixed.hpp"
#include "framework/entity.hpp"

namespace engine_core::geometry {

// Slope class of a line, from its y and x extents (see classify_slope).
enum class LineSlope : std::uint8_t {
    Horizontal = 0,  // dy is 0 and dx is not
    Vertical = 1,    // dx is 0, whatever dy is
    Positive = 2,    // the slope quotient is greater than 0
    Negative = 3,    // otherwise
};

// One child of a BSP node: another node, or a sub-sector (a leaf of the tree).
struct BspChild {
    enum class Tag : std::uint8_t { Node = 0, SubSector = 1 };

    Tag tag = Tag::Node;
    // A BranchNode or a SubSector entity, as tagged.
    framework::Entity entity = framework::Entity::placeholder();

    static constexpr BspChild node(framework::Entity e) { return {Tag::Node, e}; }
    static constexpr BspChild sub_sector(framework::Entity e) { return {Tag::SubSector, e}; }
    constexpr bool is_node() const { return tag == Tag::Node; }
    constexpr bool is_sub_sector() const { return tag == Tag::SubSector; }

    friend constexpr bool operator==(BspChild, BspChild) = default;
};

struct Vertex {
    Fixed x = 0;
    Fixed y = 0;
};

struct Line {
    framework::Entity start_vertex;
    framework::Entity end_vertex;
    framework::Entity front_side;
    std::optional<framework::Entity> back_side;  // absent on a one-sided line
    // Smaller y, larger y, smaller x, larger x of the two vertexes (see line_bounding_box).
    std::array<Fixed, 4> bounding_box{};
    std::optional<framework::Entity> front_sector;
    std::optional<framework::Entity> back_sector;  // absent exactly when back_side is
    Fixed dx = 0;                                  // end x minus start x, wrapping
    Fixed dy = 0;                                  // end y minus start y, wrapping
    std::uint16_t flags = 0;
    std::uint16_t special = 0;
    std::uint16_t tag = 0;
    LineSlope slope_class = LineSlope::Horizontal;
};

struct Side {
    std::string upper_texture;
    std::string lower_texture;
    std::string middle_texture;
    framework::Entity sector;
    Fixed x_offset = 0;
    Fixed y_offset = 0;
};

struct Sector {
    std::string floor_texture;
    std::string ceiling_texture;
    Fixed floor_height = 0;
    Fixed ceiling_height = 0;
    std::int16_t light_level = 0;
    std::int16_t special = 0;
    std::int16_t tag = 0;
};

struct Segment {
    framework::Entity start_vertex;
    framework::Entity end_vertex;
    // The line's front side, or its back side when the record's direction is not 0.
    framework::Entity side;
    framework::Entity line;
    framework::Entity front_sector;                // the sector of `side`
    std::optional<framework::Entity> back_sector;  // the other side's sector on a two-sided line
    Fixed offset = 0;                              // from the line's start to the segment's start
    Angle angle = 0;                               // direction from start to end vertex
};

// The segments of a sub-sector are `segment_count` consecutive entries of the level's segment
// list, starting at `first_segment`.
struct SubSector {
    framework::Entity sector;
    std::uint16_t segment_count = 0;
    std::uint16_t first_segment = 0;
};

struct BranchNode {
    BspChild right;  // front side of the partition line
    BspChild left;   // back side
    // Child bounding boxes in the record's order: top, bottom, left, right.
    std::array<Fixed, 4> right_box{};
    std::array<Fixed, 4> left_box{};
    // The partition line: start point and extent.
    Fixed x = 0;
    Fixed y = 0;
    Fixed dx = 0;
    Fixed dy = 0;
};

// The slope class of a line with y extent `dy` and x extent `dx`. The quotient
// (dy × 65,536) / dx is tested on its low 32 bits only, so a quotient of 2^31 or more in
// magnitude is classed by the sign those bits carry.
constexpr LineSlope classify_slope(Fixed dy, Fixed dx) {
    if (dx == 0) return LineSlope::Vertical;
    if (dy == 0) return LineSlope::Horizontal;
    const std::uint64_t a =
        dy < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(dy) : static_cast<std::uint64_t>(dy);
    const std::uint64_t b =
        dx < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(dx) : static_cast<std::uint64_t>(dx);
    // Below 2^31 in magnitude (a × 2^16 < b × 2^31) the quotient is its own low 32 bits: it is
    // positive when the signs agree and it does not truncate to 0, with no division made.
    if (a < (b << 15)) {
        const bool same_sign = (dy < 0) == (dx < 0);
        return same_sign && a * FRACUNIT >= b ? LineSlope::Positive : LineSlope::Negative;
    }
    const auto q = static_cast<std::int32_t>((std::int64_t{dy} * FRACUNIT) / dx);
    return q > 0 ? LineSlope::Positive : LineSlope::Negative;
}

// [x1, y1, x2, y2] to [min y, max y, min x, max x].
constexpr std::array<Fixed, 4> line_bounding_box(const std::array<Fixed, 4>& points) {
    const auto [x1, y1, x2, y2] = points;
    return {y1 < y2 ? y1 : y2, y1 < y2 ? y2 : y1, x1 < x2 ? x1 : x2, x1 < x2 ? x2 : x1};
}

// True when (x, y) lies on the back (left) side of the node's partition line or on the line
// itself; false on the front (right) side. Only the integer parts of the partition vector are
// used, which is exact for lump data.
constexpr bool point_on_back_side(const BranchNode& node, Fixed x, Fixed y) {
    const std::int64_t a = wrapping_sub(x, node.x);
    const std::int64_t b = wrapping_sub(y, node.y);
    const std::int64_t ix = node.dx >> FRACBITS;
    const std::int64_t iy = node.dy >> FRACBITS;
    const auto left = static_cast<std::int32_t>((a * iy) >> FRACBITS);
    const auto right = static_cast<std::int32_t>((b * ix) >> FRACBITS);
    return right >= left;
}

}  // namespace engine_core::geometry
