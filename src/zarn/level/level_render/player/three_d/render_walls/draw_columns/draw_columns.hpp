#pragma once
// The last stage of the wall pipeline: the visible columns of a wall drawn into the screen, one
// column at a time. For each column it finds where the wall's top and bottom edges fall, which
// texture column and rows show there, draws them, narrows the vertical clip that keeps farther
// walls out of the rows already covered, and records the rows of floor and ceiling still to be
// drawn in the visible planes.
//
// The view is 320 columns by 168 rows, centre row 84, projection distance 160. Screen edges are
// rows with 12 fraction bits; scales are 16.16 screen pixels per map unit, from 256 to 0x400000.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "engine_core/geometry/components.hpp"
#include "engine_core/geometry/fixed.hpp"
#include "engine_core/geometry/tables.hpp"
#include "engine_core/video_system/screen_buffer.hpp"
#include "engine_core/video_system/video_system.hpp"
#include "framework/forward.hpp"
#include "framework/result.hpp"
#include "zarn/level/level_render/player/three_d/graphics_assets/assets.hpp"
#include "zarn/level/level_render/player/three_d/horizontal_screen.hpp"
#include "zarn/level/level_render/player/three_d/render_flats/render_flats.hpp"
#include "zarn/level/level_render/player/three_d/render_walls/cull/cull.hpp"
#include "zarn/level/level_render/player/three_d/render_walls/draw_columns/draw_column.hpp"

