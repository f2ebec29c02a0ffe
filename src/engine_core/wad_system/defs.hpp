#pragma once
// Raw records of a level's map lumps and their conversions from lump bytes. The conversions only
// decode: references between records stay numbers for the level loaders to resolve.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine_core/wad_system/little_endian.hpp"
#include "framework/result.hpp"

namespace engine_core::wad_system::defs {

// THINGS: one placed object.
struct WadThing {
    static constexpr std::size_t size = 10;
    static constexpr std::string_view list_name = "WadThings";

    std::int16_t x = 0;
    std::int16_t y = 0;
    std::int16_t angle = 0;  // degrees
    std::int16_t type = 0;   // 1 is the player start
    std::int16_t flags = 0;

    static framework::Result<WadThing> from_record(std::span<const std::uint8_t, size> b) {
        return WadThing{le_i16(b, 0), le_i16(b, 2), le_i16(b, 4), le_i16(b, 6), le_i16(b, 8)};
    }
    friend bool operator==(const WadThing&, const WadThing&) = default;
};

// LINEDEFS.
struct WadLineDef {
    static constexpr std::size_t size = 14;
    static constexpr std::string_view list_name = "WadLineDefs";
    static constexpr std::uint16_t no_side = 0xFFFF;

    std::uint16_t start_vertex = 0;
    std::uint16_t end_vertex = 0;
    std::uint16_t flags = 0;
    std::uint16_t special = 0;
    std::uint16_t tag = 0;
    std::uint16_t front_side = 0;
    std::uint16_t back_side = no_side;  // no_side: one-sided line

    static framework::Result<WadLineDef> from_record(std::span<const std::uint8_t, size> b) {
        return WadLineDef{le_u16(b, 0), le_u16(b, 2),  le_u16(b, 4), le_u16(b, 6),
                          le_u16(b, 8), le_u16(b, 10), le_u16(b, 12)};
    }
    friend bool operator==(const WadLineDef&, const WadLineDef&) = default;
};

// SIDEDEFS. The texture names are decoded upper, lower, middle.
struct WadSideDef {
    static constexpr std::size_t size = 30;
    static constexpr std::string_view list_name = "WadSideDefs";

    std::int16_t x_offset = 0;
    std::int16_t y_offset = 0;
    std::string upper_texture;
    std::string lower_texture;
    std::string middle_texture;
    std::uint16_t sector = 0;

    static framework::Result<WadSideDef> from_record(std::span<const std::uint8_t, size> bytes);
    // The record decoded into `side`, whose strings keep their memory; on an error `side` is left
    // unspecified.
    static framework::Result<void> decode_into(std::span<const std::uint8_t, size> bytes,
                                               WadSideDef& side);
    friend bool operator==(const WadSideDef&, const WadSideDef&) = default;
};

// The texture names of a SIDEDEFS record (upper, lower, middle), decoded into the given strings
// with the errors of WadSideDef::from_record; for loaders that keep the names elsewhere.
framework::Result<void> decode_side_def_names(std::span<const std::uint8_t, WadSideDef::size> bytes,
                                              std::string& upper, std::string& lower,
                                              std::string& middle);

// VERTEXES, in map units.
struct WadVertex {
    static constexpr std::size_t size = 4;
    static constexpr std::string_view list_name = "WadVertexes";

    std::int16_t x = 0;
    std::int16_t y = 0;

    static framework::Result<WadVertex> from_record(std::span<const std::uint8_t, size> b) {
        return WadVertex{le_i16(b, 0), le_i16(b, 2)};
    }
    friend bool operator==(const WadVertex&, const WadVertex&) = default;
};

// SEGS.
struct WadSegment {
    static constexpr std::size_t size = 12;
    static constexpr std::string_view list_name = "WadSegments";

    std::uint16_t start_vertex = 0;
    std::uint16_t end_vertex = 0;
    std::uint16_t angle = 0;  // the upper 16 bits of a binary angle
    std::uint16_t line_def = 0;
    bool direction = false;   // true: the segment runs along the line's back side
    std::int16_t offset = 0;  // distance along the line from its start

    static framework::Result<WadSegment> from_record(std::span<const std::uint8_t, size> b) {
        return WadSegment{le_u16(b, 0), le_u16(b, 2),      le_u16(b, 4),
                          le_u16(b, 6), le_u16(b, 8) != 0, le_i16(b, 10)};
    }
    friend bool operator==(const WadSegment&, const WadSegment&) = default;
};

// SSECTORS: segment_count consecutive segments from first_segment.
struct WadSubSector {
    static constexpr std::size_t size = 4;
    static constexpr std::string_view list_name = "WadSubSectors";

