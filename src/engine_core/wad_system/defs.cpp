#include "engine_core/wad_system/defs.hpp"

#include <fmt/format.h>

#include "engine_core/wad_system/little_endian.hpp"
#include "engine_core/wad_system/lump_name.hpp"

namespace engine_core::wad_system::defs {

namespace {

framework::Result<std::string> name_at(std::span<const std::uint8_t> bytes, std::size_t at) {
    return decode_lump_name(bytes.subspan(at, 8));
}

WadNodeBox box_at(std::span<const std::uint8_t> b, std::size_t at) {
    return {to_fixed(le_i16(b, at)), to_fixed(le_i16(b, at + 2)), to_fixed(le_i16(b, at + 4)),
            to_fixed(le_i16(b, at + 6))};
}

}  // namespace

framework::Result<WadThing> WadThing::from_record(std::span<const std::uint8_t, size> b) {
    return WadThing{le_i16(b, 0), le_i16(b, 2), le_i16(b, 4), le_i16(b, 6), le_i16(b, 8)};
}

framework::Result<WadLineDef> WadLineDef::from_record(std::span<const std::uint8_t, size> b) {
    return WadLineDef{le_u16(b, 0), le_u16(b, 2),  le_u16(b, 4), le_u16(b, 6),
                      le_u16(b, 8), le_u16(b, 10), le_u16(b, 12)};
}

framework::Result<WadSideDef> WadSideDef::from_record(std::span<const std::uint8_t, size> b) {
    FRAMEWORK_TRY_ASSIGN(auto upper, name_at(b, 4));
    FRAMEWORK_TRY_ASSIGN(auto lower, name_at(b, 12));
    FRAMEWORK_TRY_ASSIGN(auto middle, name_at(b, 20));
    return WadSideDef{le_i16(b, 0),     le_i16(b, 2),      std::move(upper),
                      std::move(lower), std::move(middle), le_u16(b, 28)};
}

framework::Result<WadVertex> WadVertex::from_record(std::span<const std::uint8_t, size> b) {
    return WadVertex{le_i16(b, 0), le_i16(b, 2)};
}

framework::Result<WadSegment> WadSegment::from_record(std::span<const std::uint8_t, size> b) {
    return WadSegment{le_u16(b, 0), le_u16(b, 2),      le_u16(b, 4),
                      le_u16(b, 6), le_u16(b, 8) != 0, le_i16(b, 10)};
}

framework::Result<WadSubSector> WadSubSector::from_record(std::span<const std::uint8_t, size> b) {
    return WadSubSector{le_u16(b, 0), le_u16(b, 2)};
}

framework::Result<WadNode> WadNode::from_record(std::span<const std::uint8_t, size> b) {
    return WadNode{le_i16(b, 0), le_i16(b, 2),  le_i16(b, 4),  le_i16(b, 6),
                   box_at(b, 8), box_at(b, 16), le_u16(b, 24), le_u16(b, 26)};
}

framework::Result<WadSector> WadSector::from_record(std::span<const std::uint8_t, size> b) {
    FRAMEWORK_TRY_ASSIGN(auto floor, name_at(b, 4));
    FRAMEWORK_TRY_ASSIGN(auto ceiling, name_at(b, 12));
    return WadSector{le_i16(b, 0),  le_i16(b, 2),  std::move(floor), std::move(ceiling),
                     le_i16(b, 20), le_i16(b, 22), le_i16(b, 24)};
}

template <class Record>
framework::Result<WadRecordList<Record>> WadRecordList<Record>::try_from(
    std::span<const std::uint8_t> bytes) {
    if (bytes.size() % Record::size != 0)
        return framework::fail(
            fmt::format("Error while converting {}: byte array must be divisible by {}!",
                        Record::list_name, Record::size));
    WadRecordList list;
    list.records.reserve(bytes.size() / Record::size);
    for (std::size_t at = 0; at < bytes.size(); at += Record::size) {
        FRAMEWORK_TRY_ASSIGN(auto record,
                             Record::from_record(bytes.subspan(at).template first<Record::size>()));
        list.records.push_back(std::move(record));
    }
    return list;
}

template struct WadRecordList<WadThing>;
template struct WadRecordList<WadLineDef>;
template struct WadRecordList<WadSideDef>;
template struct WadRecordList<WadVertex>;
template struct WadRecordList<WadSegment>;
template struct WadRecordList<WadSubSector>;
template struct WadRecordList<WadNode>;
template struct WadRecordList<WadSector>;

}  // namespace engine_core::wad_system::defs
