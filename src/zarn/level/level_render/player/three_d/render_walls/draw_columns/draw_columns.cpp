/*
 * Draws the walls whose visible column ranges arrive as DrawColumn events. Before drawing, the
 * clip is reset; vertical_clip then turns each event into a Wall with its placement and hands it
 * to the portal or solid drawer. The placement feeds the scale and texture column calculations,
 * and the measured rows end in the column copy loops here. The vertical clip and the visible
 * planes are shared by all walls of a frame, so what one wall covers limits those that come after
 * it.
 */
#include "zarn/level/level_render/player/three_d/render_walls/draw_columns/draw_columns.hpp"

#include <algorithm>
#include <cstdlib>

#include "engine_core/app/app.hpp"
#include "engine_core/geometry/tables.hpp"
#include "framework/app.hpp"
#include "framework/fatal.hpp"
#include "zarn/level/level_render/player/three_d/render_walls/draw_columns/portal.hpp"
#include "zarn/level/level_render/player/three_d/render_walls/draw_columns/solid_wall.hpp"
#include "zarn/level/level_render/player/three_d/render_walls/sub_sector_schedule.hpp"
#include "zarn/level/level_render/player/three_d/three_d_set.hpp"

namespace zarn::level::level_render::player::three_d::render_walls::draw_columns {

using engine_core::geometry::Angle;
using engine_core::geometry::Fixed;
using engine_core::geometry::sine_lookup;
using engine_core::geometry::slope_to_angle;
using engine_core::geometry::tangent_lookup;
using engine_core::geometry::wrapping_sub;

namespace {

// Negates in unsigned arithmetic, because negating the lowest Fixed value as a signed number would
// overflow; it gives 0x80000000 instead.
std::uint32_t magnitude(Fixed value) {
    const auto bits = static_cast<std::uint32_t>(value);
    return value < 0 ? 0u - bits : bits;
}

// Multiplies in 64 bits before dropping the 16 extra fraction bits, as the raw product of two
// 16.16 values does not fit in 32. The shift rounds down, so a tiny negative product becomes -1,
// not 0.
Fixed product(std::int64_t a, std::int64_t b) {
    return static_cast<Fixed>((a * b) >> 16);
}

}  // namespace

void DrawColumnsPlugin::build(framework::App& app) const {
    app.add_event<DrawColumn>();
    app.init_resource<VerticalClip>();
    // The pipe passes the Result of vertical_clip to exit_error, so a drawing error is handled
    // only after the whole batch of walls has been drawn.
    app.add_systems(RenderSubSectorSchedule{},
                    framework::pipe(framework::system<&vertical_clip>(),
                                    framework::system<&engine_core::app::exit_error>())
                        .in_set(RenderWallsSet::DrawColumns)
                        .run_if(framework::event_pending<DrawColumn>()));
    app.add_systems(framework::Stage::PostUpdate,
                    framework::system<&clear_clip>().in_set(ThreeDSet::Prepare));
}

// Both limits are exclusive: -1 above and 168 below leave rows 0 to 167 open. Assigning also sets
// the list sizes, which vertical_clip requires before it draws.
void clear_clip(framework::ResMut<VerticalClip> clip) {
    clip->bottom_limits.assign(horizontal_clip::SCREEN_COLUMNS, VIEW_ROWS);
    clip->top_limits.assign(horizontal_clip::SCREEN_COLUMNS, -1);
}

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
    framework::OptionalRes<engine_core::video_system::VideoSystem> video) {
    const auto pending = walls.read();
    if (!video || pending.empty()) return {};
    Viewer seen{frame_viewer->x, frame_viewer->y, frame_viewer->z, frame_viewer->angle};
    if (!frame_viewer->walking) {
        const auto viewer = player.single();
        if (!viewer) return {};
        const map_object::Position& position = std::get<1>(*viewer);
        seen = {position.x, position.y, position.z, std::get<2>(*viewer).angle};
    }
    // The drawers index these lists through raw pointers (ClipColumns) without a bounds test, so
    // both must hold exactly one entry per screen column.
    if (clip->top_limits.size() != horizontal_clip::SCREEN_COLUMNS ||
        clip->bottom_limits.size() != horizontal_clip::SCREEN_COLUMNS)
        framework::fatal("vertical_clip: the vertical clip was not cleared for this frame");
    DrawTarget target{video->screen, *clip, *planes, lut->x_to_angle_lut, *assets, seen};

    // Holds the first failure only. Later walls are still drawn after it, so the clip and planes
    // are completed for the frame, and a second failure does not replace the first.
    framework::Result<void> outcome;
    const auto draw = [&](const Wall& wall, const horizontal_clip::ColumnRanges& ranges) {
        if (wall.back) {
            portal::draw_portal_wall(target, wall, ranges);
        } else if (auto drawn = solid_wall::draw_solid_wall(target, wall, ranges);
                   !drawn && outcome) {
            outcome = std::move(drawn);
        }
    };
    // The order must stay as sent: every wall is cut to the rows left open by the walls before it.
    for (const DrawColumn& event : pending) {
        // The record's index in walls.records also selects its entry in segment_ends, so these two
        // lists must stay parallel.
        if (const level_arrays::WallRecord* record =
                level_arrays::wall_record(*arrays, *assets, event.segment)) {
            // The laid-out level: the segment's list place gives all it needs.
            const level_arrays::SegmentEnds& ends =
                arrays
                    ->segment_ends[static_cast<std::size_t>(record - arrays->walls.records.data())];
            const bool portal = record->back != level_arrays::NONE;
            std::string_view middle_name;
            // The side is looked up only when a one-sided wall has no middle texture, since the
            // name serves just the error message. Otherwise the name stays empty.
            if (!portal && !record->middle)
                middle_name = cull::level_component(sides, record->side, "Side").middle_texture;
            draw(
                Wall{arrays->sectors[record->front],
                     portal ? &arrays->sectors[record->back] : nullptr, record->angle,
                     record->offset, record->x_offset, record->y_offset, record->flags,
                     record->middle, record->upper, record->lower, middle_name,
                     place_wall(record->angle, event.start_angle, target.viewer, ends.x1, ends.y1)},
                event.ranges);
            continue;
        }
        const auto& segment = cull::level_component(segments, event.segment, "Segment");
        const auto& start = cull::level_component(vertexes, segment.start_vertex, "Vertex");
        // Kept in a local because Wall holds a reference to it; it must live until the draw call
        // returns.
        const level_arrays::SectorRecord front =
            sector_record(*planes, cull::level_component(sectors, segment.front_sector, "Sector"));
        // Gives the back sector's record storage that outlasts the if below, as Wall keeps a
        // pointer to it. Left empty, it becomes a null back pointer and the wall is drawn as
        // solid.
        std::optional<level_arrays::SectorRecord> back;
        if (segment.back_sector)
            back = sector_record(*planes,
                                 cull::level_component(sectors, *segment.back_sector, "Sector"));
        draw(wall_of(segment, cull::level_component(sides, segment.side, "Side"),
                     cull::level_component(lines, segment.line, "Line"), front,
                     back ? &*back : nullptr, *assets,
                     place_wall(segment.angle, event.start_angle, target.viewer, start.x, start.y)),
             event.ranges);
    }
    return outcome;
}