namespace zarn::level::level_render::player::three_d::render_walls::draw_columns {

inline constexpr std::int32_t VIEW_ROWS = 168;
inline constexpr std::int32_t CENTRE_EDGE = 84 << 12;  // the centre row as an edge
inline constexpr std::int32_t MIN_SCALE = 256;
inline constexpr std::int32_t MAX_SCALE = 0x400000;
inline constexpr std::uint16_t UPPER_UNPEGGED = 0x8;
inline constexpr std::uint16_t LOWER_UNPEGGED = 0x10;

// Resource: per screen column the rows already covered. The open rows of column x are
// top_limits[x] + 1 to bottom_limits[x] - 1; a closed column holds 168 and -1.
struct VerticalClip {
    std::vector<std::int32_t> bottom_limits;
    std::vector<std::int32_t> top_limits;
};

// Registers DrawColumn and VerticalClip, adds vertical_clip to RenderSubSectorSchedule's
// DrawColumns set (run while a DrawColumn is pending) and clear_clip to the drawing stage's
// Prepare set.
struct DrawColumnsPlugin {
    void build(framework::App& app) const;
};

// Opens every column: 168 and -1 in all 320.
void clear_clip(framework::ResMut<VerticalClip> clip);

// Every pending DrawColumn in the order sent: a segment with a back sector is drawn as a portal,
// any other as a solid wall. A one-sided wall whose middle texture does not exist is drawn
// without pixels (its columns closed, its planes marked) and its name ends the program as
// "wall_texture: {} not found!". During a walk of the BSP tree it takes the viewer the walk
// read, otherwise it queries the player. A segment of the laid-out level is read from its wall
// record, any other from its components. Without a player, or in a world without the game's
// screen, it does nothing; a level entity missing its component stops the program.
framework::Result<void> vertical_clip(
    framework::EventReader<DrawColumn> walls, framework::Res<horizontal_screen::ScreenLUT> lut,
    framework::Res<level_arrays::FrameViewer> frame_viewer,
    framework::Res<level_arrays::LevelArrays> arrays, cull::PlayerView player,
    framework::Query<const engine_core::geometry::Segment> segments,
    framework::Query<const engine_core::geometry::Vertex> vertexes,
    framework::Query<const engine_core::geometry::Side> sides,
    framework::Query<const engine_core::geometry::Line> lines,
    framework::Query<const engine_core::geometry::Sector> sectors,
    framework::Res<graphics_assets::GraphicsAssets> assets, framework::ResMut<VerticalClip> clip,
    framework::ResMut<render_flats::VisPlanes> planes,
    framework::OptionalRes<engine_core::video_system::VideoSystem> video);

// --- the drawing, shared by both drawers

struct Viewer {
    engine_core::geometry::Fixed x = 0;
    engine_core::geometry::Fixed y = 0;
    engine_core::geometry::Fixed z = 0;  // the eye height
    engine_core::geometry::Angle angle = 0;
};

// A wall's line as seen from the viewer.
struct WallPlacement {
    engine_core::geometry::Fixed distance = 0;  // perpendicular, viewer to the wall's line
    engine_core::geometry::Fixed offset = 0;    // along the line, signed, added to the texture x
    friend bool operator==(WallPlacement, WallPlacement) = default;
};

// From the segment's angle, the angle from the viewer to its start vertex and that vertex.
WallPlacement place_wall(engine_core::geometry::Angle segment_angle,
                         engine_core::geometry::Angle start_angle, const Viewer& viewer,
                         engine_core::geometry::Fixed start_x,
                         engine_core::geometry::Fixed start_y);

// The wall's scale at the column whose ray has the view-relative angle `column_angle`, limited
// to 256..0x400000.
engine_core::geometry::Fixed wall_scale(engine_core::geometry::Angle column_angle,
                                        engine_core::geometry::Angle view_angle,
                                        engine_core::geometry::Angle segment_angle,
                                        engine_core::geometry::Fixed distance);

struct ScaleStep {
    engine_core::geometry::Fixed scale = 0;  // at the range's first column
    engine_core::geometry::Fixed step = 0;   // per column; 0 for a range of one column
    friend bool operator==(ScaleStep, ScaleStep) = default;
};
ScaleStep scale_across(const render_flats::ColumnAngles& angles, horizontal_clip::ColumnRange range,
                       engine_core::geometry::Angle view_angle,
                       engine_core::geometry::Angle segment_angle,
                       engine_core::geometry::Fixed distance);

// The texture column (before masking) that column `column_angle` shows of a wall whose texture
// offset is `texture_offset`.
inline std::int32_t texture_column(engine_core::geometry::Fixed texture_offset,
                                   engine_core::geometry::Angle column_angle,
                                   engine_core::geometry::Angle view_angle,
                                   engine_core::geometry::Angle segment_angle,
                                   engine_core::geometry::Fixed distance) {
    const engine_core::geometry::Fixed tangent = engine_core::geometry::tangent_lookup(
        column_angle + view_angle - segment_angle - 0x40000000u);
    const auto along = static_cast<engine_core::geometry::Fixed>(
        (std::int64_t{tangent} * std::int64_t{distance}) >> 16);
    return engine_core::geometry::wrapping_sub(texture_offset, along) >> 16;
}

// An edge (a row with 12 fraction bits) of a height relative to the eye, at a scale; and its
// decrement per column for a scale step.
inline std::int32_t edge_step(engine_core::geometry::Fixed height,
                              engine_core::geometry::Fixed step) {
    return static_cast<std::int32_t>((std::int64_t{height >> 4} * std::int64_t{step}) >> 16);
}
inline std::int32_t edge_at(engine_core::geometry::Fixed height,
                            engine_core::geometry::Fixed scale) {
    return engine_core::geometry::wrapping_sub(CENTRE_EDGE, edge_step(height, scale));
}

// Rows top to bottom of column x from one texture column: the texture position starts at
// (top - 84) x step + middle and grows by step per row; the row shown is (position >> 16) & 127,
// reduced modulo the column's length when not smaller. A column of length 0 draws nothing; a
// negative top or bottom stops the program.
void draw_col(engine_core::video_system::ScreenBuffer& screen, std::uint32_t x, std::int32_t top,
              std::int32_t bottom, std::span<const std::uint8_t> column,
              engine_core::geometry::Fixed middle, std::uint32_t step);

// For a column shorter than 128 rows, the row it shows for each masked row 0..127: that row
// modulo the length. Lengths 1 to 127.
using RowWrap = std::array<std::uint8_t, 128>;
const RowWrap& row_wrap(std::uint32_t length);

// The width of the screen the game draws into, which is also its row pitch.
inline constexpr std::size_t SCREEN_PITCH = 320;

// Four rows of copy_texture_rows_at below, from texture position `from` and `by`, `by2` and `by3`
// on. A function forced inline, not a lambda: in a large caller the compiler may leave a lambda
// a call per four rows.
template <unsigned Shift, class Row>
[[gnu::always_inline]] inline void copy_four_texture_rows(std::uint8_t* to, std::size_t pitch,
                                                          std::uint32_t from, std::uint32_t by,
                                                          std::uint32_t by2, std::uint32_t by3,
                                                          const Row& row) {
    to[0] = row(from >> Shift);
    to[pitch] = row((from + by) >> Shift);
    to[2 * pitch] = row((from + by2) >> Shift);
    to[3 * pitch] = row((from + by3) >> Shift);
}

// The loop of draw_col for `count` (at least 1) rows that all lie inside the buffer: pixels
// `pitch` apart from `pixel` down, texture position from `position` by `step`. The position is
// kept shifted left by `Shift` - 16, so that its top 32 - `Shift` bits are the texture row
// (position >> 16) masked to that many bits: the bits shifted out lie above the row and never
// carry into it. `row` gives the column's byte for a masked row. Sixteen rows a turn, then eight,
// then four, then the last one to three; within a turn each row's position is one addition from
// the first row of its four: the compiler is kept from turning the offsets into a chain of
// additions (a copy and an add more per row), as it would if it saw that they are multiples of one
// step. `Pitch`, when not 0, is the pitch known when compiling, so that the rows' offsets are
// constants and leave their registers to the positions.
template <std::size_t Pitch, unsigned Shift, class Row>
[[gnu::always_inline]] inline void copy_texture_rows_at(std::uint8_t* pixel, std::size_t run_pitch,
                                                        std::uint32_t count, std::uint32_t position,
                                                        std::uint32_t step, Row row) {
    static_assert(Shift >= 25 && Shift <= 31);
    const std::size_t pitch = Pitch != 0 ? Pitch : run_pitch;
    std::uint32_t at = position << (Shift - 16);
    const std::uint32_t by = step << (Shift - 16);
    std::uint32_t by2 = 2 * by, by3 = 3 * by, by4 = 4 * by;
    asm("" : "+r"(by2), "+r"(by3), "+r"(by4));
    // Counted in turns, not by the end pixel: the position after the loop is then found with one
    // multiplication, not from the pixels covered over sixteen times the pitch.
    for (std::uint32_t turns = count >> 4; turns > 0; --turns) {
        std::uint32_t quarter = at + by4;
        copy_four_texture_rows<Shift>(pixel, pitch, at, by, by2, by3, row);
        copy_four_texture_rows<Shift>(pixel + 4 * pitch, pitch, quarter, by, by2, by3, row);
        quarter += by4;
        copy_four_texture_rows<Shift>(pixel + 8 * pitch, pitch, quarter, by, by2, by3, row);
        quarter += by4;
        copy_four_texture_rows<Shift>(pixel + 12 * pitch, pitch, quarter, by, by2, by3, row);
        at = quarter + by4;
        pixel += 16 * pitch;
    }
    if (count & 8) {
        const std::uint32_t half = at + by4;
        copy_four_texture_rows<Shift>(pixel, pitch, at, by, by2, by3, row);
        copy_four_texture_rows<Shift>(pixel + 4 * pitch, pitch, half, by, by2, by3, row);
        at = half + by4;
        pixel += 8 * pitch;
    }
    if (count & 4) {
        copy_four_texture_rows<Shift>(pixel, pitch, at, by, by2, by3, row);
        at += by4;
        pixel += 4 * pitch;
    }
    switch (count & 3) {
        case 3:
            pixel[2 * pitch] = row((at + by2) >> Shift);
            [[fallthrough]];
        case 2:
            pixel[pitch] = row((at + by) >> Shift);
            [[fallthrough]];
        case 1:
            pixel[0] = row(at >> Shift);
            break;
        default:
            break;
    }
}

template <unsigned Shift, class Row>
inline void copy_texture_rows(std::uint8_t* pixel, std::size_t pitch, std::uint32_t count,
                              std::uint32_t position, std::uint32_t step, Row row) {
    if (pitch == SCREEN_PITCH)
        copy_texture_rows_at<SCREEN_PITCH, Shift>(pixel, pitch, count, position, step, row);
    else
        copy_texture_rows_at<0, Shift>(pixel, pitch, count, position, step, row);
}

// A column's byte for a masked row: straight, or through the row wrap of a column shorter than
// 128 rows.
struct StraightRows {
    const std::uint8_t* texels;
    std::uint8_t operator()(std::uint32_t r) const { return texels[r]; }
};
struct WrappedRows {
    const std::uint8_t* texels;
    const std::uint8_t* wrap;
    std::uint8_t operator()(std::uint32_t r) const { return texels[wrap[r]]; }
};

// copy_texture_rows from a texture column of at least one row: straight for a column of 128 rows
// or more; straight from fewer top bits of the position for a column whose length is a power of
// two (2 to 64), as the row modulo that length is the row's lower bits; else through the row
// wrap of its length.
void copy_column_rows(std::uint8_t* pixel, std::size_t pitch, std::uint32_t count,
                      std::span<const std::uint8_t> column, std::uint32_t position,
                      std::uint32_t step);

// Whether every row of the view (0 to 167) in every view column (0 to 319) lies inside the
// buffer, so that a wall's columns need no test per pixel.
inline bool holds_view(const engine_core::video_system::ScreenBuffer& screen) {
    return screen.width >= horizontal_clip::SCREEN_COLUMNS &&
           screen.pixels.size() / screen.width >= static_cast<std::size_t>(VIEW_ROWS);
}

// Everything a drawer writes and reads besides the wall itself.
struct DrawTarget {
    engine_core::video_system::ScreenBuffer& screen;
    VerticalClip& clip;
    render_flats::VisPlanes& planes;
    const render_flats::ColumnAngles& angles;
    const graphics_assets::GraphicsAssets& assets;
    Viewer viewer;
};

// One wall as the drawers read it: the sectors on either side, what they need of its segment,
// side and line, the side's textures (null where the name has none) and its placement.
struct Wall {
    const level_arrays::SectorRecord& front;
    const level_arrays::SectorRecord* back;  // set for a portal
    engine_core::geometry::Angle angle;      // the segment's direction
    engine_core::geometry::Fixed offset;     // from the line's start to the segment's
    engine_core::geometry::Fixed x_offset;   // the side's texture offsets
    engine_core::geometry::Fixed y_offset;
    std::uint16_t flags;  // the line's
    // A solid wall's middle texture; a portal's upper and lower ones.
    const graphics_assets::WallTexture* middle;
    const graphics_assets::WallTexture* upper;
    const graphics_assets::WallTexture* lower;
    // The middle texture's name, read for the error of a solid wall without it.
    std::string_view middle_name;
    WallPlacement placement;
};

// A sector as the drawers compare it: its flats by their numbers in `planes`.
level_arrays::SectorRecord sector_record(render_flats::VisPlanes& planes,
                                         const engine_core::geometry::Sector& sector);

// A wall from the level's components, its textures looked up by name in `assets`: the middle
// one for a wall without a back sector, else the upper and lower ones.
Wall wall_of(const engine_core::geometry::Segment& segment, const engine_core::geometry::Side& side,
             const engine_core::geometry::Line& line, const level_arrays::SectorRecord& front,
             const level_arrays::SectorRecord* back, const graphics_assets::GraphicsAssets& assets,
             WallPlacement placement);

// A texture's columns as a wall's column loop reads them, copied once per wall into values of its
// own: the loop's stores into the clip and the planes' rows could otherwise alias the texture's
// fields and have them read again at every column. A null texture has no columns.
struct TextureColumns {
    const std::uint32_t* starts = nullptr;
    const std::uint8_t* pixels = nullptr;
    std::uint32_t count = 0;  // of column starts
    std::uint32_t mask = 0;
    std::uint32_t height = 0;
    std::uint32_t length = 0;  // the rows a column holds: 128 where its rows are repeated

