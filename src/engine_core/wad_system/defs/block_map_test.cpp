#include "engine_core/wad_system/defs/block_map.hpp"

#include <gtest/gtest.h>

#include "testing/wad_writer.hpp"

namespace engine_core::wad_system::defs::block_map {
namespace {

using testing_support::Bytes;
using testing_support::put_i16;
using testing_support::put_u16;

// Header, then the words as given (offsets and lists alike), then any extra bytes.
Bytes block_map(std::int16_t x, std::int16_t y, std::uint16_t columns, std::uint16_t rows,
                std::initializer_list<std::uint16_t> words, Bytes tail = {}) {
    Bytes out;
    put_i16(out, x);
    put_i16(out, y);
    put_u16(out, columns);
    put_u16(out, rows);
    for (std::uint16_t w : words) put_u16(out, w);
    out.insert(out.end(), tail.begin(), tail.end());
    return out;
}

TEST(BlockMapTest, Errors) {
    struct Case {
        std::string_view label;
        Bytes bytes;
        std::string_view error;
    };
    const Case cases[] = {
        {"no header", Bytes(7),
         "Error while converting BlockMapHeader: header must be at least 8 bytes wide"},
        {"offsets only", block_map(0, 0, 2, 1, {6, 6}), "Block offsets too short"},
        {"offsets cut", block_map(0, 0, 2, 1, {6}), "Block offsets too short"},
        {"empty grid, header only", block_map(0, 0, 0, 5, {}), "Block offsets too short"},
        {"offset past the end", block_map(0, 0, 2, 1, {6, 7}, {0}), "Block list too short"},
        {"offset at the odd end", block_map(0, 0, 2, 1, {6, 6}, {0}), ""},
        {"huge grid", block_map(0, 0, 65535, 65535, {0xFFFF, 0xFFFF}), "Block offsets too short"},
    };
    for (const Case& c : cases) {
        auto map = BlockMap::try_from(c.bytes);
        if (c.error.empty()) {
            EXPECT_TRUE(map) << c.label << ": " << map.error();
        } else {
            ASSERT_FALSE(map) << c.label;
            EXPECT_EQ(map.error(), c.error) << c.label;
        }
    }
}

TEST(BlockMapTest, ListsInOffsetOrder) {
    // Four blocks; blocks 0 and 3 share one list, block 2's list runs to the end of the lump.
    //            offsets        list at 8   list at 11        list at 13
    const Bytes bytes =
        block_map(-1, 2, 2, 2, {8, 11, 13, 8, 0, 5, 0xFFFF, 0, 0xFFFF, 0, 7, 0x8000},
                  {0xAA});  // a final odd byte is not read
    auto map = BlockMap::try_from(bytes);
    ASSERT_TRUE(map) << map.error();
    EXPECT_EQ(map->offsets, (std::vector<std::uint16_t>{8, 11, 13, 8}));
    EXPECT_EQ(map->lines, (std::vector<std::int16_t>{0, 5, 0, 0, 7, -32768, 0, 5}));
    EXPECT_EQ(map->origin_x, -65536);
    EXPECT_EQ(map->origin_y, 2 * 65536);
    EXPECT_EQ(map->columns, 2);
    EXPECT_EQ(map->rows, 2);
}

TEST(BlockMapTest, ListsThatWouldExpandBeyondTheLimitAreRefused) {
    // Every block points at one long list without an end; the lists would hold
    // 4097 x 4096 words.
    Bytes bytes;
    put_i16(bytes, 0);
    put_i16(bytes, 0);
    put_u16(bytes, 4097);
    put_u16(bytes, 1);
    const std::uint16_t list_start = 4 + 4097;
    for (int i = 0; i < 4097; ++i) put_u16(bytes, list_start);
    for (int i = 0; i < 4096; ++i) put_u16(bytes, 1);
    auto map = BlockMap::try_from(bytes);
    ASSERT_FALSE(map);
    EXPECT_EQ(map.error(),
              "Error while converting BlockMap: block lists hold more than 16777216 words!");
}

}  // namespace
}  // namespace engine_core::wad_system::defs::block_map