// Replaces the flat names by their ids in the planes, so that flats can be compared as numbers.
// The planes are taken as mutable because flat_id is given them.
level_arrays::SectorRecord sector_record(render_flats::VisPlanes& planes,
                                         const engine_core::geometry::Sector& sector) {
    return {sector.floor_height, sector.ceiling_height,
            render_flats::flat_id(planes, sector.floor_texture),
            render_flats::flat_id(planes, sector.ceiling_texture), sector.light_level};
}

// The result borrows from its arguments: front and back by address and middle_name as a view of
// the side's string. All of them must outlive the Wall.
Wall wall_of(const engine_core::geometry::Segment& segment, const engine_core::geometry::Side& side,
             const engine_core::geometry::Line& line, const level_arrays::SectorRecord& front,
             const level_arrays::SectorRecord* back, const graphics_assets::GraphicsAssets& assets,
             WallPlacement placement) {
    // A failed lookup becomes null, which TextureColumns treats as a texture without columns, so
    // an absent texture draws no pixels.
    const auto texture = [&](const std::string& name) -> const graphics_assets::WallTexture* {
        auto found = graphics_assets::wall_texture(assets, name);
        return found ? *found : nullptr;
    };
    return Wall{front,
                back,
                segment.angle,
                segment.offset,
                side.x_offset,
                side.y_offset,
                line.flags,
                back ? nullptr : texture(side.middle_texture),
                back ? texture(side.upper_texture) : nullptr,
                back ? texture(side.lower_texture) : nullptr,
                side.middle_texture,
                placement};
}