    TextureColumns() = default;
    explicit TextureColumns(const graphics_assets::WallTexture* texture) {
        if (!texture) return;
        starts = texture->column_starts.data();
        pixels = texture->pixels.data();
        count = static_cast<std::uint32_t>(texture->column_starts.size());
        mask = texture->width_mask;
        height = texture->height;
        length = texture->rows_repeated ? 128 : height;
    }
    // The first byte of the column for a column number, through the width mask; null when the
    // texture does not hold it or has no rows.
    const std::uint8_t* at(std::int32_t column) const {
        const std::uint32_t x = static_cast<std::uint32_t>(column) & mask;
        if (x >= count || height == 0) return nullptr;
        const std::uint32_t start = starts[x];
        return start == graphics_assets::WallTexture::NO_COLUMN ? nullptr : pixels + start;
    }
};

// The column of a texture for a column number, through the width mask; empty when the texture
// does not hold it.
inline std::span<const std::uint8_t> texture_column_bytes(
    const graphics_assets::WallTexture& texture, std::int32_t column) {
    const TextureColumns columns(&texture);
    const std::uint8_t* bytes = columns.at(column);
    if (!bytes) return {};
    return {bytes, columns.height};
}

// What every column of a wall shares to find its texture column and to draw it, worked out once
// per wall.
struct WallColumns {
    engine_core::video_system::ScreenBuffer& screen;
    std::uint8_t* pixels;
    std::size_t pitch;
    bool inside;  // holds_view of the screen
    const std::uint32_t* angles;
    engine_core::geometry::Angle tangent_base;  // view angle - segment angle - 90 degrees
    engine_core::geometry::Fixed distance;
    engine_core::geometry::Fixed texture_offset;

