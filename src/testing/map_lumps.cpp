/*
 * Turns lists of map records into the bytes of their lumps, field by field in lump order, with the
 * put helpers appending to one growing buffer. The record encoders share a pattern: reserve the
 * record count times the record's byte size, then write the records one after another, so an empty
 * list gives empty bytes. Node boxes and block maps also check their input and stop the program
 * rather than write a value that does not fit.
 */
#include "testing/map_lumps.hpp"

#include <fmt/format.h>

#include "framework/fatal.hpp"

namespace testing_support {

Bytes encode_things(const std::vector<WadThing>& records) {
    Bytes out;
    out.reserve(records.size() * 10);
    for (const WadThing& r : records) {
        put_i16(out, r.x);
        put_i16(out, r.y);
        put_i16(out, r.angle);
        put_i16(out, r.type);
        put_i16(out, r.flags);
    }
    return out;
}

Bytes encode_line_defs(const std::vector<WadLineDef>& records) {
    Bytes out;
    out.reserve(records.size() * 14);
    for (const WadLineDef& r : records) {
        put_u16(out, r.start_vertex);
        put_u16(out, r.end_vertex);
        put_u16(out, r.flags);
        put_u16(out, r.special);
        put_u16(out, r.tag);
        put_u16(out, r.front_side);
        put_u16(out, r.back_side);
    }
    return out;
}

Bytes encode_side_defs(const std::vector<WadSideDef>& records) {
    Bytes out;
    // Two offsets, three names of eight bytes and the sector number: 2 * 2 + 3 * 8 + 2 = 30.
    out.reserve(records.size() * 30);
    for (const WadSideDef& r : records) {
        put_i16(out, r.x_offset);
        put_i16(out, r.y_offset);
        put_name8(out, r.upper_texture);
        put_name8(out, r.lower_texture);
        put_name8(out, r.middle_texture);
        put_u16(out, r.sector);
    }
    return out;
}

Bytes encode_vertexes(const std::vector<WadVertex>& records) {
    Bytes out;
    out.reserve(records.size() * 4);
    for (const WadVertex& r : records) {
        put_i16(out, r.x);
        put_i16(out, r.y);
    }
    return out;
}

Bytes encode_segments(const std::vector<WadSegment>& records) {
    Bytes out;
    out.reserve(records.size() * 12);
    for (const WadSegment& r : records) {
        put_u16(out, r.start_vertex);
        put_u16(out, r.end_vertex);
        put_u16(out, r.angle);
        put_u16(out, r.line_def);
        // The flag fills a whole 16-bit word, which keeps the record at 12 bytes.
        put_u16(out, r.direction ? 1 : 0);
        put_i16(out, r.offset);
    }
    return out;
}

Bytes encode_sub_sectors(const std::vector<WadSubSector>& records) {
    Bytes out;
    out.reserve(records.size() * 4);
    for (const WadSubSector& r : records) {
        put_u16(out, r.segment_count);
        put_u16(out, r.first_segment);
    }
    return out;
}

static void put_unit(Bytes& out, std::int32_t fixed) {
    // The shift below drops the low 16 bits, so they are checked first. 128 * 65536 becomes 128
    // and -65536 becomes -1.
    if ((fixed & 0xFFFF) != 0)
        framework::fatal(fmt::format("encode_nodes: box value {:#x} has fraction bits", fixed));
    put_i16(out, static_cast<std::int16_t>(fixed >> 16));
}

static void put_box(Bytes& out, const WadNodeBox& box) {
    put_unit(out, box.top);
    put_unit(out, box.bottom);
    put_unit(out, box.left);
    put_unit(out, box.right);
}

Bytes encode_nodes(const std::vector<WadNode>& records) {
    Bytes out;
    out.reserve(records.size() * 28);
    for (const WadNode& r : records) {
        put_i16(out, r.x);
        put_i16(out, r.y);
        put_i16(out, r.dx);
        put_i16(out, r.dy);
        // Right comes before left in both the boxes and the children; mixing the order would still
        // give 28 bytes, but with the subtrees exchanged.
        put_box(out, r.right_box);
        put_box(out, r.left_box);
        put_u16(out, r.right_child);
        put_u16(out, r.left_child);
    }
    return out;
}

Bytes encode_sectors(const std::vector<WadSector>& records) {
    Bytes out;
    out.reserve(records.size() * 26);
    for (const WadSector& r : records) {
        put_i16(out, r.floor_height);
        put_i16(out, r.ceiling_height);
        put_name8(out, r.floor_texture);
        put_name8(out, r.ceiling_texture);
        put_i16(out, r.light_level);
        put_i16(out, r.special);
        put_i16(out, r.tag);
    }
    return out;
}

Bytes encode_block_map(const BlockMapRecord& record) {
    // Widened before the multiplication, since two large 16-bit values would overflow an int.
    const std::size_t block_count = std::size_t{record.columns} * record.rows;
    if (record.blocks.size() != block_count)
        framework::fatal(fmt::format("encode_block_map: {} blocks for a grid of {} x {}",
                                     record.blocks.size(), record.columns, record.rows));
    Bytes out;
    put_i16(out, record.origin_x);
    put_i16(out, record.origin_y);
    put_u16(out, record.columns);
    put_u16(out, record.rows);
    // Offsets count 16-bit words from the start of the lump.
    std::size_t word = 4 + block_count;
    for (const auto& block : record.blocks) {
        // Tests where a block starts, not where it ends, so the last list may run past word 65535.
        if (word > 0xFFFF)
            framework::fatal("encode_block_map: block offset does not fit in 16 bits");
        put_u16(out, static_cast<std::uint16_t>(word));
        // The extra word is the end word. In a 2 x 2 grid whose first two lists hold 3 and 1
        // words, the offsets begin 8, 12, 14.
        word += block.size() + 1;
    }
    for (const auto& block : record.blocks) {
        // A list must not hold -1, which has the same bits as the end word.
        for (std::int16_t value : block) put_i16(out, value);
        put_u16(out, 0xFFFF);
    }
    return out;
}

Bytes encode_empty_reject(std::size_t sector_count) {
    // Rounds up to whole bytes: 3 sectors need 9 bits and so 2 bytes.
    return Bytes((sector_count * sector_count + 7) / 8, 0);
}

}  // namespace testing_support