// Solves the right triangle formed by the viewer, the segment's start and the nearest point of the
// wall's line. For a viewer at (0, 0) and a segment running east from (-100, 100), the start angle
// is 135 degrees and facing is -45. The start is about 141.4 away, so both the perpendicular
// distance and the offset come to about 100, the offset being positive.
WallPlacement place_wall(Angle segment_angle, Angle start_angle, const Viewer& viewer,
                         Fixed start_x, Fixed start_y) {
    const Angle facing = segment_angle - start_angle + 0x40000000u;
    const std::uint32_t facing_size = magnitude(static_cast<Fixed>(facing));
    // A start more than 90 degrees from the wall's normal would make the subtraction wrap to a
    // huge angle, so the slant is held at 0.
    const Angle slant = facing_size > 0x40000000u ? 0 : 0x40000000u - facing_size;

    const std::uint32_t dx = magnitude(wrapping_sub(start_x, viewer.x));
    const std::uint32_t dy = magnitude(wrapping_sub(start_y, viewer.y));
    // Finds the distance to the start without a square root, as the longer side divided by the
    // cosine of the angle to it. Sides of 30 and 40 give a slope of 0.75, a cosine near 0.8 and a
    // distance near 50. Since lo is at most hi, the angle stays within 45 degrees and the divisor
    // well away from 0.
    const std::uint32_t hi = std::max(dx, dy);
    const std::uint32_t lo = std::min(dx, dy);
    // A viewer standing exactly on the vertex has hi 0; slope 0 avoids the division and leads to a
    // distance of 0.
    const auto slope = hi == 0 ? 0u : static_cast<std::uint32_t>((std::uint64_t{lo} << 16) / hi);
    const Fixed sine = sine_lookup(slope_to_angle(slope, 0x10000) + 0x40000000u);
    const auto distance =
        static_cast<Fixed>((static_cast<std::int64_t>(hi) << 16) / std::int64_t{sine});

    // Takes the size of facing as a signed angle, then limits it to 90 degrees, where the sine is
    // largest. The sign is put back in the returned offset.
    Angle offset_angle = facing <= 0x80000000u ? facing : 0u - facing;
    offset_angle = std::min<Angle>(offset_angle, 0x40000000u);
    const Fixed offset = product(sine_lookup(offset_angle), distance);
    return WallPlacement{product(sine_lookup(slant), distance),
                         static_cast<std::int32_t>(facing) < 0
                             ? offset
                             : engine_core::geometry::wrapping_neg(offset)};
}

// Divides the projection distance 160 by the depth of the wall along the view direction. The
// perpendicular distance over the second sine is the ray's length, and the cosine of the column
// angle turns that into depth. A wall faced squarely at 320 units has both sines near 1 and a
// scale near 160 / 320, or 0x8000.
Fixed wall_scale(Angle column_angle, Angle view_angle, Angle segment_angle, Fixed distance) {
    const Fixed first_sine = sine_lookup(column_angle + 0x40000000u);
    const Fixed second_sine = sine_lookup(column_angle + view_angle - segment_angle);
    const std::int64_t numerator = std::int64_t{160} * second_sine;
    const std::int64_t denominator = (std::int64_t{first_sine} * distance) >> 16;
    // Must come before the division: it catches quotients far beyond the upper limit, and also a
    // zero denominator under a numerator that is not negative.
    if ((numerator >> 16) >= denominator) return MAX_SCALE;
    if (denominator == 0) return MIN_SCALE;  // a negative numerator over 0: below any limit
    const std::int64_t scale = (numerator << 16) / denominator;
    return static_cast<Fixed>(std::clamp<std::int64_t>(scale, MIN_SCALE, MAX_SCALE));
}

// Computes exact scales only at the two ends, as the scale of a flat wall changes linearly across
// the screen. From 0x8000 at column 100 to 0x10000 at column 116 the step is 32768 / 16 = 2048.
// The division truncates, so stepping to the last column can fall slightly short of its computed
// scale.
ScaleStep scale_across(const render_flats::ColumnAngles& angles, horizontal_clip::ColumnRange range,
                       Angle view_angle, Angle segment_angle, Fixed distance) {
    const Fixed first = wall_scale(angles[range.first], view_angle, segment_angle, distance);
    // A single column would otherwise divide by 0.
    if (range.last == range.first) return {first, 0};
    const Fixed last = wall_scale(angles[range.last], view_angle, segment_angle, distance);
    return {first, (last - first) / static_cast<std::int32_t>(range.last - range.first)};
}

