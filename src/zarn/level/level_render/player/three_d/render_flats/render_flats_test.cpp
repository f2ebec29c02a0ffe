#include "zarn/level/level_render/player/three_d/render_flats/render_flats.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>
#include <vector>

#include "framework/app.hpp"

namespace zarn::level::level_render::player::three_d::render_flats {
namespace {

using engine_core::geometry::Angle;
using engine_core::geometry::Fixed;
using graphics_assets::WallTexture;

constexpr Fixed unit = 0x10000;

std::size_t mark(VisPlanes& planes, std::size_t index, std::uint32_t first, std::uint32_t last,
                 std::uint8_t top, std::uint8_t bottom) {
    const std::size_t marked = extend_or_split_plane(planes, index, first, last);
    for (std::uint32_t x = first; x <= last; ++x) {
        planes.planes[marked].top_rows[x] = top;
        planes.planes[marked].bottom_rows[x] = bottom;
    }
    return marked;
}

TEST(VisPlanesTest, PlanesAreSharedByFlatAndHeight) {
    VisPlanes planes;
    struct Case {
        Fixed height;
        const char* flat;
        std::size_t index;
    };
    const Case cases[] = {
        {0, "FLOOR", 0},          {0, "FLOOR", 0},
        {8 * unit, "FLOOR", 1},   {0, "floor", 2},  // names compare byte for byte
        {0, "CEIL", 3},           {128 * unit, "F_SKY1", 4},
        {64 * unit, "F_SKY1", 4},  // every sky ceiling shares the plane of height 0
        {0, "F_SKY1", 4},         {64 * unit, "f_sky1", 5},
        {8 * unit, "FLOOR", 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(find_or_add_plane(planes, c.height, c.flat), c.index) << c.flat << c.height;
    ASSERT_EQ(planes.planes.size(), 6u);
    EXPECT_EQ(planes.planes[4].height, 0);
    EXPECT_EQ(planes.planes[5].height, 64 * unit);
    for (const VisPlane& plane : planes.planes) {
        EXPECT_GT(plane.first_column, plane.last_column);  // a new plane spans nothing
        EXPECT_EQ(plane.top_rows[0], NO_ROW);
        EXPECT_EQ(plane.bottom_rows[319], 0);
    }

    // Many planes: the lookup keeps finding the first of each.
    for (int i = 0; i < 600; ++i) find_or_add_plane(planes, i * unit, "MANY");
    EXPECT_EQ(find_or_add_plane(planes, 0, "FLOOR"), 0u);
    EXPECT_EQ(find_or_add_plane(planes, 599 * unit, "MANY"), planes.planes.size() - 1);
    EXPECT_EQ(planes.planes.size(), 606u);

    clear_planes(framework::ResMut<VisPlanes>(&planes));
    EXPECT_TRUE(planes.planes.empty());
    EXPECT_EQ(find_or_add_plane(planes, 0, "CEIL"), 0u);
}

TEST(VisPlanesTest, MarkingColumnsThatHoldRowsStartsANewPlane) {
    VisPlanes planes;
    const std::size_t floor = find_or_add_plane(planes, 0, "FLOOR");
    // Two sub-sectors with the same floor share the plane while their columns do not overlap.
    EXPECT_EQ(mark(planes, floor, 10, 20, 100, 167), floor);
    EXPECT_EQ(mark(planes, floor, 30, 40, 100, 167), floor);
    EXPECT_EQ(planes.planes[floor].first_column, 10u);
    EXPECT_EQ(planes.planes[floor].last_column, 40u);
    // Columns 21 to 29 lie inside the range but hold no rows: still the same plane.
    EXPECT_EQ(mark(planes, floor, 21, 29, 120, 167), floor);
    // Column 40 holds rows: a new plane over exactly 35..50, the old one as it was.
    const std::size_t split = extend_or_split_plane(planes, floor, 35, 50);
    EXPECT_EQ(split, 1u);
    EXPECT_EQ(planes.planes[split].flat_name, "FLOOR");
    EXPECT_EQ(planes.planes[split].first_column, 35u);
    EXPECT_EQ(planes.planes[split].last_column, 50u);
    EXPECT_EQ(planes.planes[split].top_rows[40], NO_ROW);
    EXPECT_EQ(planes.planes[floor].last_column, 40u);
    EXPECT_EQ(planes.planes[floor].top_rows[40], 100);
    // The lookup still gives the first plane of the flat, among lookups of other keys too.
    EXPECT_EQ(find_or_add_plane(planes, 0, "FLOOR"), floor);
    const std::size_t ceiling = find_or_add_plane(planes, 0, "CEIL");
    EXPECT_EQ(ceiling, 2u);
    EXPECT_EQ(extend_or_split_plane(planes, split, 36, 37), split);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(find_or_add_plane(planes, 0, "FLOOR"), floor);
        EXPECT_EQ(find_or_add_plane(planes, 0, "CEIL"), ceiling);
        EXPECT_EQ(find_or_add_plane(planes, 8 * unit, "FLOOR"), 3u);
    }

    // One sky plane absorbs sky ceilings of different heights until their columns overlap.
    const std::size_t sky = find_or_add_plane(planes, 200 * unit, "F_SKY1");
    EXPECT_EQ(mark(planes, sky, 0, 99, 0, 20), sky);
    EXPECT_EQ(mark(planes, find_or_add_plane(planes, 96 * unit, "F_SKY1"), 100, 319, 0, 40), sky);
    EXPECT_NE(extend_or_split_plane(planes, sky, 50, 60), sky);
}

TEST(VisPlanesTest, AnyMarkedColumnInsideTheRangeSplits) {
    // A plane over the whole view with rows in one column: ranges of several lengths and starts
    // with that column at each of their places split it; the ones stopping just short of it or
    // starting just past it do not.
    for (const std::uint32_t first : {0u, 3u, 8u, 301u})
        for (const std::uint32_t length : {1u, 7u, 8u, 9u, 16u, 19u}) {
            const std::uint32_t last = std::min(first + length - 1, VIEW_COLUMNS - 1);
            for (std::uint32_t at = first; at <= last; ++at) {
                VisPlanes planes;
                const std::size_t floor = find_or_add_plane(planes, 0, "FLOOR");
                // Over the whole view, rows in one column only.
                ASSERT_EQ(extend_or_split_plane(planes, floor, 0, VIEW_COLUMNS - 1), floor);
                planes.planes[floor].top_rows[at] = 100;
                planes.planes[floor].bottom_rows[at] = 120;
                EXPECT_NE(extend_or_split_plane(planes, floor, first, last), floor)
                    << first << ".." << last << " marked " << at;
                if (at > first) {
                    EXPECT_EQ(extend_or_split_plane(planes, floor, first, at - 1), floor);
                }
                if (at < last) {
                    EXPECT_EQ(extend_or_split_plane(planes, floor, at + 1, last), floor);
                }
            }
        }
}

TEST(VisPlanesTest, BadPlaneIndexOrColumnStopsTheProgram) {
    VisPlanes planes;
    find_or_add_plane(planes, 0, "FLOOR");
    EXPECT_EXIT(extend_or_split_plane(planes, 1, 0, 0), testing::ExitedWithCode(101), "plane 1");
    EXPECT_EXIT(extend_or_split_plane(planes, 0, 0, 320), testing::ExitedWithCode(101), "320");
}

using Span = std::tuple<std::uint32_t, std::uint32_t, std::uint32_t>;  // row, first, last

std::vector<Span> sweep(const VisPlane& plane) {
    std::array<std::uint32_t, SCREEN_ROWS> begin{};
    std::vector<Span> spans;
    sweep_plane(plane, begin, [&](std::uint32_t row, std::uint32_t first, std::uint32_t last) {
        spans.emplace_back(row, first, last);
    });
    std::sort(spans.begin(), spans.end());
    return spans;
}

TEST(VisPlanesTest, SweepDrawsEachRowAsMaximalRuns) {
    struct Column {
        std::uint32_t x;
        std::uint8_t top, bottom;
    };
    struct Case {
        const char* label;
        std::uint32_t first, last;
        std::vector<Column> columns;
        std::vector<Span> spans;
    };
    const Case cases[] = {
        {"never marked", 1, 0, {}, {}},
        {"one column, two rows", 5, 5, {{5, 10, 11}}, {{10, 5, 5}, {11, 5, 5}}},
        {"a step down and back",
         10,
         12,
         {{10, 3, 4}, {11, 4, 4}, {12, 3, 4}},
         {{3, 10, 10}, {3, 12, 12}, {4, 10, 12}}},
        {"up to the last column, swept to column 320",
         318,
         319,
         {{318, 0, 1}, {319, 0, 1}},
         {{0, 318, 319}, {1, 318, 319}}},
        {"from column 0", 0, 1, {{0, 7, 7}, {1, 7, 7}}, {{7, 0, 1}}},
        {"a gap inside the range", 0, 4, {{0, 2, 2}, {4, 2, 2}}, {{2, 0, 0}, {2, 4, 4}}},
        {"long even stretches, changing between and across steps of eight columns",
         3,
         40,
         [] {
             std::vector<Column> columns;
             for (std::uint32_t x = 3; x <= 20; ++x) columns.push_back({x, 5, 6});
             for (std::uint32_t x = 21; x <= 29; ++x) columns.push_back({x, 5, 7});
             for (std::uint32_t x = 31; x <= 40; ++x) columns.push_back({x, 4, 6});
             return columns;
         }(),
         {{4, 31, 40}, {5, 3, 29}, {5, 31, 40}, {6, 3, 29}, {6, 31, 40}, {7, 21, 29}}},
        {"rows 0 and 167",
         100,
         100,
         {{100, 0, 167}},
         [] {
             std::vector<Span> all;
             for (std::uint32_t row = 0; row <= 167; ++row) all.emplace_back(row, 100, 100);
             return all;
         }()},
    };
    for (const Case& c : cases) {
        VisPlane plane = VisPlane::empty("FLOOR", 0, c.first, c.last);
        for (const Column& column : c.columns) {
            plane.top_rows[column.x] = column.top;
            plane.bottom_rows[column.x] = column.bottom;
        }
        EXPECT_EQ(sweep(plane), c.spans) << c.label;
    }
}

TEST(VisPlanesTest, SweepGivesEachRowsMaximalRunsWhateverTheStretchesOfEqualColumns) {
    // Planes whose columns come in stretches of equal rows, of lengths around the eight columns
    // passed over at a time, starting at every offset: the sweep's spans are exactly the maximal
    // runs of columns covering each row, found column by column.
    const std::uint32_t lengths[] = {1, 2, 7, 8, 9, 15, 16, 17, 3, 24};
    struct Range {
        std::uint32_t first, last;
    };
    const Range ranges[] = {{0, 319}, {1, 318}, {5, 40}, {300, 319}, {0, 8}, {7, 23}};
    std::uint32_t seed = 12345;
    const auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return seed >> 16;
    };
    for (const Range range : ranges)
        for (std::uint32_t shift = 0; shift < 8; ++shift) {
            VisPlane plane = VisPlane::empty("FLOOR", 0, range.first, range.last);
            std::uint32_t x = range.first;
            for (std::size_t i = shift; x <= range.last; ++i) {
                const std::uint32_t length = lengths[i % std::size(lengths)];
                // Mostly rows near those of the stretch before; now and then none.
                const bool empty = next() % 7 == 0;
                const auto top = static_cast<std::uint8_t>(next() % 120);
                const auto bottom = static_cast<std::uint8_t>(top + next() % 80);
                for (std::uint32_t k = 0; k < length && x <= range.last; ++k, ++x) {
                    plane.top_rows[x] = empty ? NO_ROW : top;
                    plane.bottom_rows[x] = empty ? 0 : bottom;
                }
            }
            std::vector<Span> expected;
            for (std::uint32_t row = 0; row < SCREEN_ROWS; ++row) {
                const auto covers = [&](std::uint32_t column) {
                    return plane.top_rows[column] <= row && row <= plane.bottom_rows[column];
                };
                for (std::uint32_t column = range.first; column <= range.last; ++column) {
                    if (!covers(column)) continue;
                    const std::uint32_t begin = column;
                    while (column + 1 <= range.last && covers(column + 1)) ++column;
                    expected.emplace_back(row, begin, column);
                }
            }
            std::sort(expected.begin(), expected.end());
            EXPECT_EQ(sweep(plane), expected)
                << range.first << ".." << range.last << " shift " << shift;
        }
}

WallTexture sky_texture(std::uint16_t width, std::uint16_t height) {
    WallTexture sky;
    sky.name = "SKY1";
    sky.width = width;
    sky.height = height;
    sky.width_mask = graphics_assets::width_mask_of(width);
    for (std::uint32_t x = 0; x < width; ++x) {
        sky.column_starts.push_back(static_cast<std::uint32_t>(sky.pixels.size()));
        for (std::uint32_t y = 0; y < height; ++y)
            sky.pixels.push_back(static_cast<std::uint8_t>(y));  // each byte its row
    }
    return sky;
}

ColumnAngles straight_columns() {
    ColumnAngles angles{};
    for (std::uint32_t x = 0; x < VIEW_COLUMNS; ++x)
        angles[x] = horizontal_screen::x_to_angle(horizontal_screen::make_screen_lut(), x);
    return angles;
}

TEST(SkyTest, RowsAndColumnsOfTheSky) {
    const ColumnAngles angles = straight_columns();
    engine_core::video_system::ScreenBuffer screen(200, 320);
    VisPlane plane = VisPlane::empty("F_SKY1", 0, 0, 319);
    for (std::uint32_t x = 0; x < VIEW_COLUMNS; ++x) {
        plane.top_rows[x] = 0;
        plane.bottom_rows[x] = 167;
    }
    struct Case {
        std::uint32_t y;
        std::uint8_t texture_row;
    };
    {
        const WallTexture sky = sky_texture(256, 128);
        draw_sky_plane(screen, plane, sky, 0, angles);
        for (const Case c : {Case{0, 16}, Case{111, 127}, Case{112, 0}, Case{167, 55}})
            EXPECT_EQ(screen.pixels[c.y * 320 + 5], c.texture_row) << c.y;
        EXPECT_EQ(screen.pixels[168 * 320 + 5], 0) << "below the view";
    }
    {
        // A shorter sky repeats: row (y + 16) & 127, modulo its height.
        const WallTexture sky = sky_texture(256, 100);
        draw_sky_plane(screen, plane, sky, 0, angles);
        for (const Case c : {Case{0, 16}, Case{83, 99}, Case{84, 0}, Case{111, 27}, Case{112, 0}})
            EXPECT_EQ(screen.pixels[c.y * 320 + 5], c.texture_row) << c.y;
    }
}

TEST(SkyTest, ColumnRunsMatchThePixelByPixelDrawing) {
    // The screen takes each column's rows in runs straight down the column; a buffer one row
    // short of the screen takes the same rows pixel by pixel. Runs that wrap at texture row 127
    // (screen row 112) once or twice, start or end on it, single rows, odd lengths, the whole
    // column, skies of 128 rows and taller, and columns without rows among them.
    const ColumnAngles angles = straight_columns();
    struct Case {
        std::uint8_t top, bottom;
    };
    const Case cases[] = {{0, 0},     {0, 198},   {111, 111}, {112, 112}, {111, 112}, {110, 114},
                          {105, 117}, {3, 10},    {5, 12},    {0, 111},   {112, 198}, {100, 198},
                          {7, 7},     {113, 120}, {40, 39},   {NO_ROW, 0}};
    for (const std::uint16_t height : {128, 129, 200}) {
        WallTexture sky = sky_texture(256, height);
        for (std::size_t i = 0; i < sky.pixels.size(); ++i)
            sky.pixels[i] = static_cast<std::uint8_t>(i * 7 + 3);
        for (const Case c : cases) {
            VisPlane plane = VisPlane::empty("F_SKY1", 0, 0, 319);
            for (std::uint32_t x = 0; x < VIEW_COLUMNS; ++x) {
                // Every third column's run lies a row lower, where it fits; groups of eight and
                // of eleven columns hold no rows.
                if (x < 160 ? (x / 8) % 3 == 2 : ((x - 160) / 11) % 3 == 2) continue;
                const bool lower = x % 3 == 1 && c.top <= c.bottom && c.bottom < 198;
                plane.top_rows[x] = static_cast<std::uint8_t>(c.top + lower);
                plane.bottom_rows[x] = static_cast<std::uint8_t>(c.bottom + lower);
            }
            engine_core::video_system::ScreenBuffer screen(200, 320), short_one(199, 320);
            screen.fill(0xEE);
            short_one.fill(0xEE);
            const Angle view = 0x12345678;
            draw_sky_plane(screen, plane, sky, view, angles);
            draw_sky_plane(short_one, plane, sky, view, angles);
            for (std::uint32_t x = 0; x < VIEW_COLUMNS; ++x) {
                const std::uint8_t* column = sky.column(((angles[x] + view) >> 22) & 255);
                for (std::uint32_t y = 0; y < 199; ++y) {
                    const bool inside = plane.top_rows[x] <= y && y <= plane.bottom_rows[x];
                    const std::uint8_t expected = inside ? column[(y + 16) & 127] : 0xEE;
                    ASSERT_EQ(screen.pixels[y * 320 + x], expected)
                        << "sky " << height << " rows " << int{c.top} << ".." << int{c.bottom}
                        << " column " << x << " row " << y;
                    ASSERT_EQ(short_one.pixels[y * 320 + x], expected);
                }
                ASSERT_EQ(screen.pixels[199 * 320 + x], 0xEE);
            }
        }
    }
}

TEST(SkyTest, ColumnsFollowTheViewAngle) {
    const ColumnAngles angles = straight_columns();
    WallTexture sky = sky_texture(256, 128);
    // Each column's bytes carry its column number.
    for (std::uint32_t x = 0; x < 256; ++x)
        std::fill_n(sky.pixels.begin() + sky.column_starts[x], 128, static_cast<std::uint8_t>(x));
    VisPlane plane = VisPlane::empty("F_SKY1", 0, 0, 319);
    for (std::uint32_t x = 0; x < VIEW_COLUMNS; ++x) plane.top_rows[x] = plane.bottom_rows[x] = 50;
    const auto row_at = [&](Angle view) {
        engine_core::video_system::ScreenBuffer screen(200, 320);
        draw_sky_plane(screen, plane, sky, view, angles);
        return std::vector<std::uint8_t>(screen.pixels.begin() + 50 * 320,
                                         screen.pixels.begin() + 51 * 320);
    };
    const auto ahead = row_at(0);
    EXPECT_EQ(ahead[160], 0);  // straight ahead along +x: texture column 0
    EXPECT_EQ(ahead[0], (0x20080000u >> 22) & 255);
    // Four repeats per full turn: a quarter turn shows the same columns.
    EXPECT_EQ(row_at(0x40000000), ahead);
    // Turning left by one texture column (1/1024 of a turn) moves the sky to the right.
    const auto turned = row_at(1u << 22);
    EXPECT_EQ(turned[160], 1);
    EXPECT_NE(turned, ahead);

    // An absent column stays undrawn; so does all of a sky without rows.
    sky.column_starts[0] = WallTexture::NO_COLUMN;
    EXPECT_EQ(row_at(0)[160], 0);
    engine_core::video_system::ScreenBuffer screen(200, 320);
    screen.fill(9);
    draw_sky_plane(screen, plane, sky_texture(0, 0), 0, angles);
    draw_sky_plane(screen, plane, sky_texture(256, 0), 0, angles);
    EXPECT_EQ(screen.pixels[50 * 320 + 160], 9);
}

TEST(FlatSpanTest, TexelsComeFromRowTimes64PlusColumn) {
    const ColumnAngles angles = straight_columns();
    // Byte v * 64 + u holds u in its low 6 bits and v modulo 4 in its top 2.
    std::vector<std::uint8_t> flat(FLAT_SIZE);
    for (std::uint32_t v = 0; v < 64; ++v)
        for (std::uint32_t u = 0; u < 64; ++u)
            flat[v * 64 + u] = static_cast<std::uint8_t>(u | ((v & 3) << 6));
    engine_core::video_system::ScreenBuffer screen(200, 320);
    // Facing north, 41 units above the floor: across a row the map y stays and x grows, so the
    // texture row stays and the texture column walks.
    draw_flat_span(screen, 150, 0, 319, 0, 0, 0x40000000, 41 * unit, flat, angles);
    const std::uint8_t row_part = screen.pixels[150 * 320] >> 6;
    int column_changes = 0;
    for (std::uint32_t x = 1; x < 320; ++x) {
        const std::uint8_t left = screen.pixels[150 * 320 + x - 1],
                           here = screen.pixels[150 * 320 + x];
        EXPECT_EQ(here >> 6, row_part) << x;
        column_changes += (here & 63) != (left & 63);
    }
    EXPECT_GT(column_changes, 30);

    // A span whose first column lies past its last draws nothing.
    engine_core::video_system::ScreenBuffer untouched(200, 320);
    draw_flat_span(untouched, 150, 200, 199, 0, 0, 0, 41 * unit, flat, angles);
    EXPECT_EQ(untouched.pixels, engine_core::video_system::ScreenBuffer(200, 320).pixels);
}

TEST(FlatSpanTest, PixelsOutsideTheBufferAreJudgedOneByOne) {
    const ColumnAngles angles = straight_columns();
    std::vector<std::uint8_t> flat(FLAT_SIZE);
    for (std::size_t i = 0; i < flat.size(); ++i) flat[i] = static_cast<std::uint8_t>(i * 7 + 1);
    engine_core::video_system::ScreenBuffer wide(200, 320);
    draw_flat_span(wide, 2, 0, 19, 5 * unit, 9 * unit, 0x30000000, 41 * unit, flat, angles);
    // In a buffer 8 wide and 4 high, columns 8 to 15 of row 2 run on into row 3 and the rest
    // falls past the end.
    engine_core::video_system::ScreenBuffer small(4, 8);
    small.fill(0);
    draw_flat_span(small, 2, 0, 19, 5 * unit, 9 * unit, 0x30000000, 41 * unit, flat, angles);
    std::vector<std::uint8_t> expected(32, 0);
    for (std::uint32_t x = 0; x < 16; ++x) expected[2 * 8 + x] = wide.pixels[2 * 320 + x];
    EXPECT_EQ(small.pixels, expected);
}

TEST(FlatSpanTest, SpansOfAnyLengthMatchThePixelByPixelDrawing) {
    // Row 0 of a buffer 8 wide takes columns past 7 pixel by pixel, each landing at its own
    // index; the screen draws the same span in one run. Every length from 1 to 21, at several
    // steps.
    const ColumnAngles angles = straight_columns();
    std::vector<std::uint8_t> flat(FLAT_SIZE);
    for (std::size_t i = 0; i < flat.size(); ++i) flat[i] = static_cast<std::uint8_t>(i * 13 + 5);
    struct View {
        Fixed x, y;
        Angle angle;
        Fixed height;
    };
    const View views[] = {{5 * unit, 9 * unit, 0x30000000, 41 * unit},
                          {-700 * unit, 1234 * unit, 0xC1234567, 9 * unit},
                          {0x7FFF0000, -0x7FFF0000, 0x80000000, 300 * unit}};
    for (const View& v : views)
        for (std::uint32_t first = 8; first < 12; ++first)
            for (std::uint32_t last = first; last < 32; ++last) {
                engine_core::video_system::ScreenBuffer screen(200, 320);
                draw_flat_span(screen, 0, first, last, v.x, v.y, v.angle, v.height, flat, angles);
                engine_core::video_system::ScreenBuffer small(4, 8);
                draw_flat_span(small, 0, first, last, v.x, v.y, v.angle, v.height, flat, angles);
                for (std::uint32_t x = 0; x < 32; ++x)
                    ASSERT_EQ(screen.pixels[x], small.pixels[x])
                        << "span " << first << ".." << last << " column " << x;
            }
}

TEST(FlatSpanTest, ScreenSpansMatchThePixelByPixelDrawingAtTheEdges) {
    // A buffer narrower than a span's last column takes the span pixel by pixel, each pixel at its
    // own index (row * width + column); the screen writes it straight, eight pixels a turn and the
    // rest after. Spans of 1 to 9 pixels and longer at both edges of the screen and inside it, on
    // the top row, the rows beside the horizon (the farthest distances), the view's bottom row
    // and the screen's, seen from a fraction of a unit to far above the plane. The screen's
    // pixels beside each span stay as they were.
    const ColumnAngles angles = straight_columns();
    std::vector<std::uint8_t> flat(FLAT_SIZE);
    for (std::size_t i = 0; i < flat.size(); ++i)
        flat[i] = static_cast<std::uint8_t>(i * 29 + (i >> 6) * 7 + 1);
    struct SpanCase {
        std::uint32_t x1, x2;
    };
    std::vector<SpanCase> spans{{0, 319}, {3, 19}, {5, 28}, {1, 1}};
    for (std::uint32_t length = 1; length <= 9; ++length) {
        if (length > 1) spans.push_back({0, length - 1});  // one column needs a buffer of width 0
        spans.push_back({VIEW_COLUMNS - length, VIEW_COLUMNS - 1});
        spans.push_back({150, 150 + length - 1});
    }
    struct View {
        Fixed x, y;
        Angle angle;
        Fixed height;
    };
    const View views[] = {{5 * unit, 9 * unit, 0x30000000, 41 * unit},
                          {-700 * unit, 1234 * unit, 0xC1234567, unit / 3},
                          {0x7FFF0000, -0x7FFF0000, 0x80000000, 0x7FFF0000},
                          {0, 0, 0x40000000, 1}};
    for (const View& v : views)
        for (const std::uint32_t row : {0u, 82u, 83u, 84u, 85u, 167u, 199u})
            for (const SpanCase span : spans) {
                engine_core::video_system::ScreenBuffer screen(200, 320);
                screen.fill(0xEE);
                draw_flat_span(screen, row, span.x1, span.x2, v.x, v.y, v.angle, v.height, flat,
                               angles);
                const std::uint32_t width = span.x2;
                engine_core::video_system::ScreenBuffer narrow(row + 2, width);
                draw_flat_span(narrow, row, span.x1, span.x2, v.x, v.y, v.angle, v.height, flat,
                               angles);
                for (std::uint32_t x = span.x1; x <= span.x2; ++x)
                    ASSERT_EQ(screen.pixels[row * 320 + x], narrow.pixels[row * width + x])
                        << "row " << row << " span " << span.x1 << ".." << span.x2 << " column "
                        << x << " height " << v.height;
                if (span.x1 > 0) {
                    EXPECT_EQ(screen.pixels[row * 320 + span.x1 - 1], 0xEE);
                }
                if (span.x2 < 319) {
                    EXPECT_EQ(screen.pixels[row * 320 + span.x2 + 1], 0xEE);
                }
            }
}

}  // namespace
}  // namespace zarn::level::level_render::player::three_d::render_flats
