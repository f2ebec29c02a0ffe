#pragma once
// The records of a level's map lumps as they are stored, and their encoders: each encoder writes
// the bytes that the engine's lump conversion turns back into the same records.

#include <cstdint>
#include <string>
#include <vector>

#include "testing/wad_writer.hpp"

namespace testing_support {

inline constexpr std::uint16_t kNoSide = 0xFFFF;
// A node child number with this bit set names a sub-sector.
inline constexpr std::uint16_t kSubSectorChild = 0x8000;

// Line flag bits the builder uses.
inline constexpr std::uint16_t kLineBlocking = 0x0001;
inline constexpr std::uint16_t kLineTwoSided = 0x0004;
inline constexpr std::uint16_t kLineUpperUnpegged = 0x0008;
inline constexpr std::uint16_t kLineLowerUnpegged = 0x0010;
inline constexpr std::uint16_t kLineNotOnMap = 0x0080;

struct ThingRecord {
    std::int16_t x = 0;
    std::int16_t y = 0;
    std::int16_t angle = 0;  // degrees
    std::int16_t type = 0;   // 1: player start
    std::int16_t flags = 0;
    friend bool operator==(const ThingRecord&, const ThingRecord&) = default;
};

struct LineDefRecord {
    std::uint16_t start_vertex = 0;
    std::uint16_t end_vertex = 0;
    std::uint16_t flags = 0;
    std::uint16_t special = 0;
    std::uint16_t tag = 0;
    std::uint16_t front_side = 0;
    std::uint16_t back_side = kNoSide;
    friend bool operator==(const LineDefRecord&, const LineDefRecord&) = default;
};

struct SideDefRecord {
    std::int16_t x_offset = 0;
    std::int16_t y_offset = 0;
    std::string upper_texture = "-";
    std::string lower_texture = "-";
    std::string middle_texture = "-";
    std::uint16_t sector = 0;
    friend bool operator==(const SideDefRecord&, const SideDefRecord&) = default;
};

struct VertexRecord {
    std::int16_t x = 0;
    std::int16_t y = 0;
    friend bool operator==(const VertexRecord&, const VertexRecord&) = default;
    friend auto operator<=>(const VertexRecord&, const VertexRecord&) = default;
};

struct SegmentRecord {
    std::uint16_t start_vertex = 0;
    std::uint16_t end_vertex = 0;
    std::uint16_t angle = 0;  // upper 16 bits of the binary angle from start to end
    std::uint16_t line_def = 0;
    bool back_side = false;  // stored as the direction word: 0 front, 1 back
    std::int16_t offset = 0;
    friend bool operator==(const SegmentRecord&, const SegmentRecord&) = default;
};

struct SubSectorRecord {
    std::uint16_t segment_count = 0;
    std::uint16_t first_segment = 0;
    friend bool operator==(const SubSectorRecord&, const SubSectorRecord&) = default;
};

// A bounding box in the node record's order.
struct NodeBox {
    std::int16_t top = 0;
    std::int16_t bottom = 0;
    std::int16_t left = 0;
    std::int16_t right = 0;
    friend bool operator==(const NodeBox&, const NodeBox&) = default;
};

struct NodeRecord {
    std::int16_t x = 0;
    std::int16_t y = 0;
    std::int16_t dx = 0;
    std::int16_t dy = 0;
    NodeBox right_box;
    NodeBox left_box;
    std::uint16_t right_child = 0;  // front side of the partition
    std::uint16_t left_child = 0;   // back side
    friend bool operator==(const NodeRecord&, const NodeRecord&) = default;
};

struct SectorRecord {
    std::int16_t floor_height = 0;
    std::int16_t ceiling_height = 0;
    std::string floor_texture;
    std::string ceiling_texture;
    std::int16_t light_level = 0;
    std::int16_t special = 0;
    std::int16_t tag = 0;
    friend bool operator==(const SectorRecord&, const SectorRecord&) = default;
};

// A block map: the grid origin and size and, per block (row by row), the words of its list as
// stored before the end word 0xFFFF (by custom a leading 0, then the line numbers).
struct BlockMapRecord {
    std::int16_t origin_x = 0;
    std::int16_t origin_y = 0;
    std::uint16_t columns = 0;
    std::uint16_t rows = 0;
    std::vector<std::vector<std::int16_t>> blocks;  // columns x rows lists
    friend bool operator==(const BlockMapRecord&, const BlockMapRecord&) = default;
};

Bytes encode_things(const std::vector<ThingRecord>& records);
Bytes encode_line_defs(const std::vector<LineDefRecord>& records);
Bytes encode_side_defs(const std::vector<SideDefRecord>& records);
Bytes encode_vertexes(const std::vector<VertexRecord>& records);
Bytes encode_segments(const std::vector<SegmentRecord>& records);
Bytes encode_sub_sectors(const std::vector<SubSectorRecord>& records);
Bytes encode_nodes(const std::vector<NodeRecord>& records);
Bytes encode_sectors(const std::vector<SectorRecord>& records);
// Header, one offset per block, then each block's words and the end word 0xFFFF. Stops the
// program when the block count does not match the grid or an offset does not fit in 16 bits.
Bytes encode_block_map(const BlockMapRecord& record);
// A reject table that rejects nothing: one bit per pair of sectors, all clear.
Bytes encode_empty_reject(std::size_t sector_count);

}  // namespace testing_support