    WallColumns(engine_core::video_system::ScreenBuffer& screen,
                const render_flats::ColumnAngles& angles, engine_core::geometry::Angle view_angle,
                engine_core::geometry::Angle segment_angle, engine_core::geometry::Fixed distance,
                engine_core::geometry::Fixed texture_offset)
        : screen(screen),
          pixels(screen.pixels.data()),
          pitch(screen.width),
          inside(holds_view(screen)),
          angles(angles.data()),
          tangent_base(view_angle - segment_angle - 0x40000000u),
          distance(distance),
          texture_offset(texture_offset) {}

    // texture_column at column x. A ray less than 90 degrees from the wall's normal either way,
    // as nearly every column of a wall that faces the viewer is, reads the tangent table without
    // folding or limiting the angle.
    std::int32_t texture_column(std::uint32_t x) const {
        const engine_core::geometry::Angle angle = angles[x] + tangent_base;
        const engine_core::geometry::Angle from_quarter = angle + 0x40000000u;
        const std::uint32_t index = __builtin_expect(from_quarter < 0x80000000u, 1)
                                        ? from_quarter >> engine_core::geometry::FINE_SHIFT
                                        : engine_core::geometry::tangent_index(angle);
        const engine_core::geometry::Fixed tangent = engine_core::geometry::TANGENT_TABLE[index];
        const auto along = static_cast<engine_core::geometry::Fixed>(
            (std::int64_t{tangent} * std::int64_t{distance}) >> 16);
        return engine_core::geometry::wrapping_sub(texture_offset, along) >> 16;
    }

