/*
 * Turns the bytes of map lumps into typed records, reading each field at a fixed offset in
 * little-endian order. WadRecordList::try_from first has count_records check the lump's length,
 * then takes one fixed-size view per record and decodes it. Records with names are decoded by
 * decode_into straight into the list, while the others come back by value from from_record. An
 * error from any step ends the conversion, so a caller gets the whole list or none of it.
 */
#include "engine_core/wad_system/defs.hpp"

#include <fmt/format.h>

#include "engine_core/wad_system/little_endian.hpp"
#include "engine_core/wad_system/lump_name.hpp"

namespace engine_core::wad_system::defs {

namespace {

// The offset must leave 8 bytes after it, since subspan does not test the range.
framework::Result<void> name_at(std::span<const std::uint8_t> bytes, std::size_t at,
                                std::string& name) {
    return decode_lump_name_into(bytes.subspan(at, 8), name);
}

// Four 16-bit values in the order top, bottom, left, right, each converted to 16.16: a stored -1
// becomes -65536.
WadNodeBox box_at(std::span<const std::uint8_t> b, std::size_t at) {
    return {to_fixed(le_i16(b, at)), to_fixed(le_i16(b, at + 2)), to_fixed(le_i16(b, at + 4)),
            to_fixed(le_i16(b, at + 6))};
}

}  // namespace

framework::Result<void> decode_side_def_names(std::span<const std::uint8_t, WadSideDef::size> b,
                                              std::string& upper, std::string& lower,
                                              std::string& middle) {
    // The names fill bytes 4 to 27 without gaps. The first bad one returns at once, so the strings
    // after it are not touched.
    FRAMEWORK_TRY(name_at(b, 4, upper));
    FRAMEWORK_TRY(name_at(b, 12, lower));
    return name_at(b, 20, middle);
}

framework::Result<void> WadSideDef::decode_into(std::span<const std::uint8_t, size> b,
                                                WadSideDef& side) {
    FRAMEWORK_TRY(
        decode_side_def_names(b, side.upper_texture, side.lower_texture, side.middle_texture));
    // The numbers are set once the names have decoded, so after a bad name these three fields
    // still hold their old values.
    side.x_offset = le_i16(b, 0);
    side.y_offset = le_i16(b, 2);
    side.sector = le_u16(b, 28);
    return {};
}

framework::Result<WadSideDef> WadSideDef::from_record(std::span<const std::uint8_t, size> b) {
    WadSideDef side;
    FRAMEWORK_TRY(decode_into(b, side));
    return side;
}

framework::Result<WadNode> WadNode::from_record(std::span<const std::uint8_t, size> b) {
    // Values are given by position, so this list must follow the declaration order of WadNode. The
    // boxes take bytes 8 to 15 and 16 to 23, right before left, and the children follow in the
    // same order.
    return WadNode{le_i16(b, 0), le_i16(b, 2),  le_i16(b, 4),  le_i16(b, 6),
                   box_at(b, 8), box_at(b, 16), le_u16(b, 24), le_u16(b, 26)};
}

framework::Result<void> decode_sector_names(std::span<const std::uint8_t, WadSector::size> b,
                                            std::string& floor, std::string& ceiling) {
    FRAMEWORK_TRY(name_at(b, 4, floor));
    return name_at(b, 12, ceiling);
}

framework::Result<void> WadSector::decode_into(std::span<const std::uint8_t, size> b,
                                               WadSector& sector) {
    FRAMEWORK_TRY(decode_sector_names(b, sector.floor_texture, sector.ceiling_texture));
    sector.floor_height = le_i16(b, 0);
    sector.ceiling_height = le_i16(b, 2);
    sector.light_level = le_i16(b, 20);
    sector.special = le_i16(b, 22);
    sector.tag = le_i16(b, 24);
    return {};
}

framework::Result<WadSector> WadSector::from_record(std::span<const std::uint8_t, size> b) {
    WadSector sector;
    FRAMEWORK_TRY(decode_into(b, sector));
    return sector;
}

template <class Record>
framework::Result<std::size_t> count_records(std::span<const std::uint8_t> bytes) {
    // An empty lump passes and gives 0. For side defs, 60 bytes give 2 records and 61 bytes fail,
    // so no partial record reaches the decoders.
    if (bytes.size() % Record::size != 0)
        return framework::fail(
            fmt::format("Error while converting {}: byte array must be divisible by {}!",
                        Record::list_name, Record::size));
    return bytes.size() / Record::size;
}

template <class Record>
framework::Result<WadRecordList<Record>> WadRecordList<Record>::try_from(
    std::span<const std::uint8_t> bytes) {
    FRAMEWORK_TRY_ASSIGN(const std::size_t count, count_records<Record>(bytes));
    WadRecordList list;
    list.records.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        // Chosen at compile time by whether Record has a matching decode_into: WadSideDef and
        // WadSector do, the other records use from_record.
        if constexpr (requires(Record & r) {
                          Record::decode_into(record_bytes<Record>(bytes, i), r);
                      }) {
            // Records with names are decoded where they are kept, without moving their strings.
            FRAMEWORK_TRY(
                Record::decode_into(record_bytes<Record>(bytes, i), list.records.emplace_back()));
        } else {
            FRAMEWORK_TRY_ASSIGN(auto record, Record::from_record(record_bytes<Record>(bytes, i)));
            list.records.push_back(record);
        }
    }
    return list;
}

// The template bodies are in this source file, so a record type needs a line here and one in the
// list below; using it from another source file would otherwise fail to link.
template framework::Result<std::size_t> count_records<WadThing>(std::span<const std::uint8_t>);
template framework::Result<std::size_t> count_records<WadLineDef>(std::span<const std::uint8_t>);
template framework::Result<std::size_t> count_records<WadSideDef>(std::span<const std::uint8_t>);
template framework::Result<std::size_t> count_records<WadVertex>(std::span<const std::uint8_t>);
template framework::Result<std::size_t> count_records<WadSegment>(std::span<const std::uint8_t>);
template framework::Result<std::size_t> count_records<WadSubSector>(std::span<const std::uint8_t>);
template framework::Result<std::size_t> count_records<WadNode>(std::span<const std::uint8_t>);
template framework::Result<std::size_t> count_records<WadSector>(std::span<const std::uint8_t>);

template struct WadRecordList<WadThing>;
template struct WadRecordList<WadLineDef>;
template struct WadRecordList<WadSideDef>;
template struct WadRecordList<WadVertex>;
template struct WadRecordList<WadSegment>;
template struct WadRecordList<WadSubSector>;
template struct WadRecordList<WadNode>;
template struct WadRecordList<WadSector>;

}  // namespace engine_core::wad_system::defs
