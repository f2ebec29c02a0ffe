#pragma once
// The floors and ceilings of the 3D view: the frame's visible planes, one per region of equal
// flat and height, holding per screen column the rows of that region still to be filled. The
// wall drawers mark them while the BSP tree is walked; afterwards every plane is swept into
// horizontal spans, filled from its 64 x 64 flat, or, for the sky flat, drawn as sky columns.

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine_core/geometry/fixed.hpp"
#include "engine_core/video_system/screen_buffer.hpp"
#include "engine_core/video_system/video_system.hpp"
#include "engine_core/wad_system/wad_system.hpp"
#include "framework/forward.hpp"
#include "framework/result.hpp"
#include "zarn/level/level_render/player/three_d/graphics_assets/assets.hpp"
#include "zarn/level/level_render/player/three_d/horizontal_screen.hpp"
#include "zarn/level/map_object/player.hpp"

namespace zarn::level::level_render::player::three_d::render_flats {

inline constexpr std::uint32_t VIEW_COLUMNS = 320;
inline constexpr std::uint32_t SCREEN_ROWS = 200;
// A column of a plane without rows.
inline constexpr std::uint8_t NO_ROW = 0xFF;
// The flat of the sky: its ceilings show the wall texture "SKY1".
inline constexpr std::string_view SKY_FLAT = "F_SKY1";
inline constexpr std::string_view SKY_TEXTURE = "SKY1";
// A flat is 64 rows of 64 texels.
inline constexpr std::size_t FLAT_SIZE = 64 * 64;

using ColumnAngles = std::array<engine_core::geometry::Angle, VIEW_COLUMNS>;

// A flat by a small number: its place among the flat names VisPlanes has been given.
using FlatId = std::uint16_t;
// The sky flat's number, always.
inline constexpr FlatId SKY_FLAT_ID = 0;
inline constexpr FlatId NO_FLAT_ID = 0xFFFF;

// A flat and height that planes are found by.
struct PlaneKey {
    engine_core::geometry::Fixed height = 0;
    FlatId flat = SKY_FLAT_ID;
};

struct VisPlane {
    // A plane without rows, of the sky flat at height 0, over no columns. (Not value-initialized
    // first: the list builds one per plane, every frame.)
    VisPlane() {
        top_rows.fill(NO_ROW);
        bottom_rows.fill(0);
    }

    std::string flat_name;
    FlatId flat = SKY_FLAT_ID;                           // the number of flat_name
    std::array<std::uint8_t, VIEW_COLUMNS> top_rows;     // per column; NO_ROW: no rows there
    std::array<std::uint8_t, VIEW_COLUMNS> bottom_rows;  // per column; 0 where there are none
    engine_core::geometry::Fixed height = 0;             // 0 for the sky
    // The columns the plane spans; first > last is the empty range of a new plane.
    std::uint32_t first_column = 1;
    std::uint32_t last_column = 0;

    // A plane without rows; its number is the sky's for the sky flat, else NO_FLAT_ID until
    // the caller gives it one.
    static VisPlane empty(std::string_view flat_name, engine_core::geometry::Fixed height,
                          std::uint32_t first_column, std::uint32_t last_column);
};

// Resource. Planes enter only through the find_or_add functions and extend_or_split_plane and
// leave only through clear_planes (or one by one from the end, as they are drawn), which keeps
// the lookup by key in step with the list.
struct VisPlanes {
    std::vector<VisPlane> planes;  // this frame's, in order of creation
    std::size_t ceiling_plane = 0;
    std::size_t floor_plane = 0;
    // Per screen row, the column at which the span now open on it began.
    std::array<std::uint32_t, SCREEN_ROWS> row_span_begin{};

    // The flat names met so far, each numbered by its place (the sky's is 0); kept from frame
    // to frame and level to level, so that a plane is chosen by comparing numbers.
    std::vector<std::string> flat_names{std::string(SKY_FLAT)};
    // Per flat number, the flat's bytes once a plane of it has been drawn in this level (none
    // before, and again after make_room_for_level): its lump is looked up by name only then.
    std::vector<engine_core::wad_system::LumpBytes> flat_bytes;