    // draw_col of rows top..bottom of column x from a texture column of `length` rows (at least
    // 1): rows inside the view of a screen that holds it go straight to the loop, anything else
    // through draw_col's tests.
    void draw(std::uint32_t x, std::int32_t top, std::int32_t bottom, const std::uint8_t* column,
              std::uint32_t length, engine_core::geometry::Fixed middle, std::uint32_t step) const {
        if (!inside || top < 0 || bottom >= VIEW_ROWS || x >= horizontal_clip::SCREEN_COLUMNS)
            return draw_col(screen, x, top, bottom, {column, length}, middle, step);
        if (top > bottom) return;
        copy_column_rows(
            pixels + static_cast<std::size_t>(top) * pitch + x, pitch,
            static_cast<std::uint32_t>(bottom - top) + 1, {column, length},
            static_cast<std::uint32_t>(top - 84) * step + static_cast<std::uint32_t>(middle), step);
    }
};

// Stores rows top..bottom of column x in a plane, when there are any.
inline void mark_plane_rows(render_flats::VisPlane& plane, std::uint32_t x, std::int32_t top,
                            std::int32_t bottom) {
    if (top > bottom) return;
    plane.top_rows[x] = static_cast<std::uint8_t>(top);
    plane.bottom_rows[x] = static_cast<std::uint8_t>(bottom);
}

// The floor and ceiling planes that a wall marks. At each range of the wall's columns the marked
// planes are extended over the range, or split where they cannot take it; at each column the
// open rows above the wall go to the ceiling plane and those below it to the floor plane.
struct PlaneMarks {
    bool floor = false;
    bool ceiling = false;
};

// The planes that a range's columns mark, or null; taken after the range has extended them (an
// extension may add a plane and move the list).
struct MarkedPlanes {
    render_flats::VisPlane* floor = nullptr;
    render_flats::VisPlane* ceiling = nullptr;
};

inline MarkedPlanes extend_marked_planes(render_flats::VisPlanes& planes, PlaneMarks marks,
                                         horizontal_clip::ColumnRange range) {
    if (marks.floor)
        planes.floor_plane = render_flats::extend_or_split_plane(planes, planes.floor_plane,
                                                                 range.first, range.last);
    if (marks.ceiling)
        planes.ceiling_plane = render_flats::extend_or_split_plane(planes, planes.ceiling_plane,
                                                                   range.first, range.last);
    return {marks.floor ? &planes.planes[planes.floor_plane] : nullptr,
            marks.ceiling ? &planes.planes[planes.ceiling_plane] : nullptr};
}

// The rows from..to that a wall between two edges covers in column x, inside the rows still open;
// marks the open rows around it in the planes. Left uninitialized by default, so that a range's
// list of them costs nothing to create.
struct WallRows {
    std::int32_t from;
    std::int32_t to;
};

// The clip's two lists, taken once per wall.
struct ClipColumns {
    std::int32_t* top_limits;
    std::int32_t* bottom_limits;
    explicit ClipColumns(VerticalClip& clip)
        : top_limits(clip.top_limits.data()), bottom_limits(clip.bottom_limits.data()) {}
};

// `Ceiling` and `Floor` say which planes the range marks: set in `marked` exactly then. Known when
// compiling, so that a range's column loop tests neither.
template <bool Ceiling, bool Floor>
[[gnu::always_inline]] inline WallRows open_wall_rows(ClipColumns clip, MarkedPlanes marked,
                                                      std::uint32_t x, std::int32_t top_edge,
                                                      std::int32_t bottom_edge) {
    const std::int32_t first_row = engine_core::geometry::wrapping_add(top_edge, 4095) >> 12;
    const std::int32_t last_row = bottom_edge >> 12;
    const std::int32_t open_top = clip.top_limits[x] + 1;
    const std::int32_t open_bottom = clip.bottom_limits[x] - 1;
    const WallRows rows{std::max(first_row, open_top), std::min(last_row, open_bottom)};
    if constexpr (Ceiling)
        mark_plane_rows(*marked.ceiling, x, open_top, std::min(rows.from, open_bottom + 1) - 1);
    if constexpr (Floor)
        mark_plane_rows(*marked.floor, x, std::max(rows.to + 1, open_top), open_bottom);
    return rows;
}

// A wall's columns are drawn range by range in passes: the rows each part of the wall covers in
// every column (with the clip and the planes), then the texture column and row step of every
// column that draws, then each part's pixels, column by column from one texture. Each pass keeps
// what it needs in registers, where one loop doing everything would spill.

// A part's rows in one column of a range; none where `to` < `from`.
inline constexpr WallRows NO_ROWS{0, -1};
using RangeRows = std::array<WallRows, horizontal_clip::SCREEN_COLUMNS>;

// The columns of a range, and per column that draws its texture column and row step (unset in
// the others).
struct RangeMeasures {
    std::uint32_t first = 0;
    std::uint32_t count = 0;
    std::array<std::int32_t, horizontal_clip::SCREEN_COLUMNS> texture_columns;
    std::array<std::uint32_t, horizontal_clip::SCREEN_COLUMNS> row_steps;

