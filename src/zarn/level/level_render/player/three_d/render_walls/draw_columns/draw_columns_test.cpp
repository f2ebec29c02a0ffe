#include "zarn/level/level_render/player/three_d/render_walls/draw_columns/draw_columns.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

#include "testing/frame_harness.hpp"
#include "testing/sample_wad.hpp"
#include "zarn/level/level_render/player/three_d/render_walls/cull/cull.hpp"
#include "zarn/level/level_render/player/three_d/render_walls/draw_columns/portal.hpp"
#include "zarn/level/level_render/player/three_d/render_walls/draw_columns/solid_wall.hpp"

namespace zarn::level::level_render::player::three_d::render_walls::draw_columns {
namespace {

using engine_core::geometry::Angle;
using engine_core::geometry::Fixed;
using engine_core::geometry::Line;
using engine_core::geometry::Sector;
using engine_core::geometry::Segment;
using engine_core::geometry::Side;
using engine_core::video_system::ScreenBuffer;
using graphics_assets::WallTexture;
using horizontal_clip::ColumnRange;
using horizontal_clip::ColumnRanges;
using render_flats::NO_ROW;

constexpr Fixed unit = 0x10000;

// A texture whose every column is present and whose byte at (x, y) is `base` + y (so a pixel
// tells the texture row it shows), unless `columns` says which columns exist.
WallTexture texture(std::string name, std::uint16_t width, std::uint16_t height,
                    std::uint8_t base = 0, std::vector<bool> columns = {}) {
    WallTexture t;
    t.name = std::move(name);
    t.width = width;
    t.height = height;
    t.width_mask = graphics_assets::width_mask_of(width);
    for (std::uint32_t x = 0; x < width; ++x) {
        if (!columns.empty() && !columns[x]) {
            t.column_starts.push_back(WallTexture::NO_COLUMN);
            continue;
        }
        t.column_starts.push_back(static_cast<std::uint32_t>(t.pixels.size()));
        for (std::uint32_t y = 0; y < height; ++y)
            t.pixels.push_back(static_cast<std::uint8_t>(base + y));
    }
    return t;
}

// The same texture laid out as the loader lays out a short one: every column 128 rows long, row
// r holding row r % height.
WallTexture with_rows_repeated(const WallTexture& plain) {
    WallTexture t = plain;
    t.rows_repeated = true;
    t.pixels.clear();
    for (std::uint32_t x = 0; x < t.width; ++x) {
        const std::uint8_t* column = plain.column(x);
        if (!column) continue;
        t.column_starts[x] = static_cast<std::uint32_t>(t.pixels.size());
        for (std::uint32_t row = 0; row < 128; ++row) t.pixels.push_back(column[row % t.height]);
    }
    return t;
}

const render_flats::ColumnAngles& column_angles() {
    static const horizontal_screen::ScreenLUT lut = horizontal_screen::make_screen_lut();
    return lut.x_to_angle_lut;
}

// A viewer at the origin looking east (eye 41 above a floor at 0) and a wall across the view
// at x = 256, running south from (256, 256) to (256, -256), as a one-sided wall or as a portal.
struct Scene {
    ScreenBuffer screen{200, 320};
    VerticalClip clip{std::vector<std::int32_t>(320, VIEW_ROWS),
                      std::vector<std::int32_t>(320, -1)};
    render_flats::VisPlanes planes;
    graphics_assets::GraphicsAssets assets;
    Viewer viewer{0, 0, 41 * unit, 0};
    Sector front{"FLOOR", "CEIL", 0, 128 * unit, 160, 0, 0};
    std::optional<Sector> back;
    Side side{"UPPER", "LOWER", "WALL", {}, 0, 0};
    Line line{};
    Segment segment{};
    Fixed start_x = 256 * unit, start_y = 256 * unit;

    Scene() {
        assets.wall_textures.emplace("WALL", texture("WALL", 64, 128, 1));
        assets.wall_textures.emplace("UPPER", texture("UPPER", 64, 50, 100));
        assets.wall_textures.emplace("LOWER", texture("LOWER", 64, 50, 200));
        segment.angle = 0xC0000000;  // south
    }