void draw_col(engine_core::video_system::ScreenBuffer& screen, std::uint32_t x, std::int32_t top,
              std::int32_t bottom, std::span<const std::uint8_t> column, Fixed middle,
              std::uint32_t step) {
    // Tested before the empty cases, so even a range without rows stops the program when its
    // bottom is -1. Callers have to skip such ranges themselves.
    if (top < 0 || bottom < 0) framework::fatal("draw_col: wrong input values for column");
    if (column.empty() || top > bottom) return;
    const auto length = static_cast<std::uint32_t>(column.size());
    // The texture position at the top row, counted from centre row 84; unsigned wrapping makes
    // rows above the centre work. With top 80, step 0x8000 and middle 10 << 16, it is 8 << 16,
    // which is texture row 8.
    std::uint32_t position =
        static_cast<std::uint32_t>(top - 84) * step + static_cast<std::uint32_t>(middle);
    const auto first = static_cast<std::uint32_t>(top);
    const auto last = static_cast<std::uint32_t>(bottom);
    // If the bottom pixel lies inside the buffer, so do all those above it in the same column, so
    // one test covers the run. The index is computed in 64 bits so that a large row cannot wrap it
    // into range.
    if (x >= screen.width || std::uint64_t{last} * screen.width + x >= screen.pixels.size()) {
        // Partly outside the buffer: pixel by pixel, each judged on its own index.
        for (std::uint32_t y = first; y <= last; ++y) {
            std::uint32_t row = (position >> 16) & 127;
            // Masking alone is not enough for a column shorter than 128: with 72 rows, masked row
            // 100 becomes row 28.
            if (row >= length) row %= length;
            screen.set_pixel(x, y, column[row]);
            position += step;
        }
        return;
    }
    const std::size_t pitch = screen.width;
    copy_column_rows(screen.pixels.data() + first * pitch + x, pitch, last - first + 1, column,
                     position, step);
}

namespace {

// Built at compile time, so that the copy loops replace a division per pixel with a table read.
// Entry 0 stays all zero, as the loop starts at 1 to avoid a modulo by 0.
constexpr std::array<RowWrap, 128> ROW_WRAPS = [] {
    std::array<RowWrap, 128> all{};
    for (std::uint32_t n = 1; n < 128; ++n)
        for (std::uint32_t row = 0; row < 128; ++row)
            all[n][row] = static_cast<std::uint8_t>(row % n);
    return all;
}();

}  // namespace

// The index is not checked. Callers take out lengths of 128 and more first and return early for
// columns without rows.
const RowWrap& row_wrap(std::uint32_t length) {
    return ROW_WRAPS[length];
}

// Picks the loop once per column, so that its rows need no length test. For 32 rows, Shift 27
// keeps the five lowest bits of the texture row: row 100 gives 4, the same as 100 modulo 32.
void copy_column_rows(std::uint8_t* pixel, std::size_t pitch, std::uint32_t count,
                      std::span<const std::uint8_t> column, std::uint32_t position,
                      std::uint32_t step) {
    const StraightRows straight{column.data()};
    switch (column.size() >= 128 ? 128 : column.size()) {
        case 128:  // every masked row is in the column
            return copy_texture_rows<25>(pixel, pitch, count, position, step, straight);
        case 64:
            return copy_texture_rows<26>(pixel, pitch, count, position, step, straight);
        case 32:
            return copy_texture_rows<27>(pixel, pitch, count, position, step, straight);
        case 16:
            return copy_texture_rows<28>(pixel, pitch, count, position, step, straight);
        case 8:
            return copy_texture_rows<29>(pixel, pitch, count, position, step, straight);
        case 4:
            return copy_texture_rows<30>(pixel, pitch, count, position, step, straight);
        case 2:
            return copy_texture_rows<31>(pixel, pitch, count, position, step, straight);
        // Every length that is not a power of two, and also length 1, which would need a shift of
        // 32 and so falls outside the range that copy_texture_rows_at accepts.
        default:
            return copy_texture_rows<25>(
                pixel, pitch, count, position, step,
                WrappedRows{column.data(),
                            row_wrap(static_cast<std::uint32_t>(column.size())).data()});
    }
}

// Called from the RangeMeasures constructor, before its arrays of one entry per screen column are
// filled; the column loops rely on that test and do not repeat it.
void RangeMeasures::past_the_screen() {
    framework::fatal("vertical_clip: a wall's columns reach past the screen's last column");
}