    // The flats and heights that the level's sectors show, numbered: the plane keys. Per key,
    // the first plane of that key this frame or -1 (reset when the list is emptied).
    std::vector<PlaneKey> keys;
    std::vector<std::int32_t> plane_of_key;
};

// Registers VisPlanes and adds clear_planes to the drawing stage's Prepare set and
// render_vis_planes to its Flats set.
struct RenderFlatsPlugin {
    void build(framework::App& app) const;
};

// Empties the list (keeping its storage) and sets both current planes to 0.
void clear_planes(framework::ResMut<VisPlanes> planes);

using PlayerView = framework::Query<framework::With<map_object::Player>, const map_object::Position,
                                    const map_object::PlayerAngle>;

// Draws and removes every plane, newest first: sky planes as columns of the wall texture "SKY1"
// following the view angle, the others as spans of their flat, read by name through the lump
// cache (once per level and flat number). A missing "SKY1", a missing flat or one shorter than
// 4,096 bytes is the result (the planes it concerns stay undrawn; the others are drawn). In a world
// without the game's screen the planes are only emptied.
framework::Result<void> render_vis_planes(
    framework::Res<horizontal_screen::ScreenLUT> lut,
    framework::Res<graphics_assets::GraphicsAssets> assets, PlayerView player,
    framework::ResMut<VisPlanes> planes, framework::ResMut<engine_core::wad_system::WadSystem> wad,
    framework::OptionalRes<engine_core::video_system::VideoSystem> video);

// Sky columns of a plane: texture column ((column angle + view angle) >> 22) through the width
// mask, texture row (y + 16) & 127 (modulo a shorter column's length). Absent columns stay
// undrawn.
void draw_sky_plane(engine_core::video_system::ScreenBuffer& screen, const VisPlane& plane,
                    const graphics_assets::WallTexture& sky,
                    engine_core::geometry::Angle view_angle, const ColumnAngles& column_angles);

// The number of a flat name, given it the first time the name is met.
FlatId flat_id(VisPlanes& planes, std::string_view flat_name);

// The first plane of this flat and height, or a new empty one. The sky flat ("F_SKY1", exactly)
// takes the height 0, so all sky ceilings share a plane.
std::size_t find_or_add_plane(VisPlanes& planes, engine_core::geometry::Fixed height,
                              std::string_view flat_name);
// The same for a flat by its number (from flat_id).
std::size_t find_or_add_plane(VisPlanes& planes, engine_core::geometry::Fixed height, FlatId flat);
// The same for the flat and height numbered `key` (one of `keys`), by one look at plane_of_key.
// Within a frame the planes are found either all by key (as the view does) or all without: this
// lookup does not see planes that the others added, nor they its planes' keys.
std::size_t add_keyed_plane(VisPlanes& planes, std::uint32_t key);
inline std::size_t find_or_add_keyed_plane(VisPlanes& planes, std::uint32_t key) {
    const std::int32_t first = planes.plane_of_key[key];
    return first >= 0 ? static_cast<std::size_t>(first) : add_keyed_plane(planes, key);
}

// Gives VisPlanes the plane keys of a level (their flats numbered by flat_id), sizes the lookup
// by key, and makes room in the plane list for that level's frames, so that drawing them grows
// neither. A key whose flat has no number stops the program.
void make_room_for_level(VisPlanes& planes, std::vector<PlaneKey> keys);

// The plane to mark columns start..stop in: the given one, widened, when none of those columns
// holds rows of it yet, else a new plane of the same flat and height over exactly start..stop.
// A plane index outside the list or a column past 319 stops the program.
std::size_t extend_or_split_plane(VisPlanes& planes, std::size_t index, std::uint32_t start,
                                  std::uint32_t stop);

// Calls draw(row, first, last) for every maximal run of columns of each row of the plane, each
// run when its row leaves the plane; column first_column - 1 and last_column + 1 count as
// holding no rows.
template <class DrawSpan>
void sweep_plane(const VisPlane& plane, std::array<std::uint32_t, SCREEN_ROWS>& row_span_begin,
                 DrawSpan&& draw);

// Fills row y from column x1 to x2 (nothing when x1 > x2) with the flat's texels as seen from
// (view_x, view_y) looking along view_angle, for a plane `height` above or below the eye.
// `flat` holds at least FLAT_SIZE bytes; texel (u, v) is byte v * 64 + u.
void draw_flat_span(engine_core::video_system::ScreenBuffer& screen, std::uint32_t y,
                    std::uint32_t x1, std::uint32_t x2, engine_core::geometry::Fixed view_x,
                    engine_core::geometry::Fixed view_y, engine_core::geometry::Angle view_angle,
                    engine_core::geometry::Fixed height, std::span<const std::uint8_t> flat,
                    const ColumnAngles& column_angles);

// --- template definitions

[[noreturn]] void row_outside_screen(std::uint32_t row);

// The first column from x on (x > first_column) whose rows differ from its left neighbour's, or
// last_column + 1: eight columns a turn while eight remain, where the lowest differing byte of the
// eight is the first such column.
inline std::uint32_t next_differing_column(const VisPlane& plane, std::uint32_t x) {
    const auto eight = [](const std::array<std::uint8_t, VIEW_COLUMNS>& rows, std::uint32_t at) {
        std::uint64_t bytes;
        std::memcpy(&bytes, rows.data() + at, sizeof bytes);
        return bytes;
    };
    for (; x + 7 <= plane.last_column; x += 8) {
        const std::uint64_t differ =
            (eight(plane.top_rows, x) ^ eight(plane.top_rows, x - 1)) |
            (eight(plane.bottom_rows, x) ^ eight(plane.bottom_rows, x - 1));
        if (differ != 0)
            return x + static_cast<std::uint32_t>(std::endian::native == std::endian::little
                                                      ? std::countr_zero(differ)
                                                      : std::countl_zero(differ)) /
                           8;
    }
    while (x <= plane.last_column && plane.top_rows[x] == plane.top_rows[x - 1] &&
           plane.bottom_rows[x] == plane.bottom_rows[x - 1])
        ++x;
    return x;
}

template <class DrawSpan>
void sweep_plane(const VisPlane& plane, std::array<std::uint32_t, SCREEN_ROWS>& row_span_begin,
                 DrawSpan&& draw) {
    if (plane.first_column > plane.last_column) return;
    for (std::uint32_t x = plane.first_column; x <= plane.last_column + 1; ++x) {
        // A column with the rows of the one before opens and closes nothing.
        if (x > plane.first_column) x = next_differing_column(plane, x);
        std::uint32_t t1 = x > 0 ? plane.top_rows[x - 1] : NO_ROW;
        std::uint32_t b1 = x > 0 ? plane.bottom_rows[x - 1] : 0;
        std::uint32_t t2 = x <= plane.last_column ? plane.top_rows[x] : NO_ROW;
        std::uint32_t b2 = x <= plane.last_column ? plane.bottom_rows[x] : 0;
        if (t2 <= b2 && b2 >= SCREEN_ROWS) row_outside_screen(b2);
        for (; t1 <= b1 && t1 < t2; ++t1) draw(t1, row_span_begin[t1], x - 1);
        for (; b1 > b2 && b1 >= t1; --b1) draw(b1, row_span_begin[b1], x - 1);
        for (; t2 < t1 && t2 <= b2; ++t2) row_span_begin[t2] = x;
        for (; b2 > b1 && b2 >= t2; --b2) row_span_begin[b2] = x;
    }
}

}  // namespace zarn::level::level_render::player::three_d::render_flats