    std::uint16_t segment_count = 0;
    std::uint16_t first_segment = 0;

    static framework::Result<WadSubSector> from_record(std::span<const std::uint8_t, size> b) {
        return WadSubSector{le_u16(b, 0), le_u16(b, 2)};
    }
    friend bool operator==(const WadSubSector&, const WadSubSector&) = default;
};

// A node's child bounding box, 16.16.
struct WadNodeBox {
    std::int32_t top = 0;
    std::int32_t bottom = 0;
    std::int32_t left = 0;
    std::int32_t right = 0;
    friend bool operator==(const WadNodeBox&, const WadNodeBox&) = default;
};

// NODES. A child with bit 15 set is the sub-sector of the low 15 bits, otherwise a node index.
struct WadNode {
    static constexpr std::size_t size = 28;
    static constexpr std::string_view list_name = "WadNodes";
    static constexpr std::uint16_t sub_sector_flag = 0x8000;

    std::int16_t x = 0;
    std::int16_t y = 0;
    std::int16_t dx = 0;
    std::int16_t dy = 0;
    WadNodeBox right_box;
    WadNodeBox left_box;
    std::uint16_t right_child = 0;
    std::uint16_t left_child = 0;

    static framework::Result<WadNode> from_record(std::span<const std::uint8_t, size> bytes);
    friend bool operator==(const WadNode&, const WadNode&) = default;
};

// SECTORS. The flat names are decoded floor, ceiling.
struct WadSector {
    static constexpr std::size_t size = 26;
    static constexpr std::string_view list_name = "WadSectors";

    std::int16_t floor_height = 0;
    std::int16_t ceiling_height = 0;
    std::string floor_texture;
    std::string ceiling_texture;
    std::int16_t light_level = 0;
    std::int16_t special = 0;
    std::int16_t tag = 0;

    static framework::Result<WadSector> from_record(std::span<const std::uint8_t, size> bytes);
    // The record decoded into `sector`, whose strings keep their memory; on an error `sector` is
    // left unspecified.
    static framework::Result<void> decode_into(std::span<const std::uint8_t, size> bytes,
                                               WadSector& sector);
    friend bool operator==(const WadSector&, const WadSector&) = default;
};

// The flat names of a SECTORS record (floor, ceiling), decoded into the given strings with the
// errors of WadSector::from_record.
framework::Result<void> decode_sector_names(std::span<const std::uint8_t, WadSector::size> bytes,
                                            std::string& floor, std::string& ceiling);

// The number of records of a map lump, or the error of a length that is not a multiple of the
// record size (the first error of WadRecordList::try_from).
template <class Record>
framework::Result<std::size_t> count_records(std::span<const std::uint8_t> bytes);

// A map lump as its records in lump order; a record's place is the index other records use.
template <class Record>
struct WadRecordList {
    std::vector<Record> records;

    // Fails when the length is not a multiple of the record size, or with the first name that is
    // not UTF-8 (in record order, and within a record in field order).
    static framework::Result<WadRecordList> try_from(std::span<const std::uint8_t> bytes);
    friend bool operator==(const WadRecordList&, const WadRecordList&) = default;
};

// Record i of a lump whose length count_records has accepted.
template <class Record>
std::span<const std::uint8_t, Record::size> record_bytes(std::span<const std::uint8_t> bytes,
                                                         std::size_t i) {
    return bytes.subspan(i * Record::size).template first<Record::size>();
}

using WadThings = WadRecordList<WadThing>;
using WadLineDefs = WadRecordList<WadLineDef>;
using WadSideDefs = WadRecordList<WadSideDef>;
using WadVertexes = WadRecordList<WadVertex>;
using WadSegments = WadRecordList<WadSegment>;
using WadSubSectors = WadRecordList<WadSubSector>;
using WadNodes = WadRecordList<WadNode>;
using WadSectors = WadRecordList<WadSector>;

// REJECT: a copy of the lump, of any length, with the level's sector count.
struct RejectTable {
    std::vector<std::uint8_t> data;
    std::size_t sector_count = 0;

    RejectTable() = default;
    // Copies the bytes; it tests nothing.
    RejectTable(std::span<const std::uint8_t> bytes, std::size_t sector_count)
        : data(bytes.begin(), bytes.end()), sector_count(sector_count) {}
    friend bool operator==(const RejectTable&, const RejectTable&) = default;
};

}  // namespace engine_core::wad_system::defs