namespace {

// draw_part on a screen that holds the view at the game's pitch, for texture columns read as
// copy_column_rows reads a column of their length: from the top 32 - Shift bits of the position,
// through the row wrap `wrap` when Wrapped.
template <unsigned Shift, bool Wrapped>
void draw_part_at(const WallColumns& columns, const TextureColumns& texels, Fixed middle,
                  const RangeRows& rows, const RangeMeasures& measures, const std::uint8_t* wrap) {
    // Held in locals: the pixel stores could alias the fields and have them read again.
    const std::uint32_t* const starts = texels.starts;
    const std::uint8_t* const texture = texels.pixels;
    const std::uint32_t mask = texels.mask, held = texels.count;
    const std::uint32_t count = measures.count;
    // Row 0 of the range's first column; each column then adds its own number and its first row
    // times the pitch.
    std::uint8_t* const column_pixels = columns.pixels + measures.first;
    for (std::uint32_t i = 0; i < count; ++i) {
        const WallRows part = rows[i];
        // Has to precede the reads below, since texture_columns and row_steps are left unset for
        // columns in which neither part has rows.
        if (part.to < part.from) continue;
        const std::uint32_t x = static_cast<std::uint32_t>(measures.texture_columns[i]) & mask;
        // The masked number can still reach past the list when the texture holds fewer columns
        // than the mask allows, so the bound is tested before starts is read.
        if (x >= held || starts[x] == graphics_assets::WallTexture::NO_COLUMN) continue;
        const std::uint8_t* const bytes = texture + starts[x];
        const std::uint32_t step = measures.row_steps[i];
        // The direct store below is valid only for rows 0 to 167. Other rows go through the tests
        // of WallColumns::draw, where a negative row ends in draw_col's fatal stop.
        if (part.from < 0 || part.to >= VIEW_ROWS) {
            columns.draw(measures.first + i, part.from, part.to, bytes, texels.length, middle,
                         step);
            continue;
        }
        std::uint8_t* const pixel =
            column_pixels + i + static_cast<std::size_t>(part.from) * SCREEN_PITCH;
        // At least 1 here, because columns without rows were skipped above; the copy loop requires
        // that.
        const auto rows_drawn = static_cast<std::uint32_t>(part.to - part.from) + 1;
        const std::uint32_t position =
            static_cast<std::uint32_t>(part.from - 84) * step + static_cast<std::uint32_t>(middle);
        // Resolved at compile time, so that the unwrapped versions carry no table pointer or test
        // in their pixel loop.
        if constexpr (Wrapped)
            copy_texture_rows_at<SCREEN_PITCH, Shift>(pixel, SCREEN_PITCH, rows_drawn, position,
                                                      step, WrappedRows{bytes, wrap});
        else
            copy_texture_rows_at<SCREEN_PITCH, Shift>(pixel, SCREEN_PITCH, rows_drawn, position,
                                                      step, StraightRows{bytes});
    }
}

}  // namespace

void draw_part(const WallColumns& columns, const TextureColumns& texels, Fixed middle,
               const RangeRows& rows, const RangeMeasures& measures) {
    // Also guards the switch below: a length of 0 would select the wrap table's unused entry. A
    // null texture ends here, having neither columns nor height.
    if (texels.count == 0 || texels.height == 0) return;  // no column to draw
    // The slower path, for a buffer that does not hold the whole view or has another pitch. The
    // fast loops have SCREEN_PITCH built in and would write to the wrong pixels there.
    if (!columns.inside || columns.pitch != SCREEN_PITCH) {
        for (std::uint32_t i = 0; i < measures.count; ++i) {
            const WallRows part = rows[i];
            // Skipping here is required, not just quicker: NO_ROWS has a bottom of -1, which
            // draw_col answers by stopping the program.
            if (part.to < part.from) continue;
            if (const std::uint8_t* bytes = texels.at(measures.texture_columns[i]))
                columns.draw(measures.first + i, part.from, part.to, bytes, texels.length, middle,
                             measures.row_steps[i]);
        }
        return;
    }
    // Supplies the arguments common to all versions, so that each case names only its loop. The
    // wrap stays null for the versions that never read it.
    const auto at = [&](auto draw, const std::uint8_t* wrap = nullptr) {
        draw(columns, texels, middle, rows, measures, wrap);
    };
    // Chosen once for the whole part, as all its columns come from one texture and share one
    // length. The cases must match those of copy_column_rows, or the two paths would show
    // different texture rows.
    switch (texels.length >= 128 ? 128 : texels.length) {
        case 128:
            return at(draw_part_at<25, false>);
        case 64:
            return at(draw_part_at<26, false>);
        case 32:
            return at(draw_part_at<27, false>);
        case 16:
            return at(draw_part_at<28, false>);
        case 8:
            return at(draw_part_at<29, false>);
        case 4:
            return at(draw_part_at<30, false>);
        case 2:
            return at(draw_part_at<31, false>);
        default:
            return at(draw_part_at<25, true>, row_wrap(texels.length).data());
    }
}

}  // namespace zarn::level::level_render::player::three_d::render_walls::draw_columns
