#include "zarn/level/level_render/player/three_d/render_flats/render_flats.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine_core/app/app.hpp"
#include "engine_core/geometry/tables.hpp"
#include "framework/app.hpp"
#include "framework/fatal.hpp"
#include "zarn/level/level_render/player/three_d/three_d_set.hpp"

namespace zarn::level::level_render::player::three_d::render_flats {

using engine_core::geometry::Angle;
using engine_core::geometry::cosine_lookup;
using engine_core::geometry::Fixed;
using engine_core::geometry::sine_lookup;

namespace {

struct SpanTables;

// What every span of one plane shares: the view, the plane's height above or below the eye, its
// flat's 4,096 texels and the tables.
struct SpanView {
    Fixed view_x, view_y;
    Angle view_angle;
    Fixed height;
    Fixed cx, cy;  // the map step of one column, per unit of distance
    const std::uint8_t* texels;
    const ColumnAngles* column_angles;
    const SpanTables* tables;
};

// The packed texture position of a span's first pixel (x in the top 16 bits, y in the low 16,
// each 6.10) and its step per column.
struct SpanStart {
    std::uint32_t position;
    std::uint32_t step;
};

SpanView span_view(Fixed view_x, Fixed view_y, Angle view_angle, Fixed height,
                   const std::uint8_t* texels, const ColumnAngles& column_angles);
[[gnu::always_inline]] inline SpanStart span_start(const SpanView& view, std::uint32_t y,
                                                   std::uint32_t x1);
// Writes the `count` pixels of row y from column x1 on, from `pixel` on, all inside the buffer.
void fill_span(const SpanView& view, std::uint32_t y, std::uint32_t x1, std::uint8_t* pixel,
               std::uint32_t count);

// Texel v * 64 + u of a packed position.
std::uint32_t flat_index(std::uint32_t position) {
    return ((position >> 4) & 0xFC0u) | (position >> 26);
}
std::uint8_t flat_texel(const std::uint8_t* texels, std::uint32_t position) {
    return texels[flat_index(position)];
}

}  // namespace

VisPlane VisPlane::empty(std::string_view flat_name, Fixed height, std::uint32_t first_column,
                         std::uint32_t last_column) {
    VisPlane plane;
    plane.flat_name = flat_name;
    plane.flat = flat_name == SKY_FLAT ? SKY_FLAT_ID : NO_FLAT_ID;
    plane.height = height;
    plane.first_column = first_column;
    plane.last_column = last_column;
    return plane;
}

void RenderFlatsPlugin::build(framework::App& app) const {
    app.init_resource<VisPlanes>();
    app.add_systems(
        framework::Stage::PostUpdate,
        framework::group(framework::system<&clear_planes>().in_set(ThreeDSet::Prepare),
                         framework::pipe(framework::system<&render_vis_planes>(),
                                         framework::system<&engine_core::app::exit_error>())
                             .in_set(ThreeDSet::Flats)));
}

void clear_planes(framework::ResMut<VisPlanes> planes) {
    planes->planes.clear();
    std::fill(planes->plane_of_key.begin(), planes->plane_of_key.end(), -1);
    planes->ceiling_plane = 0;
    planes->floor_plane = 0;
}

namespace {

// The 4,096 texels of a plane's flat: the lump of its name, read through the cache the first time
// a plane of that numbered flat is drawn in a level and kept by number after. A missing lump or
// a short one gives nothing and, unless the frame has failed already, the frame's error.
const std::uint8_t* flat_texels(VisPlanes& planes, engine_core::wad_system::WadSystem& wad,
                                const VisPlane& plane, framework::Result<void>& outcome) {
    const bool numbered = plane.flat < planes.flat_names.size();
    if (numbered && plane.flat < planes.flat_bytes.size() && planes.flat_bytes[plane.flat])
        return planes.flat_bytes[plane.flat]->data();
    auto flat = wad.lump_by_name(plane.flat_name);
    if (!flat || (*flat)->size() < FLAT_SIZE) {
        if (outcome)
            outcome =
                framework::fail(flat ? fmt::format("Flat {} holds {} bytes; a flat needs {}",
                                                   plane.flat_name, (*flat)->size(), FLAT_SIZE)
                                     : std::move(flat.error()));
        return nullptr;
    }
    if (!numbered) return (*flat)->data();
    if (plane.flat >= planes.flat_bytes.size()) planes.flat_bytes.resize(planes.flat_names.size());
    planes.flat_bytes[plane.flat] = std::move(*flat);
    return planes.flat_bytes[plane.flat]->data();
}

}  // namespace

framework::Result<void> render_vis_planes(
    framework::Res<horizontal_screen::ScreenLUT> lut,
    framework::Res<graphics_assets::GraphicsAssets> assets, PlayerView player,
    framework::ResMut<VisPlanes> planes, framework::ResMut<engine_core::wad_system::WadSystem> wad,
    framework::OptionalRes<engine_core::video_system::VideoSystem> video) {
    auto sky = graphics_assets::wall_texture(*assets, SKY_TEXTURE);
    framework::Result<void> outcome;
    if (!sky) outcome = framework::fail(std::move(sky.error()));
    const auto viewer = player.single();
    auto& list = planes->planes;
    if (!viewer || !video) list.clear();  // no one to look, or nothing to draw into
    const map_object::Position position = viewer ? std::get<1>(*viewer) : map_object::Position{};
    const Angle view_angle = viewer ? std::get<2>(*viewer).angle : 0;
    auto& screen = video->screen;
    // A buffer at least as large as the screen holds every row and column of the view.
    const bool direct =
        video && screen.width >= VIEW_COLUMNS && screen.pixels.size() / screen.width >= SCREEN_ROWS;

    for (; !list.empty(); list.pop_back()) {
        const VisPlane& plane = list.back();
        if (plane.first_column > plane.last_column) continue;
        if (plane.flat == SKY_FLAT_ID) {
            if (sky) draw_sky_plane(screen, plane, **sky, view_angle, lut->x_to_angle_lut);
            continue;
        }
        const std::uint8_t* texels = flat_texels(*planes, *wad, plane, outcome);
        if (!texels) continue;
        const Fixed height = engine_core::geometry::wrapping_sub(plane.height, position.z);
        const Fixed above_or_below =
            height < 0 ? engine_core::geometry::wrapping_neg(height) : height;
        if (!direct) {
            const std::span<const std::uint8_t> flat(texels, FLAT_SIZE);
            sweep_plane(plane, planes->row_span_begin,
                        [&](std::uint32_t row, std::uint32_t first, std::uint32_t last) {
                            draw_flat_span(screen, row, first, last, position.x, position.y,
                                           view_angle, above_or_below, flat, lut->x_to_angle_lut);
                        });
            continue;
        }
        // Every span of the plane lies on a screen row inside the buffer (the sweep stops the
        // program at a row past the screen's), so each goes straight to its pixels.
        const SpanView view = span_view(position.x, position.y, view_angle, above_or_below, texels,
                                        lut->x_to_angle_lut);
        std::uint8_t* const pixels = screen.pixels.data();
        const std::size_t pitch = screen.width;
        sweep_plane(plane, planes->row_span_begin,
                    [&](std::uint32_t row, std::uint32_t first, std::uint32_t last) {
                        if (first > last) return;
                        if (last >= VIEW_COLUMNS)
                            framework::fatal("x_to_angle: trying to project outside screen!");
                        fill_span(view, row, first, pixels + row * pitch + first, last - first + 1);
                    });
    }
    std::fill(planes->plane_of_key.begin(), planes->plane_of_key.end(), -1);
    return outcome;
}

void draw_sky_plane(engine_core::video_system::ScreenBuffer& screen, const VisPlane& plane,
                    const graphics_assets::WallTexture& sky, Angle view_angle,
                    const ColumnAngles& column_angles) {
    if (sky.height == 0) return;
    // A buffer as large as the screen takes every view column's rows straight down the column,
    // and a sky of at least 128 rows needs no modulo: the rows come in runs of consecutive
    // texture rows, broken only where (y + 16) & 127 wraps to 0.
    const bool direct = screen.width >= VIEW_COLUMNS &&
                        screen.pixels.size() / screen.width >= SCREEN_ROWS && sky.height >= 128;
    const std::size_t pitch = screen.width;
    // Eight neighbouring columns' rows as one number, to pass over columns without rows at once.
    const auto eight = [](const std::array<std::uint8_t, VIEW_COLUMNS>& rows, std::uint32_t x) {
        std::uint64_t bytes;
        std::memcpy(&bytes, rows.data() + x, sizeof bytes);
        return bytes;
    };
    for (std::uint32_t x = plane.first_column; x <= plane.last_column; ++x) {
        while (x + 7 <= plane.last_column && eight(plane.top_rows, x) == ~std::uint64_t{0} &&
               eight(plane.bottom_rows, x) == 0)
            x += 8;
        if (x > plane.last_column) break;
        const std::uint32_t top = plane.top_rows[x];
        const std::uint32_t bottom = plane.bottom_rows[x];
        if (top > bottom) continue;
        const std::uint32_t column = ((column_angles[x] + view_angle) >> 22) & sky.width_mask;
        const std::uint8_t* bytes = sky.column(column);
        if (!bytes) continue;
        if (direct && bottom < SCREEN_ROWS) {
            std::uint8_t* pixel = screen.pixels.data() + top * pitch + x;
            std::uint32_t row = (top + 16) & 127;
            for (std::uint32_t left = bottom - top + 1; left > 0; row = 0) {
                const std::uint32_t run = std::min(left, 128 - row);
                engine_core::video_system::copy_down(pixel, pitch, bytes + row, run);
                pixel += run * pitch;
                left -= run;
            }
            continue;
        }
        for (std::uint32_t y = top; y <= bottom; ++y) {
            std::uint32_t row = (y + 16) & 127;
            if (row >= sky.height) row %= sky.height;
            screen.set_pixel(x, y, bytes[row]);
        }
    }
}

FlatId flat_id(VisPlanes& planes, std::string_view flat_name) {
    const auto& names = planes.flat_names;
    for (std::size_t i = 0; i < names.size(); ++i)
        if (names[i] == flat_name) return static_cast<FlatId>(i);
    if (names.size() > std::numeric_limits<FlatId>::max())
        framework::fatal("flat_id: more flat names than a flat number can tell apart");
    planes.flat_names.emplace_back(flat_name);
    return static_cast<FlatId>(names.size() - 1);
}

std::size_t find_or_add_plane(VisPlanes& planes, Fixed height, std::string_view flat_name) {
    return find_or_add_plane(planes, height, flat_id(planes, flat_name));
}

namespace {

// Appends a plane without rows, built where it lies in the list.
std::size_t add_plane(VisPlanes& planes, Fixed height, FlatId flat, std::uint32_t first_column,
                      std::uint32_t last_column) {
    VisPlane& plane = planes.planes.emplace_back();
    plane.flat_name = planes.flat_names[flat];
    plane.flat = flat;
    plane.height = height;
    plane.first_column = first_column;
    plane.last_column = last_column;
    return planes.planes.size() - 1;
}

}  // namespace

std::size_t find_or_add_plane(VisPlanes& planes, Fixed height, FlatId flat) {
    if (flat >= planes.flat_names.size())
        framework::fatal(fmt::format("find_or_add_plane: no flat numbered {}", flat));
    if (flat == SKY_FLAT_ID) height = 0;
    for (std::size_t i = 0; i < planes.planes.size(); ++i)
        if (planes.planes[i].height == height && planes.planes[i].flat == flat) return i;
    return add_plane(planes, height, flat, 1, 0);
}

std::size_t add_keyed_plane(VisPlanes& planes, std::uint32_t key) {
    const PlaneKey& plane = planes.keys[key];
    const std::size_t index = add_plane(planes, plane.height, plane.flat, 1, 0);
    planes.plane_of_key[key] = static_cast<std::int32_t>(index);
    return index;
}

void make_room_for_level(VisPlanes& planes, std::vector<PlaneKey> keys) {
    for (PlaneKey& key : keys) {
        if (key.flat >= planes.flat_names.size())
            framework::fatal(fmt::format("make_room_for_level: no flat numbered {}", key.flat));
        if (key.flat == SKY_FLAT_ID) key.height = 0;
    }
    planes.plane_of_key.assign(keys.size(), -1);
    planes.keys = std::move(keys);
    // The flats are read anew for each level, on first drawing.
    planes.flat_bytes.assign(planes.flat_names.size(), nullptr);
    // A plane for each key, and room for splitting them: the splits of a frame follow the
    // screen's columns, not the level's size (the sample's largest level makes about 200).
    planes.planes.reserve(planes.keys.size() + 2 * VIEW_COLUMNS);
}

std::size_t extend_or_split_plane(VisPlanes& planes, std::size_t index, std::uint32_t start,
                                  std::uint32_t stop) {
    if (index >= planes.planes.size())
        framework::fatal(fmt::format("extend_or_split_plane: no plane {} among {}", index,
                                     planes.planes.size()));
    if (stop >= VIEW_COLUMNS)
        framework::fatal(fmt::format("extend_or_split_plane: column {} outside the view", stop));
    VisPlane& plane = planes.planes[index];
    const std::uint32_t from = std::max(start, plane.first_column);
    const std::uint32_t to = std::min(stop, plane.last_column);
    // Eight columns a turn while eight remain: any byte but NO_ROW among them is a marked one.
    bool marked = false;
    std::uint32_t x = from;
    for (; x + 7 <= to && !marked; x += 8) {
        std::uint64_t eight;
        std::memcpy(&eight, plane.top_rows.data() + x, sizeof eight);
        marked = eight != ~std::uint64_t{0};
    }
    for (; x <= to && !marked; ++x) marked = plane.top_rows[x] != NO_ROW;
    if (!marked) {
        // An empty range (a plane not marked yet) takes the marked columns as they are, so that
        // the sweep does not walk the columns left of them.
        const bool empty = plane.first_column > plane.last_column;
        plane.first_column = empty ? start : std::min(plane.first_column, start);
        plane.last_column = empty ? stop : std::max(plane.last_column, stop);
        return index;
    }
    if (plane.flat < planes.flat_names.size())
        return add_plane(planes, plane.height, plane.flat, start, stop);
    // A plane put in the list by hand, without a flat number: by its name.
    VisPlane split = VisPlane::empty(plane.flat_name, plane.height, start, stop);
    split.flat = plane.flat;
    planes.planes.push_back(std::move(split));
    return planes.planes.size() - 1;
}

void row_outside_screen(std::uint32_t row) {
    framework::fatal(fmt::format("render_vis_planes: plane row {} outside the screen", row));
}

namespace {

// |y - 83.5| in 16.16, never 0.
std::int64_t row_distance(std::uint32_t y) {
    return y < 84 ? 0x538000 - std::int64_t{y} * 65536 : std::int64_t{y} * 65536 - 0x538000;
}

// The distance factor of a screen row, 160 / |y - 83.5| in 16.16.
std::int32_t row_slope(std::uint32_t y) {
    return static_cast<std::int32_t>((std::int64_t{160} << 32) / row_distance(y));
}

// The secant (16.16) of a direction, from its cosine's table entry.
std::int32_t secant_of(std::int64_t cosine) {
    return static_cast<std::int32_t>((std::int64_t{1} << 32) /
                                     std::max<std::int64_t>(std::abs(cosine), 1));
}

// Both quotients depend only on the row and on the fine angle: worked out once, looked up by
// every span.
struct SpanTables {
    std::array<std::int32_t, SCREEN_ROWS> slope_by_row;
    std::array<std::int32_t, engine_core::geometry::FINE_STEPS> secant_by_fine_angle;
};

const SpanTables& span_tables() {
    static const SpanTables tables = [] {
        SpanTables t{};
        for (std::uint32_t y = 0; y < SCREEN_ROWS; ++y) t.slope_by_row[y] = row_slope(y);
        for (std::uint32_t i = 0; i < engine_core::geometry::FINE_STEPS; ++i)
            t.secant_by_fine_angle[i] =
                secant_of(cosine_lookup(i << engine_core::geometry::FINE_SHIFT));
        return t;
    }();
    return tables;
}

SpanView span_view(Fixed view_x, Fixed view_y, Angle view_angle, Fixed height,
                   const std::uint8_t* texels, const ColumnAngles& column_angles) {
    const Angle a = view_angle - 0x40000000u;
    return {view_x,
            view_y,
            view_angle,
            height,
            cosine_lookup(a) / 160,
            sine_lookup(a) / -160,
            texels,
            &column_angles,
            &span_tables()};
}

[[gnu::always_inline]] inline SpanStart span_start(const SpanView& view, std::uint32_t y,
                                                   std::uint32_t x1) {
    const std::int32_t slope = y < SCREEN_ROWS ? view.tables->slope_by_row[y] : row_slope(y);
    const auto distance = static_cast<std::int32_t>((std::int64_t{view.height} * slope) >> 16);

    const Angle xa = (*view.column_angles)[x1];
    const std::int32_t secant =
        view.tables->secant_by_fine_angle[xa >> engine_core::geometry::FINE_SHIFT];
    const auto length = static_cast<std::int32_t>((std::int64_t{distance} * secant) >> 16);

    const Angle b = view.view_angle + xa;
    const auto u = static_cast<std::uint32_t>(view.view_x) +
                   static_cast<std::uint32_t>((std::int64_t{cosine_lookup(b)} * length) >> 16);
    const auto v = 0u - static_cast<std::uint32_t>(view.view_y) -
                   static_cast<std::uint32_t>((std::int64_t{sine_lookup(b)} * length) >> 16);
    const auto u_step = static_cast<std::uint32_t>((std::int64_t{distance} * view.cx) >> 16);
    const auto v_step = static_cast<std::uint32_t>((std::int64_t{distance} * view.cy) >> 16);
    const auto pack = [](std::uint32_t x_value, std::uint32_t y_value) {
        return ((x_value << 10) & 0xFFFF0000u) | ((y_value >> 6) & 0xFFFFu);
    };
    return {pack(u, v), pack(u_step, v_step)};
}

void fill_span(const SpanView& view, std::uint32_t y, std::uint32_t x1, std::uint8_t* pixel,
               std::uint32_t count) {
    const SpanStart start = span_start(view, y, x1);
    const std::uint8_t* const texels = view.texels;
    std::uint32_t position = start.position;
    const std::uint32_t step = start.step;
#if defined(__SSE2__)
    // Eight texel numbers at a time in vector lanes: the positions of eight neighbouring pixels,
    // added in the same wrapping 32-bit arithmetic. In each position's two 16-bit halves the top
    // six bits are the texel's row (low half) and column (high half); one multiply-add of the
    // halves shifted down by ten gives row * 64 + column. Each texel is then read and written on
    // its own; the last one to seven pixels come from one more group of eight. Spans of one or
    // two pixels take the plain loop below.
    if (count >= 3) {
        const __m128i steps = _mm_set1_epi32(static_cast<std::int32_t>(step));
        __m128i low = _mm_add_epi32(
            _mm_set1_epi32(static_cast<std::int32_t>(position)),
            _mm_add_epi32(_mm_add_epi32(_mm_slli_si128(steps, 4), _mm_slli_si128(steps, 8)),
                          _mm_slli_si128(steps, 12)));
        __m128i high = _mm_add_epi32(low, _mm_slli_epi32(steps, 2));
        const __m128i by_eight = _mm_slli_epi32(steps, 3);
        const __m128i weights = _mm_set1_epi32(0x00010040);  // row * 64 + column * 1
        const auto numbers = [&weights](__m128i low_four, __m128i high_four) {
            return _mm_packs_epi32(_mm_madd_epi16(_mm_srli_epi16(low_four, 10), weights),
                                   _mm_madd_epi16(_mm_srli_epi16(high_four, 10), weights));
        };
        for (; count >= 8; count -= 8, pixel += 8) {
            const __m128i texel = numbers(low, high);
            pixel[0] = texels[_mm_extract_epi16(texel, 0)];
            pixel[1] = texels[_mm_extract_epi16(texel, 1)];
            pixel[2] = texels[_mm_extract_epi16(texel, 2)];
            pixel[3] = texels[_mm_extract_epi16(texel, 3)];
            pixel[4] = texels[_mm_extract_epi16(texel, 4)];
            pixel[5] = texels[_mm_extract_epi16(texel, 5)];
            pixel[6] = texels[_mm_extract_epi16(texel, 6)];
            pixel[7] = texels[_mm_extract_epi16(texel, 7)];
            low = _mm_add_epi32(low, by_eight);
            high = _mm_add_epi32(high, by_eight);
        }
        if (count == 0) return;
        const __m128i texel = numbers(low, high);
        switch (count) {
            case 7:
                pixel[6] = texels[_mm_extract_epi16(texel, 6)];
                [[fallthrough]];
            case 6:
                pixel[5] = texels[_mm_extract_epi16(texel, 5)];
                [[fallthrough]];
            case 5:
                pixel[4] = texels[_mm_extract_epi16(texel, 4)];
                [[fallthrough]];
            case 4:
                pixel[3] = texels[_mm_extract_epi16(texel, 3)];
                [[fallthrough]];
            case 3:
                pixel[2] = texels[_mm_extract_epi16(texel, 2)];
                [[fallthrough]];
            case 2:
                pixel[1] = texels[_mm_extract_epi16(texel, 1)];
                [[fallthrough]];
            default:
                pixel[0] = texels[_mm_extract_epi16(texel, 0)];
        }
        return;
    }
#endif
    for (; count >= 4; count -= 4, pixel += 4, position += 4 * step) {
        pixel[0] = flat_texel(texels, position);
        pixel[1] = flat_texel(texels, position + step);
        pixel[2] = flat_texel(texels, position + 2 * step);
        pixel[3] = flat_texel(texels, position + 3 * step);
    }
    for (; count > 0; --count, position += step) *pixel++ = flat_texel(texels, position);
}

}  // namespace

void draw_flat_span(engine_core::video_system::ScreenBuffer& screen, std::uint32_t y,
                    std::uint32_t x1, std::uint32_t x2, Fixed view_x, Fixed view_y,
                    Angle view_angle, Fixed height, std::span<const std::uint8_t> flat,
                    const ColumnAngles& column_angles) {
    if (x1 > x2) return;
    if (x2 >= VIEW_COLUMNS) framework::fatal("x_to_angle: trying to project outside screen!");
    const SpanView view = span_view(view_x, view_y, view_angle, height, flat.data(), column_angles);
    if (x2 >= screen.width || std::uint64_t{y} * screen.width + x2 >= screen.pixels.size()) {
        // Partly outside the buffer: pixel by pixel, each judged on its own index.
        SpanStart start = span_start(view, y, x1);
        for (std::uint32_t x = x1; x <= x2; ++x, start.position += start.step)
            screen.set_pixel(x, y, flat[flat_index(start.position)]);
        return;
    }
    fill_span(view, y, x1, screen.pixels.data() + std::size_t{y} * screen.width + x1, x2 - x1 + 1);
}

}  // namespace zarn::level::level_render::player::three_d::render_flats