    // The range's columns; a range reaching past the screen's last column stops the program.
    explicit RangeMeasures(horizontal_clip::ColumnRange range) : first(range.first) {
        if (range.last >= horizontal_clip::SCREEN_COLUMNS) past_the_screen();
        count = range.last >= range.first ? range.last - range.first + 1 : 0;
    }
    [[noreturn]] static void past_the_screen();
};

// Measures each column of the range in which `a` or `b` has rows; the wall's scale is `scale` at
// the range's first column and grows by `step` per column.
inline void measure_columns(RangeMeasures& measures, const WallColumns& columns,
                            engine_core::geometry::Fixed scale, engine_core::geometry::Fixed step,
                            const RangeRows& a, const RangeRows& b) {
    for (std::uint32_t i = 0; i < measures.count; ++i) {
        if (a[i].to >= a[i].from || b[i].to >= b[i].from) {
            measures.texture_columns[i] = columns.texture_column(measures.first + i);
            measures.row_steps[i] = 0xFFFFFFFFu / static_cast<std::uint32_t>(scale);
        }
        scale = engine_core::geometry::wrapping_add(scale, step);
    }
}

// Draws one part of a wall over a measured range: in each column its rows from the texture column
// measured there, the texture position at the eye's row being `middle`. Columns the texture does
// not hold stay undrawn. The same pixels as WallColumns::draw column by column.
void draw_part(const WallColumns& columns, const TextureColumns& texels,
               engine_core::geometry::Fixed middle, const RangeRows& rows,
               const RangeMeasures& measures);

// Whether the flat numbered `flat` is the sky's (exactly "F_SKY1").
inline bool is_sky(render_flats::FlatId flat) {
    return flat == render_flats::SKY_FLAT_ID;
}

}  // namespace zarn::level::level_render::player::three_d::render_walls::draw_columns
