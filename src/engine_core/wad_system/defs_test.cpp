/*
 * Tests the converters that turn map lumps into lists of fixed-size records, and the reject table
 * that keeps its bytes as they are. One table-driven test checks the length rule for eight list
 * types through the convert adapter. The others write single records field by field and compare
 * the result, which fixes field order, signedness and the few values that change on the way. Name
 * errors are checked for which field is reported first.
 */
#include "engine_core/wad_system/defs.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <functional>

#include "testing/wad_writer.hpp"

namespace engine_core::wad_system::defs {
namespace {

using testing_support::Bytes;
using testing_support::put_i16;
using testing_support::put_name8;
using testing_support::put_u16;

// The error of a list conversion, or "" when it succeeds; and the number of records.
struct Outcome {
    // Holds the complete message, so an empty string stands for success.
    std::string error;
    std::size_t records = 0;
};
// Reduces each list type to the same signature and result, so that different types can sit in one
// table of cases.
template <class List>
Outcome convert(std::span<const std::uint8_t> bytes) {
    auto list = List::try_from(bytes);
    return list ? Outcome{"", list->records.size()} : Outcome{list.error(), 0};
}

TEST(MapLumpListsTest, LengthMustBeAMultipleOfTheRecordSize) {
    struct Case {
        std::string_view list;
        std::size_t record_size;
        std::function<Outcome(std::span<const std::uint8_t>)> convert;
    };
    // The list name has to match the one in the converter's message, since the expected error is
    // built from it.
    const Case cases[] = {
        {"WadThings", 10, convert<WadThings>},     {"WadLineDefs", 14, convert<WadLineDefs>},
        {"WadSideDefs", 30, convert<WadSideDefs>}, {"WadVertexes", 4, convert<WadVertexes>},
        {"WadSegments", 12, convert<WadSegments>}, {"WadSubSectors", 4, convert<WadSubSectors>},
        {"WadNodes", 28, convert<WadNodes>},       {"WadSectors", 26, convert<WadSectors>},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list);
        const std::string error =
            fmt::format("Error while converting {}: byte array must be divisible by {}!", c.list,
                        c.record_size);
        // The smallest record has 4 bytes, so neither two bytes more nor one byte fewer is a
        // multiple of any size here. The '-' filler is also valid text, so the lists with names
        // can convert it in the three-record check below.
        EXPECT_EQ(c.convert(Bytes(c.record_size + 2, '-')).error, error);
        EXPECT_EQ(c.convert(Bytes(c.record_size - 1, '-')).error, error);
        // Zero is a multiple of every size: an empty lump gives an empty list, not an error.
        const Outcome empty = c.convert({});
        EXPECT_EQ(empty.error, "");
        EXPECT_EQ(empty.records, 0u);
        const Outcome three = c.convert(Bytes(3 * c.record_size, '-'));
        EXPECT_EQ(three.error, "");
        EXPECT_EQ(three.records, 3u);
    }
    // The vertex list's own number.
    EXPECT_EQ(convert<WadVertexes>(Bytes(6)).error,
              "Error while converting WadVertexes: byte array must be divisible by 4!");
}

TEST(MapLumpListsTest, FieldsAsStored) {
    Bytes things;
    for (std::int16_t v : {1056, -3616, 90, 1, 7}) put_i16(things, v);
    // The second record starts with a negative number, which shows both the signed read and the
    // step of 10 bytes.
    for (std::int16_t v : {-1, 2, 3, 4, 5}) put_i16(things, v);
    auto thing_list = WadThings::try_from(things);
    ASSERT_TRUE(thing_list);
    EXPECT_EQ(thing_list->records,
              (std::vector<WadThing>{{1056, -3616, 90, 1, 7}, {-1, 2, 3, 4, 5}}));

    Bytes lines;
    // Values above 32767 have to stay unsigned. 0xFFFF in a side field equals no_side, while
    // 0xFFFE in another field is kept as a plain number.
    for (std::uint16_t v : {1, 2, 0x8001, 11, 0xFFFE, 5, 0xFFFF}) put_u16(lines, v);
    auto line_list = WadLineDefs::try_from(lines);
    ASSERT_TRUE(line_list);
    EXPECT_EQ(line_list->records[0],
              (WadLineDef{1, 2, 0x8001, 11, 0xFFFE, 5, WadLineDef::no_side}));

    Bytes vertexes;
    // Both ends of the signed 16-bit range.
    for (std::int16_t v : {-32768, 32767}) put_i16(vertexes, v);
    auto vertex_list = WadVertexes::try_from(vertexes);
    ASSERT_TRUE(vertex_list);
    EXPECT_EQ(vertex_list->records[0], (WadVertex{-32768, 32767}));

    Bytes sub_sectors;
    for (std::uint16_t v : {4, 65535}) put_u16(sub_sectors, v);
    auto sub_sector_list = WadSubSectors::try_from(sub_sectors);
    ASSERT_TRUE(sub_sector_list);
    EXPECT_EQ(sub_sector_list->records[0], (WadSubSector{4, 65535}));
}

TEST(MapLumpListsTest, SegmentDirectionBecomesAFlag) {
    struct Case {
        std::uint16_t direction;
        bool flag;
    };
    // Any nonzero direction sets the flag; 2 shows that it is not just the lowest bit that counts.
    const Case cases[] = {{0, false}, {1, true}, {2, true}, {0xFFFF, true}};
    for (const Case& c : cases) {
        Bytes bytes;
        // Four unsigned fields, the direction and a signed field make up the 12-byte record.
        for (std::uint16_t v : {3, 4, 0xC000, 9}) put_u16(bytes, v);
        put_u16(bytes, c.direction);
        put_i16(bytes, -12);
        auto segments = WadSegments::try_from(bytes);
        ASSERT_TRUE(segments);
        EXPECT_EQ(segments->records[0], (WadSegment{3, 4, 0xC000, 9, c.flag, -12})) << c.direction;
    }
}

TEST(MapLumpListsTest, NodeBoxesWidenToFixedPointAndChildrenStayAsStored) {
    Bytes bytes;
    // The first four values, the two boxes and the two children add up to 8 + 16 + 4 = 28 bytes.
    // Only the boxes are widened; x stays 64.
    for (std::int16_t v : {64, -64, 128, 0}) put_i16(bytes, v);
    for (std::int16_t v : {-1, 1, -32768, 32767}) put_i16(bytes, v);  // right box
    for (std::int16_t v : {100, -100, 0, 5}) put_i16(bytes, v);       // left box
    put_u16(bytes, 0x8005);
    put_u16(bytes, 12);
    auto nodes = WadNodes::try_from(bytes);
    ASSERT_TRUE(nodes);
    const WadNode& node = nodes->records[0];
    EXPECT_EQ(node.x, 64);
    EXPECT_EQ(node.dy, 0);
    // Each box value is multiplied by 65536: -1 becomes -65536, and -32768 becomes exactly
    // INT32_MIN, so the whole 16-bit range fits into 32 bits.
    EXPECT_EQ(node.right_box, (WadNodeBox{-65536, 65536, INT32_MIN, 32767 * 65536}));
    EXPECT_EQ(node.left_box, (WadNodeBox{100 * 65536, -100 * 65536, 0, 5 * 65536}));
    EXPECT_EQ(node.right_child, 0x8005);  // sub-sector 5
    // Masking the flag out of 0x8005 leaves the index 5; the converter itself keeps the flag in
    // the child.
    EXPECT_EQ(node.right_child & ~WadNode::sub_sector_flag, 5);
    EXPECT_EQ(node.left_child, 12);
}

// Writes one 30-byte record with the names in lump order: upper, lower, then middle.
Bytes side_def(std::string_view upper, std::string_view lower, std::string_view middle) {
    Bytes out;
    put_i16(out, -8);
    put_i16(out, 16);
    put_name8(out, upper);
    put_name8(out, lower);
    put_name8(out, middle);
    put_u16(out, 3);
    return out;
}

TEST(MapLumpListsTest, SideTextureNames) {
    using namespace std::string_view_literals;
    // Only the middle name has its own expected text, because it is the one whose decoded form
    // differs from its input in a case.
    struct Case {
        std::string_view upper, lower, middle;
        std::string expected_middle;  // or the whole list's error
        std::string error;
    };
    // Leading NULs are skipped, so two of them before MID still give "MID". That literal needs the
    // sv suffix: without it the view would end at the first NUL and be empty.
    const Case cases[] = {
        {"STARTAN3", "-", "BROWN1", "BROWN1", ""},  // eight characters without a NUL, and "-"
        {"A", "-", "\0\0MID"sv, "MID", ""},
        {"A", "LO\xFF", "GOODNAME", "", "invalid UTF-8 byte 0xFF at index 2"},
        // The first bad name in field order decides.
        {"UP\x80", "LOW\xFF", "M", "", "invalid UTF-8 byte 0x80 at index 2"},
    };
    for (const Case& c : cases) {
        // With the case in second place, a good first record does not save the list from a bad
        // name later, and records[1] checks the 30-byte step.
        Bytes bytes = side_def("FIRST", "-", "-");  // a good record ahead of the case
        const Bytes record = side_def(c.upper, c.lower, c.middle);
        bytes.insert(bytes.end(), record.begin(), record.end());
        auto sides = WadSideDefs::try_from(bytes);
        if (c.error.empty()) {
            ASSERT_TRUE(sides) << sides.error();
            const WadSideDef& side = sides->records[1];
            EXPECT_EQ(side.upper_texture, c.upper);
            EXPECT_EQ(side.lower_texture, c.lower);
            EXPECT_EQ(side.middle_texture, c.expected_middle);
            EXPECT_EQ(side.x_offset, -8);
            EXPECT_EQ(side.y_offset, 16);
            EXPECT_EQ(side.sector, 3);
        } else {
            ASSERT_FALSE(sides);
            EXPECT_EQ(sides.error(), c.error);
        }
    }
    // A lone "-" comes through as text and is not turned into an empty name.
    EXPECT_EQ(WadSideDefs::try_from(side_def("A", "-", "-"))->records[0].lower_texture, "-");
}

TEST(MapLumpListsTest, SectorFlatNames) {
    // Two heights, two 8-byte names and three more 16-bit fields make one 26-byte record.
    const auto sector = [](std::string_view floor, std::string_view ceiling) {
        Bytes out;
        put_i16(out, -24);
        put_i16(out, 128);
        put_name8(out, floor);
        put_name8(out, ceiling);
        for (std::int16_t v : {160, 9, -2}) put_i16(out, v);
        return out;
    };
    auto good = WadSectors::try_from(sector("FLOOR4_8", "F_SKY1"));
    ASSERT_TRUE(good);
    EXPECT_EQ(good->records[0], (WadSector{-24, 128, "FLOOR4_8", "F_SKY1", 160, 9, -2}));

    // Both names are bad here, and the message for index 0 can only come from the floor; the
    // ceiling's fault is at index 3.
    auto bad = WadSectors::try_from(sector("\xFF", "ABC\x80"));
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error(), "invalid UTF-8 byte 0xFF at index 0");  // the floor first
    auto bad_ceiling = WadSectors::try_from(sector("OK", "ABC\x80"));
    ASSERT_FALSE(bad_ceiling);
    EXPECT_EQ(bad_ceiling.error(), "invalid UTF-8 byte 0x80 at index 3");
}

TEST(RejectTableTest, CopiesBytesOfAnyLength) {
    // Covers an empty table and lengths that are not multiples of each other's record sizes; no
    // length is refused.
    for (std::size_t length : {0u, 1u, 7u, 300u}) {
        Bytes bytes(length);
        // The cast keeps the low 8 bits, so the pattern wraps: at i = 37, 259 becomes 3.
        for (std::size_t i = 0; i < length; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7);
        // The sector count is passed in separately and comes back unchanged whatever the length,
        // so it is not derived from the bytes.
        const RejectTable table(bytes, 85);
        EXPECT_EQ(table.data, bytes);
        EXPECT_EQ(table.sector_count, 85u);
    }
}

}  // namespace
}  // namespace engine_core::wad_system::defs
