#pragma once
// Encoders of a level's map lumps: each writes the bytes that the engine's lump conversion turns
// back into the same records.

#include <cstdint>
#include <vector>

#include "engine_core/wad_system/defs.hpp"
#include "testing/wad_writer.hpp"

namespace testing_support {

using engine_core::wad_system::defs::WadLineDef;
using engine_core::wad_system::defs::WadNode;
using engine_core::wad_system::defs::WadNodeBox;
using engine_core::wad_system::defs::WadSector;
using engine_core::wad_system::defs::WadSegment;
using engine_core::wad_system::defs::WadSideDef;
using engine_core::wad_system::defs::WadSubSector;
using engine_core::wad_system::defs::WadThing;
using engine_core::wad_system::defs::WadVertex;

// Line flag bits the level builder uses.
inline constexpr std::uint16_t kLineBlocking = 0x0001;
inline constexpr std::uint16_t kLineTwoSided = 0x0004;
inline constexpr std::uint16_t kLineUpperUnpegged = 0x0008;
inline constexpr std::uint16_t kLineLowerUnpegged = 0x0010;
inline constexpr std::uint16_t kLineNotOnMap = 0x0080;

// A block map as it is written: the grid origin and size and, per block (row by row), the words
// of its list before the end word 0xFFFF (by custom a leading 0, then the line numbers).
struct BlockMapRecord {
    std::int16_t origin_x = 0;
    std::int16_t origin_y = 0;
    std::uint16_t columns = 0;
    std::uint16_t rows = 0;
    std::vector<std::vector<std::int16_t>> blocks;  // columns x rows lists
    friend bool operator==(const BlockMapRecord&, const BlockMapRecord&) = default;
};

Bytes encode_things(const std::vector<WadThing>& records);
Bytes encode_line_defs(const std::vector<WadLineDef>& records);
Bytes encode_side_defs(const std::vector<WadSideDef>& records);
Bytes encode_vertexes(const std::vector<WadVertex>& records);
Bytes encode_segments(const std::vector<WadSegment>& records);
Bytes encode_sub_sectors(const std::vector<WadSubSector>& records);
// The boxes are 16.16 in the record and whole map units in the lump; their fraction bits must be
// zero (the program stops otherwise), as they are for every converted record.
Bytes encode_nodes(const std::vector<WadNode>& records);
Bytes encode_sectors(const std::vector<WadSector>& records);
// Header, one offset per block, then each block's words and the end word 0xFFFF. Stops the
// program when the block count does not match the grid or an offset does not fit in 16 bits.
Bytes encode_block_map(const BlockMapRecord& record);
// A reject table that rejects nothing: one bit per pair of sectors, all clear.
Bytes encode_empty_reject(std::size_t sector_count);

}  // namespace testing_support
