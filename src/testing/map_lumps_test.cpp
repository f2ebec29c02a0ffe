/*
 * Encodes hand-written records, converts the bytes back with the engine's own list types and
 * compares the outcome with the input. The plain record lists share one template helper, while the
 * block map, whose converted form differs from the record, is compared field by field. The values
 * sit at the ends of the 16-bit ranges, where a mix-up of signed and unsigned fields would show.
 */
#include "testing/map_lumps.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine_core/wad_system/defs/block_map.hpp"

namespace testing_support {
namespace {

using namespace engine_core::wad_system::defs;

// The caller names List; Record is deduced from the encoder's parameter, which lets the records be
// passed as a bare braced list.
template <class List, class Record>
void expect_round_trip(Bytes (*encode)(const std::vector<Record>&),
                       const std::vector<Record>& records) {
    const Bytes bytes = encode(records);
    EXPECT_EQ(bytes.size(), records.size() * Record::size);
    auto back = List::try_from(bytes);
    // A failed conversion leaves no records to compare, so this ends the helper, though not the
    // test that called it.
    ASSERT_TRUE(back.has_value()) << back.error();
    EXPECT_EQ(back->records, records);
}

TEST(MapLumpEncoders, EveryRecordListConvertsBackUnchanged) {
    expect_round_trip<WadThings>(encode_things,
                                 {{-32768, 32767, -90, 1, 7}, {1056, -3616, 359, 3004, 0x7FFF}});
    expect_round_trip<WadLineDefs>(encode_line_defs, {{0, 1, 0x0001, 0, 0, 0, WadLineDef::no_side},
                                                      {65535, 2, 0x00A4, 39, 7, 1, 2}});
    // The names cover an empty one, a single lower-case letter and a full eight characters.
    expect_round_trip<WadSideDefs>(encode_side_defs, {{-8, 16, "-", "ABCDEFGH", "ZBRICK", 3},
                                                      {32767, -32768, "", "a", "-", 65535}});
    expect_round_trip<WadVertexes>(encode_vertexes, {{-32768, 32767}, {0, 0}, {1, -1}});
    expect_round_trip<WadSegments>(
        encode_segments, {{0, 1, 0x4000, 3, false, 0}, {65535, 0, 0xC000, 65535, true, -5}});
    expect_round_trip<WadSubSectors>(encode_sub_sectors, {{4, 0}, {65535, 65535}});
    // The box values are whole units in 16.16, from -32768 to 32767, so they pass the encoder's
    // check on fraction bits.
    expect_round_trip<WadNodes>(encode_nodes, {{64,
                                                -64,
                                                0,
                                                128,
                                                {-65536, -32768 * 65536, 0, 32767 * 65536},
                                                {128 * 65536, 0, -65536, 65536},
                                                0x8005,
                                                0},
                                               {-32768, 32767, -1, 1, {}, {}, 1, 0x8000}});
    expect_round_trip<WadSectors>(encode_sectors, {{-8, 128, "ZFLOOR", "F_SKY1", 255, 9, 3},
                                                   {32767, -32768, "ABCDEFGH", "-", -1, -1, -1}});
    // An empty list must give no bytes and still convert without an error.
    expect_round_trip<WadThings>(encode_things, {});
}

TEST(MapLumpEncoders, BlockMapConvertsBackToItsHeaderOffsetsAndLists) {
    BlockMapRecord record;
    record.origin_x = -64;
    record.origin_y = 32;
    record.columns = 2;
    record.rows = 2;
    record.blocks = {{0, 1, 2}, {0}, {0, 3}, {0, 1, 2, 3}};
    const Bytes bytes = encode_block_map(record);
    auto map = block_map::BlockMap::try_from(bytes);
    ASSERT_TRUE(map.has_value()) << map.error();
    // The record holds whole map units but the converted map holds 16.16, hence the factor.
    EXPECT_EQ(map->origin_x, -64 * 65536);
    EXPECT_EQ(map->origin_y, 32 * 65536);
    EXPECT_EQ(map->columns, 2);
    EXPECT_EQ(map->rows, 2);
    // Header and offsets take 8 words; each list is followed by its end word.
    EXPECT_THAT(map->offsets, testing::ElementsAre(8, 12, 14, 17));
    EXPECT_THAT(map->lines, testing::ElementsAre(0, 1, 2, 0, 0, 3, 0, 1, 2, 3));
    // In 16-bit words: 8 for header and offsets, 3 + 1 + 2 + 4 for the lists and 4 end words, so
    // 22 words or 44 bytes.
    EXPECT_EQ(bytes.size(), 2 * (8 + 3 + 1 + 2 + 4 + 4));
}

}  // namespace
}  // namespace testing_support