    framework::Result<void> draw(std::uint32_t first, std::uint32_t last) {
        planes.floor_plane =
            render_flats::find_or_add_plane(planes, front.floor_height, front.floor_texture);
        planes.ceiling_plane =
            render_flats::find_or_add_plane(planes, front.ceiling_height, front.ceiling_texture);
        DrawTarget target{screen, clip, planes, column_angles(), assets, viewer};
        const Angle start_angle = cull::angle_to_point(viewer.x, viewer.y, start_x, start_y);
        const level_arrays::SectorRecord front_record = sector_record(planes, front);
        std::optional<level_arrays::SectorRecord> back_record;
        if (back) back_record = sector_record(planes, *back);
        const Wall wall =
            wall_of(segment, side, line, front_record, back_record ? &*back_record : nullptr,
                    assets, place_wall(segment.angle, start_angle, viewer, start_x, start_y));
        const ColumnRanges ranges{{first, last}};
        if (back) {
            portal::draw_portal_wall(target, wall, ranges);
            return {};
        }
        return solid_wall::draw_solid_wall(target, wall, ranges);
    }

    std::uint8_t pixel(std::uint32_t x, std::uint32_t y) const {
        return screen.pixels[y * 320 + x];
    }
    // The rows of column x that hold pixels other than 0, as (first, last), or nothing.
    std::optional<std::pair<int, int>> drawn_rows(std::uint32_t x) const {
        std::optional<std::pair<int, int>> rows;
        for (int y = 0; y < 200; ++y) {
            if (pixel(x, static_cast<std::uint32_t>(y)) == 0) continue;
            if (!rows) rows = std::pair{y, y};
            rows->second = y;
        }
        return rows;
    }
    // The rows that a plane of this flat holds in column x, across all its planes.
    std::optional<std::pair<int, int>> plane_rows(const std::string& flat, std::uint32_t x) const {
        for (const auto& plane : planes.planes)
            if (plane.flat_name == flat && plane.top_rows[x] != NO_ROW)
                return std::pair<int, int>{plane.top_rows[x], plane.bottom_rows[x]};
        return std::nullopt;
    }
};

TEST(WallScaleTest, LimitsAndSteps) {
    struct Case {
        const char* label;
        Angle column, view, segment;
        Fixed distance;
        Fixed scale;
    };
    const Case cases[] = {
        {"facing, 64 away: 160 / 64", 0, 0, 0xC0000000, 64 * unit, 0x28000},
        {"very close", 0, 0, 0xC0000000, 1, MAX_SCALE},
        {"distance 0", 0, 0, 0xC0000000, 0, MAX_SCALE},
        {"on the line, seen from behind it", 0, 0, 0x40000000, 0, MIN_SCALE},
        {"far and nearly along the ray", 0, 0, 0xFFF80000, 0x7FFF0000, MIN_SCALE},
        {"as far as a map reaches, facing", 0, 0, 0xC0000000, 0x7FFF0000, 320},
    };
    for (const Case& c : cases)
        EXPECT_EQ(wall_scale(c.column, c.view, c.segment, c.distance), c.scale) << c.label;

    const auto& angles = column_angles();
    const ScaleStep one = scale_across(angles, {100, 100}, 0, 0xC0000000, 64 * unit);
    EXPECT_EQ(one, (ScaleStep{wall_scale(angles[100], 0, 0xC0000000, 64 * unit), 0}));
    const ScaleStep across = scale_across(angles, {100, 110}, 0, 0xC0000000, 64 * unit);
    EXPECT_EQ(across.step, (wall_scale(angles[110], 0, 0xC0000000, 64 * unit) - across.scale) / 10);
}

TEST(WallPlacementTest, DistanceAndOffsetOfTheWallsLine) {
    const Viewer viewer{0, 0, 0, 0};
    // Facing the wall x = 256 from its start (256, 256): 256 away, the start 256 to the left.
    const WallPlacement facing =
        place_wall(0xC0000000, cull::angle_to_point(0, 0, 256 * unit, 256 * unit), viewer,
                   256 * unit, 256 * unit);
    EXPECT_NEAR(facing.distance, 256 * unit, 256 * unit / 100);
    EXPECT_NEAR(facing.offset, 256 * unit, 256 * unit / 100);
    // The same line seen from its start's own x: the offset changes sign.
    const WallPlacement past =
        place_wall(0xC0000000, cull::angle_to_point(0, 0, 256 * unit, -64 * unit), viewer,
                   256 * unit, -64 * unit);
    EXPECT_NEAR(past.offset, -64 * unit, 64 * unit / 50);
}

TEST(SolidWallTest, DrawsClosesAndMarks) {
    Scene scene;
    ASSERT_TRUE(scene.draw(150, 170));
    // Scale 160 / 256: the ceiling (87 above the eye) at row 84 - 54.4, the floor at 84 + 25.6.
    for (std::uint32_t x : {150u, 160u, 170u}) {
        EXPECT_EQ(scene.drawn_rows(x), (std::pair{30, 109})) << x;
        EXPECT_EQ(scene.clip.top_limits[x], 168);
        EXPECT_EQ(scene.clip.bottom_limits[x], -1);
        EXPECT_EQ(scene.plane_rows("CEIL", x), (std::pair{0, 29}));
        EXPECT_EQ(scene.plane_rows("FLOOR", x), (std::pair{110, 167}));
    }
    EXPECT_EQ(scene.drawn_rows(149), std::nullopt);
    EXPECT_EQ(scene.clip.top_limits[171], -1);
    // The texture's rows run from the ceiling down: 128 rows over 87 units show row 0 at the top.
    EXPECT_EQ(scene.pixel(160, 30), 1 + 0);  // texture row 0 at the top
    EXPECT_EQ(scene.planes.planes[scene.planes.floor_plane].first_column, 150u);
    EXPECT_EQ(scene.planes.planes[scene.planes.floor_plane].last_column, 170u);
}

TEST(SolidWallTest, EdgeCasesOfMarkingAndClipping) {
    struct Case {
        const char* label;
        void (*setup)(Scene&);
        std::optional<std::pair<int, int>> wall, ceiling, floor;
    };
    const Case cases[] = {
        {"column already closed",
         [](Scene& s) {
             s.clip.top_limits[160] = 168;
             s.clip.bottom_limits[160] = -1;
         },
         std::nullopt, std::nullopt, std::nullopt},
        {"eye at the floor: no floor", [](Scene& s) { s.viewer.z = 0; }, std::pair{5, 84},
         std::pair{0, 4}, std::nullopt},
        {"eye at the ceiling: no ceiling", [](Scene& s) { s.viewer.z = 128 * unit; },
         std::pair{84, 163}, std::nullopt, std::pair{164, 167}},
        {"eye at a sky ceiling: the ceiling is marked",
         [](Scene& s) {
             s.viewer.z = 128 * unit;
             s.front.ceiling_texture = "F_SKY1";
         },
         std::pair{84, 163}, std::pair{0, 83}, std::pair{164, 167}},
        {"eye above a sky ceiling: marked, rows above the wall",
         [](Scene& s) {
             s.viewer.z = 200 * unit;
             s.front.ceiling_texture = "F_SKY1";
         },
         std::pair{129, 167}, std::pair{0, 128}, std::nullopt},
        {"partly covered column",
         [](Scene& s) {
             s.clip.top_limits[160] = 40;
             s.clip.bottom_limits[160] = 100;
         },
         std::pair{41, 99}, std::nullopt, std::nullopt},
        {"texture without the column",
         [](Scene& s) {
             s.assets.wall_textures.erase("WALL");
             s.assets.wall_textures.emplace(
                 "WALL", texture("WALL", 64, 128, 1, std::vector<bool>(64, false)));
         },
         std::nullopt, std::pair{0, 29}, std::pair{110, 167}},
    };
    for (const Case& c : cases) {
        Scene scene;
        c.setup(scene);
        ASSERT_TRUE(scene.draw(160, 160)) << c.label;
        EXPECT_EQ(scene.drawn_rows(160), c.wall) << c.label;
        EXPECT_EQ(scene.plane_rows(scene.front.ceiling_texture, 160), c.ceiling) << c.label;
        EXPECT_EQ(scene.plane_rows("FLOOR", 160), c.floor) << c.label;
        EXPECT_EQ(scene.clip.top_limits[160], 168) << c.label;
        EXPECT_EQ(scene.clip.bottom_limits[160], -1) << c.label;
    }
}

TEST(SolidWallTest, AMissingMiddleTextureIsTheResultAndTheColumnsStillClose) {
    Scene scene;
    scene.side.middle_texture = "NOSUCH";
    auto drawn = scene.draw(10, 20);
    ASSERT_FALSE(drawn);
    EXPECT_EQ(drawn.error(), "wall_texture: NOSUCH not found!");
    EXPECT_EQ(scene.drawn_rows(15), std::nullopt);
    EXPECT_EQ(scene.clip.top_limits[15], 168);
    EXPECT_EQ(scene.plane_rows("FLOOR", 15), (std::pair{110, 167}));
}

TEST(SolidWallTest, NearAndFarWallsKeepTheScaleLimits) {
    for (const Fixed x : {Fixed{1}, Fixed{2 * unit}, Fixed{30000 * unit}}) {
        Scene scene;
        scene.start_x = x;
        scene.start_y = 256 * unit;
        ASSERT_TRUE(scene.draw(160, 160));
        EXPECT_EQ(scene.clip.top_limits[160], 168) << x;
    }
}

TEST(TextureColumnTest, MaskAndWrap) {
    const WallTexture wide = texture("WIDE", 96, 8);
    struct Case {
        std::int32_t column;
        std::uint32_t shown;
    };
    for (const Case c : {Case{0, 0}, Case{63, 63}, Case{64, 0}, Case{70, 6}, Case{95, 31},
                         Case{-1, 63}, Case{-64, 0}}) {
        const auto bytes = texture_column_bytes(wide, c.column);
        ASSERT_EQ(bytes.size(), 8u);
        EXPECT_EQ(bytes.data(), wide.column(c.shown)) << c.column;
    }
    EXPECT_TRUE(texture_column_bytes(texture("ZERO", 0, 8), 5).empty());
    EXPECT_EQ(texture_column_bytes(texture("FLAT", 8, 0), 5).size(), 0u);
}

TEST(TextureColumnTest, EveryRayOfAWallMeasuresWhatTheFoldedTangentGives) {
    // A wall's column reads the tangent table straight for a ray less than 90 degrees from the
    // wall's normal; at 90 degrees and beyond the angle is folded and limited as everywhere else.
    const Angle rays[] = {0,          1,          0x3FFFFFFF, 0x40000000, 0x40000001,
                          0x7FFFFFFF, 0x80000000, 0x80000001, 0xBFFFFFFF, 0xC0000000,
                          0xC0000001, 0xFFF80000, 0xFFFFFFFF, 0x12345678, 0xE0000000};
    struct Facing {
        Angle view, segment;
    };
    const ScreenBuffer screen(200, 320);
    for (const Facing f : {Facing{0x40000000, 0}, Facing{0x12345678, 0x9ABCDEF0}})
        for (const Fixed distance : {unit, 300 * unit, 0x7FFFFFFF})
            for (const Fixed offset : {0, -77 * unit}) {
                // Each column's angle puts the ray to the wall's normal at one of the rays.
                const Angle base = f.view - f.segment - 0x40000000u;
                render_flats::ColumnAngles angles{};
                for (std::size_t x = 0; x < std::size(rays); ++x) angles[x] = rays[x] - base;
                ScreenBuffer target = screen;
                const WallColumns columns(target, angles, f.view, f.segment, distance, offset);
                for (std::uint32_t x = 0; x < std::size(rays); ++x)
                    EXPECT_EQ(columns.texture_column(x),
                              texture_column(offset, angles[x], f.view, f.segment, distance))
                        << "ray " << rays[x] << " view " << f.view << " distance " << distance;
            }
}

TEST(DrawColTest, RowsRepeatWithTheTextureHeight) {
    // One texture row per screen row, texture row 0 at screen row 0.
    struct Case {
        std::uint16_t height;
        std::vector<std::pair<std::uint32_t, std::uint8_t>> rows;  // screen row, texture row
    };
    const Case cases[] = {
        {72, {{0, 0}, {71, 71}, {72, 0}, {127, 55}, {128, 0}, {167, 39}}},
        {128, {{0, 0}, {127, 127}, {128, 0}}},
        {200, {{0, 0}, {127, 127}, {128, 0}}},  // never beyond row 127
        {1, {{0, 0}, {99, 0}}},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> column(c.height);
        std::iota(column.begin(), column.end(), 0);
        ScreenBuffer screen(200, 320);
        screen.fill(0xEE);
        draw_col(screen, 7, 0, 167, column, 84 * unit, 1u << 16);
        for (const auto& [row, texture_row] : c.rows)
            EXPECT_EQ(screen.pixels[row * 320 + 7], texture_row) << c.height << " row " << row;
        EXPECT_EQ(screen.pixels[168 * 320 + 7], 0xEE);
    }
    ScreenBuffer screen(200, 320);
    draw_col(screen, 7, 0, 167, {}, 0, 1u << 16);  // a column of length 0 draws nothing
    EXPECT_EQ(screen.pixels, ScreenBuffer(200, 320).pixels);
    EXPECT_EXIT(draw_col(screen, 7, -1, 5, std::vector<std::uint8_t>(4), 0, 1),
                testing::ExitedWithCode(101), "draw_col: wrong input values for column");
}

TEST(DrawColTest, EveryRowFollowsThePositionWhateverTheRunAndStep) {
    // Runs of every length up to 47 (past two turns of sixteen rows, with each remainder) and whole
    // columns, with steps below, at and above one row per pixel and positions that wrap past
    // 2^32, against the rows worked out one at a time; on the screen's own width and on a wider
    // buffer, whose pitch is not the screen's.
    const auto expected_row = [](std::uint32_t position, std::uint32_t length) {
        std::uint32_t row = (position >> 16) & 127;
        return row >= length ? row % length : row;
    };
    struct Run {
        std::int32_t top, bottom;
    };
    std::vector<Run> runs{{0, 167}, {3, 160}, {0, 199}};
    for (std::int32_t n = 1; n <= 47; ++n) runs.push_back({40, 40 + n - 1});
    const std::uint32_t lengths[] = {1, 2, 3, 4, 8, 16, 32, 64, 72, 127, 128, 200};
    const std::uint32_t steps[] = {0x9A3F, 1u << 16, 0x2F123, 0xFFFFFFFFu / 256};
    const Fixed middles[] = {84 * unit, -0x123456, 0x7FFF0000};
    for (const std::uint32_t width : {320u, 333u})
        for (const std::uint32_t length : lengths) {
            std::vector<std::uint8_t> column(length);
            for (std::uint32_t i = 0; i < length; ++i) column[i] = static_cast<std::uint8_t>(i + 1);
            for (const std::uint32_t step : steps)
                for (const Fixed middle : middles)
                    for (const Run run : runs) {
                        ScreenBuffer screen(200, width);
                        draw_col(screen, 300, run.top, run.bottom, column, middle, step);
                        std::uint32_t position = static_cast<std::uint32_t>(run.top - 84) * step +
                                                 static_cast<std::uint32_t>(middle);
                        for (std::int32_t y = 0; y < 200; ++y) {
                            const bool drawn = y >= run.top && y <= run.bottom;
                            const std::uint8_t want =
                                drawn ? column[expected_row(position, length)] : 0;
                            ASSERT_EQ(screen.pixels[static_cast<std::size_t>(y) * width + 300],
                                      want)
                                << "width " << width << " length " << length << " step " << step
                                << " middle " << middle << " rows " << run.top << ".." << run.bottom
                                << " at row " << y;
                            if (drawn) position += step;
                        }
                        // Texels are 1 and up: nothing but the run's pixels was written.
                        ASSERT_EQ(std::count(screen.pixels.begin(), screen.pixels.end(), 0),
                                  200 * width - (run.bottom - run.top + 1));
                    }
        }
}

TEST(DrawColTest, PixelsOutsideTheBufferAreJudgedOneByOne) {
    std::vector<std::uint8_t> column(128);
    std::iota(column.begin(), column.end(), 0);
    ScreenBuffer screen(4, 8);  // 4 rows of 8
    screen.fill(0xEE);
    draw_col(screen, 2, 2, 6, column, 84 * unit, 1u << 16);  // rows 4 to 6 are not there
    // Column 9 of a buffer 8 wide runs on into the next row, up to the buffer's end.
    draw_col(screen, 9, 0, 5, column, 84 * unit, 1u << 16);
    std::vector<std::uint8_t> expected(32, 0xEE);
    expected[2 * 8 + 2] = 2;
    expected[3 * 8 + 2] = 3;
    expected[9] = 0;
    expected[17] = 1;
    expected[25] = 2;
    EXPECT_EQ(screen.pixels, expected);
}

TEST(PortalTest, UpperAndLowerPartsAroundTheOpening) {
    struct Case {
        const char* label;
        void (*setup)(Scene&);
        std::optional<std::pair<int, int>> upper, lower;  // rows of each part's pixels
        std::optional<std::pair<int, int>> ceiling, floor;
        std::int32_t top_limit, bottom_limit;
    };
    const Case cases[] = {
        {"a step up and a lower ceiling",
         [](Scene& s) { s.back = Sector{"FLOOR", "CEIL", 16 * unit, 96 * unit, 160, 0, 0}; },
         std::pair{30, 49}, std::pair{100, 109}, std::pair{0, 29}, std::pair{110, 167}, 49, 100},
        {"same heights and looks: nothing drawn or marked", [](Scene& s) { s.back = s.front; },
         std::nullopt, std::nullopt, std::nullopt, std::nullopt, -1, 168},
        {"other light only: both planes marked, nothing drawn",
         [](Scene& s) {
             s.back = s.front;
             s.back->light_level = 96;
         },
         std::nullopt, std::nullopt, std::pair{0, 29}, std::pair{110, 167}, 29, 110},
        {"two skies of different heights: no upper wall, no ceiling mark",
         [](Scene& s) {
             s.front.ceiling_texture = "F_SKY1";
             s.back = Sector{"FLOOR", "F_SKY1", 0, 96 * unit, 160, 0, 0};
         },
         std::nullopt, std::nullopt, std::nullopt, std::nullopt, -1, 168},
        {"closed door: both planes marked though the looks match",
         [](Scene& s) { s.back = Sector{"FLOOR", "CEIL", 0, 0, 160, 0, 0}; }, std::pair{30, 109},
         std::nullopt, std::pair{0, 29}, std::pair{110, 167}, 109, 110},
        {"upper texture missing: the clip moves all the same",
         [](Scene& s) {
             s.side.upper_texture = "NOSUCH";
             s.back = Sector{"FLOOR", "CEIL", 0, 96 * unit, 160, 0, 0};
         },
         std::nullopt, std::nullopt, std::pair{0, 29}, std::nullopt, 29, 168},
        {"a step up below rows a nearer wall closed: the lower part starts under the clip",
         [](Scene& s) {
             s.back = Sector{"FLOOR", "CEIL", 16 * unit, 128 * unit, 160, 0, 0};
             s.clip.top_limits[160] = 105;
         },
         std::nullopt, std::pair{106, 109}, std::nullopt, std::pair{110, 167}, 105, 106},
    };
    for (const Case& c : cases) {
        Scene scene;
        c.setup(scene);
        ASSERT_TRUE(scene.draw(160, 160));
        const auto rows_with = [&](std::uint8_t low, std::uint8_t high) {
            std::optional<std::pair<int, int>> rows;
            for (int y = 0; y < 168; ++y) {
                const std::uint8_t p = scene.pixel(160, static_cast<std::uint32_t>(y));
                if (p < low || p >= high) continue;
                if (!rows) rows = std::pair{y, y};
                rows->second = y;
            }
            return rows;
        };
        EXPECT_EQ(rows_with(100, 200), c.upper) << c.label;
        EXPECT_EQ(rows_with(200, 255), c.lower) << c.label;
        EXPECT_EQ(scene.plane_rows(scene.front.ceiling_texture, 160), c.ceiling) << c.label;
        EXPECT_EQ(scene.plane_rows("FLOOR", 160), c.floor) << c.label;
        EXPECT_EQ(scene.clip.top_limits[160], c.top_limit) << c.label;
        EXPECT_EQ(scene.clip.bottom_limits[160], c.bottom_limit) << c.label;
    }
}

TEST(RepeatedRowsTest, ColumnsOf128RowsDrawWhatTheRowWrapDraws) {
    // A texture whose rows repeat to 128 is read straight at the masked row; the same texture
    // with columns of its own height goes through the row wrap. Both give the same pixels, for
    // walls near enough to be cut at the view's top and bottom, at its last row and far off,
    // solid and as a portal's upper and lower parts, at texture offsets either way.
    struct Placement {
        Fixed x;
        Fixed y_offset;
    };
    // From 2 units off, where the scale is at its upper limit, to 3,000.
    const Placement placements[] = {{2 * unit, 3 * unit},
                                    {16 * unit, 0},
                                    {40 * unit, 7 * unit},
                                    {256 * unit, -5 * unit},
                                    {3000 * unit, 1}};
    for (const std::uint16_t height : {1, 3, 50, 72, 100, 127})
        for (const Placement placement : placements)
            for (const bool portal : {false, true}) {
                std::array<ScreenBuffer, 2> screens;
                for (const bool repeated : {false, true}) {
                    Scene scene;
                    scene.start_x = placement.x;
                    scene.side.y_offset = placement.y_offset;
                    if (portal)
                        scene.back = Sector{"FLOOR", "CEIL", 40 * unit, 42 * unit, 160, 0, 0};
                    for (const char* name : {"WALL", "UPPER", "LOWER"}) {
                        const WallTexture plain = texture(name, 64, height, 1);
                        scene.assets.wall_textures[name] =
                            repeated ? with_rows_repeated(plain) : plain;
                    }
                    ASSERT_TRUE(scene.draw(0, 319));
                    screens[repeated] = scene.screen;
                }
                ASSERT_EQ(screens[0].pixels, screens[1].pixels)
                    << "height " << height << " at " << placement.x << " portal " << portal;
                EXPECT_NE(std::count(screens[0].pixels.begin(), screens[0].pixels.end(), 0),
                          static_cast<std::ptrdiff_t>(screens[0].pixels.size()))
                    << "height " << height << " at " << placement.x << " portal " << portal;
            }
}

TEST(WallPartsTest, TheGamesScreenDrawsWhatAnyOtherPitchDraws) {
    // On the game's screen a wall's columns are copied straight from the measured texture
    // columns; on a screen of another pitch each goes through the checks of a single column.
    // Both give the same view, for ranges of one column and at both edges of the screen, walls
    // cut at the view's top and bottom and far off, each kind of texture column, and textures
    // missing columns.
    struct Placement {
        Fixed x;
        Fixed y_offset;
    };
    const Placement placements[] = {{2 * unit, 3 * unit}, {40 * unit, 7 * unit}, {3000 * unit, 1}};
    const ColumnRange ranges[] = {{0, 319}, {0, 0}, {319, 319}, {100, 219}};
    struct Texture {
        std::uint16_t height;
        bool repeated;
        bool gaps;
    };
    const Texture textures[] = {{128, false, false}, {200, false, true}, {64, false, false},
                                {2, false, false},   {50, false, true},  {50, true, false},
                                {1, false, false}};
    for (const Texture t : textures)
        for (const Placement placement : placements)
            for (const ColumnRange range : ranges)
                for (const bool portal : {false, true}) {
                    std::vector<std::vector<std::uint8_t>> views;
                    for (const std::uint32_t width : {320u, 333u}) {
                        Scene scene;
                        scene.screen = ScreenBuffer(200, width);
                        scene.start_x = placement.x;
                        scene.side.y_offset = placement.y_offset;
                        if (portal)
                            scene.back = Sector{"FLOOR", "CEIL", 40 * unit, 42 * unit, 160, 0, 0};
                        std::vector<bool> columns;
                        for (std::uint32_t x = 0; t.gaps && x < 64; ++x) columns.push_back(x % 5);
                        for (const char* name : {"WALL", "UPPER", "LOWER"}) {
                            const WallTexture plain = texture(name, 64, t.height, 1, columns);
                            scene.assets.wall_textures[name] =
                                t.repeated ? with_rows_repeated(plain) : plain;
                        }
                        ASSERT_TRUE(scene.draw(range.first, range.last));
                        std::vector<std::uint8_t> view;
                        for (std::uint32_t y = 0; y < 200; ++y)
                            for (std::uint32_t x = 0; x < 320; ++x)
                                view.push_back(scene.screen.pixels[y * width + x]);
                        views.push_back(std::move(view));
                    }
                    ASSERT_EQ(views[0], views[1])
                        << "height " << t.height << " repeated " << t.repeated << " gaps " << t.gaps
                        << " at " << placement.x / unit << " columns " << range.first << ".."
                        << range.last << " portal " << portal;
                    EXPECT_NE(std::count(views[0].begin(), views[0].end(), 0),
                              static_cast<std::ptrdiff_t>(views[0].size()));
                }
}

// The walls of a laid-out level are drawn from its wall records, which point into the textures
// as they were when the level was laid out; after the textures are loaded again the walls are
// drawn from the level's components and the new textures until the level is laid out again.
TEST(WallRecordsTest, DrawWhatTheComponentsDrawAndFollowTexturesLoadedAgain) {
    auto opened = testing_support::FrameHarness::open(BZ_SAMPLE_WAD);
    ASSERT_TRUE(opened) << opened.error();
    testing_support::FrameHarness& harness = **opened;
    auto& assets = harness.world().resource<graphics_assets::GraphicsAssets>();
    const auto& arrays = harness.world().resource<level_arrays::LevelArrays>();
    for (const auto& level : testing_support::sample_levels()) {
        ASSERT_TRUE(harness.load(level.marker)) << level.marker;
        ASSERT_FALSE(arrays.segments.empty()) << level.marker;
        ASSERT_NE(level_arrays::wall_record(arrays, assets, arrays.segments.back()), nullptr)
            << level.marker;
        std::vector<std::pair<Fixed, Fixed>> points{harness.player_start()};
        for (const auto& p : harness.spread_points(3)) points.push_back(p);
        for (const auto& [x, y] : points)
            for (Angle angle = 0x01234567; angle < 0xF0000000u; angle += 0x50000000) {
                const std::vector<std::uint8_t> from_records = harness.render(x, y, angle);
                ++assets.wall_texture_loads;
                EXPECT_EQ(level_arrays::wall_record(arrays, assets, arrays.segments.back()),
                          nullptr);
                const std::vector<std::uint8_t> from_components = harness.render(x, y, angle);
                --assets.wall_texture_loads;
                EXPECT_EQ(from_records, from_components)
                    << level.marker << " at " << x / unit << "," << y / unit << " angle " << angle;
            }
    }

    // Every texel one step on, in a map that replaces the one the records point into.
    ASSERT_TRUE(harness.load("E1M1"));
    const auto [x, y] = harness.player_start();
    const Angle angle = harness.player_angle();
    const std::vector<std::uint8_t> before = harness.render(x, y, angle);
    graphics_assets::WallTextures changed = assets.wall_textures;
    for (auto& [name, t] : changed)
        for (std::uint8_t& texel : t.pixels) texel ^= 1;
    assets.wall_textures = std::move(changed);
    ++assets.wall_texture_loads;
    const std::vector<std::uint8_t> after = harness.render(x, y, angle);
    ASSERT_EQ(before.size(), after.size());
    std::size_t stepped = 0, other = 0;
    for (std::size_t i = 0; i < before.size(); ++i) {
        stepped += after[i] == (before[i] ^ 1);
        other += after[i] != before[i] && after[i] != (before[i] ^ 1);
    }
    EXPECT_GT(stepped, before.size() / 4) << "the walls show the new textures";
    EXPECT_EQ(other, 0u);
    ASSERT_TRUE(harness.load("E1M1"));
    EXPECT_NE(level_arrays::wall_record(arrays, assets, arrays.segments.back()), nullptr)
        << "laid out again";
    EXPECT_EQ(harness.render(x, y, angle), after);
}

}  // namespace
}  // namespace zarn::level::level_render::player::three_d::render_walls::draw_columns
