/*
 * Paints sample wall patches, flats and status bar pictures in code and packs them into named
 * lumps. Colours come from ramps, where a shade of 0 is the first colour and 1 the last; the
 * drawing code uses low shades for lit parts and high ones for shadow. Variation comes from a hash
 * of position and seed, with no stored state, so the order in which pictures are drawn does not
 * change them. Textures refer to their patches by position in a shared name list, while the status
 * bar pictures become one lump each.
 */
#include "testing/sample_art.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <string>
#include <string_view>

namespace testing_support {

// Clamps t first, so callers may add noise that overshoots 0..1, then rounds to the nearest step.
// With a count of 16, t = 0.5 gives 7.5, which rounds to step 8, and t = 1 gives step 15, the last
// colour.
std::uint8_t Ramp::at(double t) const {
    const double clamped = std::clamp(t, 0.0, 1.0);
    const int step = static_cast<int>(std::lround(clamped * (count - 1)));
    return static_cast<std::uint8_t>(first + step);
}

namespace {

using ramps::black;

// Deterministic noise: the same picture on every run.
std::uint32_t hash(int x, int y, std::uint32_t seed) {
    // The casts let negative coordinates in and make the sums and products wrap modulo 2^32, where
    // signed ints would overflow. The seed gives each use its own pattern at the same position.
    std::uint32_t h = static_cast<std::uint32_t>(x) * 374761393u +
                      static_cast<std::uint32_t>(y) * 668265263u + seed * 2246822519u;
    // Folds high bits into low ones. Without this the low bits would depend on only the low bits
    // of x, y and the seed, which matters to callers that take the hash modulo a small number.
    h = (h ^ (h >> 13)) * 1274126177u;
    return h ^ (h >> 16);
}

// The divisor is 2^32, one more than the largest hash, so the result runs from 0 to just under 1.
double noise(int x, int y, std::uint32_t seed) {
    return hash(x, y, seed) / 4294967296.0;
}

// The remainder of a negative number is negative or zero in C++, so the period is added and the
// remainder taken again: wrap(-1, 4) is 3. The period must be above zero.
int wrap(int v, int period) {
    return ((v % period) + period) % period;
}

// Smooth noise on a lattice of `cell` units that repeats every `period` units in x and y.
double smooth_noise(double x, double y, int cell, int period, std::uint32_t seed) {
    // The cell must divide the period, or the pattern does not close on itself, and must not
    // exceed it, or there are no cells to wrap by.
    const int cells = period / cell;
    const double fx = x / cell, fy = y / cell;
    const int ix = static_cast<int>(std::floor(fx)), iy = static_cast<int>(std::floor(fy));
    const double tx = fx - ix, ty = fy - iy;
    // Wrapping the lattice index makes the pattern repeat. With cells of 8 and a period of 64, x =
    // 60 lies between lattice points 7 and 8, and 8 reads the value of point 0.
    auto lattice = [&](int cx, int cy) { return noise(wrap(cx, cells), wrap(cy, cells), seed); };
    // The curve is flat at 0 and 1, so the slopes of neighbouring cells agree and no creases show
    // along the lattice lines.
    auto ease = [](double t) { return t * t * (3 - 2 * t); };
    const double a = lattice(ix, iy), b = lattice(ix + 1, iy), c = lattice(ix, iy + 1),
                 d = lattice(ix + 1, iy + 1);
    const double u = ease(tx), v = ease(ty);
    // Blends along x on the cell's upper and lower edges, then between the two results along y.
    // The weights add up to 1, so the result stays in the range of the noise.
    return (a * (1 - u) + b * u) * (1 - v) + (c * (1 - u) + d * u) * v;
}

// Two octaves of smooth noise, in 0..1.
double fractal(double x, double y, int cell, int period, std::uint32_t seed) {
    // The coarse layer counts twice and the fine one once, hence the division by 3. The fine layer
    // has its own seed so that it does not echo the coarse one, and its cell stays at least 1 to
    // keep the division by it valid.
    return (2 * smooth_noise(x, y, cell, period, seed) +
            smooth_noise(x, y, std::max(1, cell / 2), period, seed + 1)) /
           3;
}

// A raised rectangle: light top and left edges, dark bottom and right ones.
void bevel(Picture& p, int x, int y, int w, int h, Ramp ramp, double face, bool sunken = false) {
    // A lower shade is lighter: a face of 0.4 gets light edges at 0.15 and dark ones at 0.7. The
    // limits hold the edges inside the ramp.
    const double light = std::max(0.0, face - 0.25), dark = std::min(1.0, face + 0.3);
    for (int yy = y; yy < y + h; ++yy)
        for (int xx = x; xx < x + w; ++xx) {
            const bool top_left = xx == x || yy == y;
            const bool bottom_right = xx == x + w - 1 || yy == y + h - 1;
            double t = face;
            if (top_left) t = sunken ? dark : light;
            // Tested after the top and left edges, so the top right and bottom left corners take
            // the shade of the bottom and right edges.
            if (bottom_right) t = sunken ? light : dark;
            p.set(xx, yy, ramp.at(t));
        }
}

// ---- wall patches ----

Picture brick_patch() {
    Picture p(64, 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const int row = y / 16;
            // Odd rows shift by 16, half of a 32-wide brick, so the upright joints do not line up
            // from row to row.
            const int shifted = x + (row % 2) * 16;
            // Wrapping at 64 gives a brick cut by the patch's side one number, and so one base
            // shade. In row 1, x = 63 becomes 79, then 15, and x = 0 becomes 16; both fall in
            // brick 0.
            const int brick = wrap(shifted, 64) / 32;
            const bool mortar = y % 16 == 15 || shifted % 32 == 31;
            if (mortar) {
                p.set(x, y, ramps::grey.at(0.55 + 0.1 * noise(x, y, 1)));
            } else {
                const double base = 0.35 + 0.25 * noise(brick, row, 2);
                // Each brick has one base shade with a little cloudy variation, and its top pixel
                // row is lighter by 0.1 as if lit from above.
                const double shade =
                    base + 0.12 * (fractal(x, y, 8, 64, 3) - 0.5) + (y % 16 == 0 ? -0.1 : 0.0);
                p.set(x, y, ramps::brown.at(shade));
            }
        }
    return p;
}

Picture stone_patch() {
    Picture p(64, 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const int bx = x / 32, by = y / 21;
            // Row 63 is a multiple of 21 too, but is left out: a seam there would touch the seam
            // in row 0 of a copy placed below and look twice as thick.
            const bool seam = x % 32 == 0 || (y % 21 == 0 && y < 63);
            const double base = 0.3 + 0.3 * noise(bx, by, 4);
            const double t = seam ? 0.85 : base + 0.2 * (fractal(x, y, 8, 64, 5) - 0.5);
            p.set(x, y, ramps::grey.at(t));
        }
    return p;
}

Picture panel_patch() {
    Picture p(32, 128);
    bevel(p, 0, 0, 32, 64, ramps::grey, 0.4);
    bevel(p, 0, 64, 32, 64, ramps::grey, 0.45);
    for (int y = 0; y < 128; ++y)
        for (int x = 2; x < 30; ++x)
            if (y % 64 > 1 && y % 64 < 62)
                p.set(x, y, ramps::grey.at(0.4 + 0.08 * (fractal(x, y, 4, 128, 6) - 0.5)));
    // A blue indicator strip down the middle of the lower panel.
    for (int y = 80; y < 112; ++y) {
        p.set(15, y, ramps::blue.at(0.2 + (y - 80) / 64.0));
        p.set(16, y, ramps::blue.at(0.35 + (y - 80) / 64.0));
    }
    return p;
}

// A round rivet with transparent corners, so the wall shows between its posts, and two empty
// columns on its right.
Picture rivet_patch() {
    Picture p(10, 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            // The centre lies between pixels 3 and 4, which makes the 8 x 8 disc symmetric.
            const double dx = x - 3.5, dy = y - 3.5;
            const double r = std::sqrt(dx * dx + dy * dy);
            // Pixels outside the radius are left unset, which makes them transparent: the corner
            // at (0, 0) is 4.95 away, while (0, 3) is 3.54 away and is drawn. The shade grows with
            // dx + dy, so the light falls from the upper left.
            if (r <= 3.6)
                p.set(x, y, ramps::grey.at(0.15 + 0.15 * (dx + dy) / 3.5 + 0.1 * r / 3.6));
        }
    return p;
}

Picture pipe_patch() {
    Picture p(64, 16);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 64; ++x) {
            // The highlight sits on row 6, above the middle, and the shade grows away from it: 0.2
            // on row 6 and 0.9 on row 15, which makes the flat strip look round.
            const double across = std::abs(y - 6.0) / 9.0;
            const bool joint = x % 32 < 3;
            p.set(x, y, (joint ? ramps::grey : ramps::green).at(0.2 + 0.7 * across));
        }
    return p;
}

Picture door_patch() {
    Picture p(32, 128);
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 32; ++x) {
            // Scaling x by 4 makes the noise change four times faster across than down, giving
            // upright streaks. The 32 columns then span 128 units, one whole period, so doors side
            // by side join without a jump.
            double t = 0.45 + 0.15 * (fractal(x * 4, y, 8, 128, 7) - 0.5);
            if (x == 0) t = 0.85;
            if (x == 31) t = 0.2;
            // Comes last, so the grooves at every 32nd row cut through the edge columns as well.
            // Their three rows get 0.25, 0.35 and 0.45.
            if (y % 32 < 3) t = 0.25 + 0.1 * (y % 32);
            p.set(x, y, ramps::dark_brown.at(t));
        }
    // A yellow warning band across the middle.
    for (int y = 58; y < 70; ++y)
        for (int x = 1; x < 31; ++x) p.set(x, y, ((x + y) / 4) % 2 ? ramps::yellow.at(0.9) : black);
    return p;
}

Picture wood_patch() {
    Picture p(16, 128);
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 16; ++x) {
            // The noise bends the phase of a sine across x, so the grain lines waver as they run
            // down the plank.
            const double grain = std::sin((x + 3 * fractal(x, y, 16, 128, 8)) * 1.3) * 0.08;
            // Dividing y by 4 holds the noise value for four rows, which turns single specks into
            // short upright flecks.
            double t = 0.45 + grain + 0.1 * (noise(x, y / 4, 9) - 0.5);
            if (x == 0) t = 0.8;
            if (x == 15) t = 0.3;
            p.set(x, y, ramps::brown.at(t));
        }
    return p;
}

Picture metal_patch() {
    Picture p(64, 32);
    bevel(p, 0, 0, 64, 32, ramps::grey, 0.5);
    for (int y = 1; y < 31; ++y)
        for (int x = 1; x < 63; ++x)
            if ((x + y) % 8 == 0 || (x - y + 64) % 8 == 0) p.set(x, y, ramps::grey.at(0.62));
    return p;
}

// Taller than the texture that shows it: below row 32 it holds a run cut at the texture's
// bottom and a gap, then runs that start below it.
Picture step_patch() {
    Picture p(64, 48);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 64; ++x) {
            double t = 0.35 + 0.2 * (fractal(x, y, 8, 64, 10) - 0.5);
            if (y < 3) t = 0.1 + 0.05 * y;
            p.set(x, y, ramps::grey.at(t + (y > 28 ? 0.3 : 0.0)));
        }
    // These rows continue the run above them, so each column has one run over rows 0 to 35, then a
    // gap of four rows, then a run over 40 to 47. ZSTEP is 32 rows high and otherwise grey, so red
    // in it would mean that the clipping had failed.
    p.fill_rect(0, 32, 64, 4, ramps::red.at(0.0));
    p.fill_rect(0, 40, 64, 8, ramps::red.at(0.0));
    return p;
}

// One half of the sky: a gradient with clouds above a range of hills; `x0` is the half's first
// column in the whole 256-column sky, so the two halves meet without a seam.
Picture sky_patch(int x0) {
    Picture p(128, 128);
    for (int x = 0; x < 128; ++x) {
        const int gx = x0 + x;
        // The noise adds 0 to 20 rows to 96, so the skyline stays between rows 96 and 116. Its
        // period is 256, the width of the whole sky, so the last column also leads back to the
        // first.
        const double hill = 96 + 14 * fractal(gx, 0, 32, 256, 11) + 6 * fractal(gx, 7, 8, 256, 12);
        for (int y = 0; y < 128; ++y) {
            if (y >= hill) {
                const double depth = (y - hill) / 32.0;
                p.set(x, y, ramps::green.at(0.5 + 0.4 * depth + 0.1 * noise(gx, y, 13)));
                continue;
            }
            // Doubling y squeezes the noise vertically, which makes the clouds wider than they are
            // tall.
            const double cloud = fractal(gx, y * 2, 32, 256, 14);
            if (cloud > 0.62 && y < 90)
                p.set(x, y, ramps::grey.at(0.15 + (0.8 - cloud) * 1.2));
            else
                p.set(x, y, ramps::blue.at(0.75 - 0.6 * y / 128.0));
        }
    }
    return p;
}

// ---- flats (64 x 64, tiling) ----

Picture floor_tiles() {
    Picture p(64, 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const bool grout = x % 16 == 0 || y % 16 == 0;
            // The sum of the tile's column and row is odd for every other tile, which makes a
            // chequerboard.
            const bool dark = ((x / 16) + (y / 16)) % 2;
            const double t = grout ? 0.8 : (dark ? 0.5 : 0.3) + 0.08 * (noise(x, y, 15) - 0.5);
            p.set(x, y, ramps::grey.at(t));
        }
    return p;
}

Picture ceiling_panels() {
    Picture p(64, 64);
    for (int by = 0; by < 2; ++by)
        for (int bx = 0; bx < 2; ++bx) bevel(p, bx * 32, by * 32, 32, 32, ramps::grey, 0.45);
    // A light in one panel.
    for (int y = 8; y < 24; ++y)
        for (int x = 8; x < 24; ++x)
            p.set(x, y,
                  (x == 8 || y == 8 || x == 23 || y == 23) ? ramps::grey.at(0.7)
                                                           : ramps::yellow.at(0.1));
    return p;
}

// The shade stays within half of `range` around `base`, plus or minus 0.05 of fine grain: grass at
// 0.5 and 0.5 runs from 0.2 to 0.8. The grain uses seed + 7 because fractal already takes seed and
// seed + 1.
Picture noise_flat(Ramp ramp, double base, double range, std::uint32_t seed) {
    Picture p(64, 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            p.set(x, y,
                  ramp.at(base + range * (fractal(x, y, 16, 64, seed) - 0.5) +
                          0.1 * (noise(x, y, seed + 7) - 0.5)));
    return p;
}

Picture water_flat() {
    Picture p(64, 64);
    // One full turn over 64 pixels. Both axes enter the waves only as whole multiples of this, so
    // the flat repeats without a seam.
    const double k = 2 * std::numbers::pi / 64;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const double wave =
                std::sin(x * k * 2 + std::sin(y * k) * 2) + std::sin(y * k * 3 + x * k);
            // The two sines add up to a value between -2 and 2, so the shade stays between 0.15
            // and 0.75.
            p.set(x, y, ramps::blue.at(0.45 + 0.15 * wave));
        }
    return p;
}

Picture cobbles() {
    Picture p(64, 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            // Distance to the nearest of the jittered cell centres of a 16-unit grid, wrapping.
            double best = 1e9, second = 1e9;
            const int cx = x / 16, cy = y / 16;
            // The jitter keeps a centre between 4 and 12 units into its own cell, so the pixel's
            // cell and its eight neighbours are searched for the two nearest centres.
            for (int oy = -1; oy <= 1; ++oy)
                for (int ox = -1; ox <= 1; ++ox) {
                    const int gx = cx + ox, gy = cy + oy;
                    // Only the noise lookup wraps; the position does not. The cell left of the
                    // flat, gx = -1, takes the jitter of cell 3 but lies at -16 plus that jitter,
                    // just where the neighbouring copy of the flat shows its stone.
                    const double px = gx * 16 + 4 + 8 * noise(wrap(gx, 4), wrap(gy, 4), 16);
                    const double py = gy * 16 + 4 + 8 * noise(wrap(gx, 4), wrap(gy, 4), 17);
                    const double d = std::hypot(px - x, py - y);
                    if (d < best) {
                        // The old nearest distance becomes the second nearest and must be saved
                        // before it is overwritten.
                        second = best;
                        best = d;
                    } else if (d < second) {
                        second = d;
                    }
                }
            // Where the two nearest centres are almost equally far away, the pixel lies on the
            // border between two stones.
            const bool gap = second - best < 1.5;
            p.set(x, y, gap ? ramps::dark_brown.at(0.9) : ramps::grey.at(0.25 + best / 24));
        }
    return p;
}

Picture planks() {
    Picture p(64, 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const int plank = y / 8;
            // The last row of each 8-row plank is a dark gap. The end joint moves by 23 pixels per
            // plank to stagger them: it is at x = 0 in plank 0, x = 41 in plank 1 and x = 18 in
            // plank 2.
            const bool edge = y % 8 == 7 || wrap(x + plank * 23, 64) == 0;
            const double t = edge ? 0.85
                                  : 0.35 + 0.2 * noise(plank, 0, 18) +
                                        0.1 * (fractal(x, y * 4, 16, 64, 19) - 0.5);
            p.set(x, y, ramps::brown.at(t));
        }
    return p;
}

Picture rust_plates() {
    Picture p(64, 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const bool seam = x % 32 == 0 || y % 32 == 0;
            const bool rivet = (x % 32 == 4 || x % 32 == 28) && (y % 32 == 4 || y % 32 == 28);
            // The tests below override this rust shade in turn, first the seams and then the four
            // rivets near the corners of each 32-pixel plate.
            double t = 0.4 + 0.35 * (fractal(x, y, 16, 64, 20) - 0.5);
            if (seam) t = 0.9;
            if (rivet) t = 0.1;
            p.set(x, y, ramps::rust.at(t));
        }
    return p;
}

Picture sky_flat() {
    Picture p(64, 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) p.set(x, y, ramps::blue.at(0.3 + 0.1 * noise(x, y, 21)));
    return p;
}

// Where one patch goes in a texture. The offsets are from the texture's top left corner and may be
// negative or reach past its far edges.
struct PatchPlacement {
    std::string patch;
    int x = 0;
    int y = 0;
};

// A texture in readable form, with patches given by name; sample_texture_lumps turns the names
// into indexes when it builds the records.
struct TextureDefinition {
    std::string name;
    int width = 0;
    int height = 0;
    std::vector<PatchPlacement> patches;
};

}  // namespace

// Patches are painted first, since their order fixes the name list, the indexes in both texture
// lumps and the order of the patch lumps. Adding a patch to the list is enough to give it a name
// entry and a lump.
std::vector<TestLump> sample_texture_lumps() {
    const std::vector<std::pair<std::string, Picture>> patches = {
        {"ZSKYA", sky_patch(0)},  {"ZSKYB", sky_patch(128)}, {"ZBRKA", brick_patch()},
        {"ZSTNA", stone_patch()}, {"ZPNLA", panel_patch()},  {"ZRIVET", rivet_patch()},
        {"ZPIPEA", pipe_patch()}, {"ZDOORA", door_patch()},  {"ZWOODA", wood_patch()},
        {"ZMETA", metal_patch()}, {"ZSTEPA", step_patch()},
    };
    // Several textures overlap patches, hang them over an edge or above the top, and mix sizes,
    // so composing them exercises the clipping of columns and posts.
    const std::vector<TextureDefinition> first = {
        {"SKY1", 256, 128, {{"ZSKYA", 0, 0}, {"ZSKYB", 128, 0}}},
        {"ZBRICK",
         128,
         128,
         {{"ZBRKA", 0, 0},
          {"ZBRKA", 64, 0},
          {"ZBRKA", -32, 64},
          {"ZBRKA", 32, 64},
          {"ZBRKA", 96, 64}}},
        {"ZSTONE", 64, 128, {{"ZSTNA", 0, 0}, {"ZSTNA", 0, 64}}},
        {"ZPANEL",
         96,
         128,
         {{"ZPNLA", 0, 0},
          {"ZPNLA", 32, 0},
          {"ZPNLA", 64, 0},
          {"ZRIVET", 12, 4},
          {"ZRIVET", 44, 4},
          {"ZRIVET", 76, 4}}},
        {"ZPIPE", 64, 72, {{"ZSTNA", 0, 0}, {"ZPIPEA", 0, 60}}},
        {"ZDOOR",
         64,
         128,
         {{"ZDOORA", 0, 0}, {"ZDOORA", 32, 0}, {"ZRIVET", 28, 20}, {"ZRIVET", 28, 100}}},
    };
    // ZWOOD wraps its planks by placing a patch twice, 128 rows apart: the copy at -40 loses its
    // top 40 rows, and the one at 88 shows just those at the bottom. The pairs -80 and 48, and -16
    // and 112, work the same way.
    const std::vector<TextureDefinition> second = {
        {"ZWOOD",
         64,
         128,
         {{"ZWOODA", 0, 0},
          {"ZWOODA", 16, -40},
          {"ZWOODA", 16, 88},
          {"ZWOODA", 32, -80},
          {"ZWOODA", 32, 48},
          {"ZWOODA", 48, -16},
          {"ZWOODA", 48, 112}}},
        {"ZMETAL",
         64,
         128,
         {{"ZMETA", 0, 0},
          {"ZMETA", 0, 32},
          {"ZMETA", 0, 64},
          {"ZMETA", 0, 96},
          {"ZRIVET", -4, -4},
          {"ZRIVET", 60, 124}}},
        {"ZSTEP", 64, 32, {{"ZSTEPA", 0, 0}}},
    };

    std::vector<std::string> names;
    for (const auto& [name, picture] : patches) names.push_back(name);
    // The index is the position in `names`, the list written to PNAMES. A name that is not there
    // would give names.size(), one past the last entry, so placements must use names from
    // `patches`.
    auto index_of = [&](const std::string& name) {
        return static_cast<std::uint16_t>(std::find(names.begin(), names.end(), name) -
                                          names.begin());
    };
    auto records = [&](const std::vector<TextureDefinition>& defs) {
        std::vector<WadTexture> out;
        for (const TextureDefinition& d : defs) {
            WadTexture t;
            t.name = d.name;
            t.masked_zero = true;
            t.width = static_cast<std::uint16_t>(d.width);
            t.height = static_cast<std::uint16_t>(d.height);
            // Keeps the order of the definition, which matters where patches overlap, as the
            // rivets do on ZPANEL.
            for (const PatchPlacement& p : d.patches)
                t.patches.push_back({static_cast<std::int16_t>(p.x), static_cast<std::int16_t>(p.y),
                                     index_of(p.patch), 1, 0});
            out.push_back(std::move(t));
        }
        return out;
    };

    // As in real data files, the patches and the flats lie between outer markers that hold
    // empty inner pairs of markers, one of them around the lumps.
    std::vector<TestLump> lumps;
    lumps.push_back({"PNAMES", encode_patch_names(names)});
    lumps.push_back({"TEXTURE1", encode_textures(records(first))});
    lumps.push_back({"TEXTURE2", encode_textures(records(second))});
    lumps.push_back({"P_START", {}});
    lumps.push_back({"P1_START", {}});
    for (const auto& [name, picture] : patches)
        lumps.push_back({name, encode_patch(to_patch(picture))});
    lumps.push_back({"P1_END", {}});
    lumps.push_back({"P2_START", {}});
    lumps.push_back({"P2_END", {}});
    lumps.push_back({"P_END", {}});

    const std::vector<std::pair<std::string, Picture>> flats = {
        {"ZFLOOR", floor_tiles()},
        {"ZCEIL", ceiling_panels()},
        {"ZGRASS", noise_flat(ramps::green, 0.5, 0.5, 22)},
        {"ZDIRT", noise_flat(ramps::brown, 0.6, 0.4, 23)},
        {"ZWATER", water_flat()},
        {"ZCOBBLE", cobbles()},
        {"ZPLANK", planks()},
        {"ZRUST", rust_plates()},
        {"F_SKY1", sky_flat()},
    };
    lumps.push_back({"F_START", {}});
    lumps.push_back({"F1_START", {}});
    // A flat has no header or posts: its lump is the picture's plain pixel bytes, unlike the
    // patches above, which are converted first.
    for (const auto& [name, picture] : flats) lumps.push_back({name, picture.opaque_bytes()});
    lumps.push_back({"F1_END", {}});
    lumps.push_back({"F2_START", {}});
    lumps.push_back({"F2_END", {}});
    lumps.push_back({"F_END", {}});
    return lumps;
}

namespace {

// A 3 x 5 pixel font for the small digits and the bar's labels; each row is three bits, the
// highest bit the left pixel.
std::array<std::uint8_t, 5> glyph(char c) {
    // Only the digits and the letters of the labels have shapes; other characters give five empty
    // rows, so a label with a new letter needs a new case here.
    switch (c) {
        case '0':
            return {7, 5, 5, 5, 7};
        case '1':
            return {2, 6, 2, 2, 7};
        case '2':
            return {7, 1, 7, 4, 7};
        case '3':
            return {7, 1, 3, 1, 7};
        case '4':
            return {5, 5, 7, 1, 1};
        case '5':
            return {7, 4, 7, 1, 7};
        case '6':
            return {7, 4, 7, 5, 7};
        case '7':
            return {7, 1, 1, 2, 2};
        case '8':
            return {7, 5, 7, 5, 7};
        case '9':
            return {7, 5, 7, 1, 7};
        case 'A':
            return {2, 5, 7, 5, 5};
        case 'E':
            return {7, 4, 6, 4, 7};
        case 'H':
            return {5, 5, 7, 5, 5};
        case 'L':
            return {4, 4, 4, 4, 7};
        case 'M':
            return {5, 7, 7, 5, 5};
        case 'O':
            return {2, 5, 5, 5, 2};
        case 'R':
            return {6, 5, 6, 5, 5};
        case 'S':
            return {3, 4, 2, 1, 6};
        case 'T':
            return {7, 2, 2, 2, 2};
        default:
            return {0, 0, 0, 0, 0};
    }
}

void draw_glyph(Picture& p, int x, int y, char c, std::uint8_t colour) {
    const auto rows = glyph(c);
    for (int r = 0; r < 5; ++r)
        for (int col = 0; col < 3; ++col)
            if (rows[static_cast<std::size_t>(r)] & (4 >> col)) p.set(x + col, y + r, colour);
}

void draw_text(Picture& p, int x, int y, std::string_view text, std::uint8_t colour) {
    for (char c : text) {
        draw_glyph(p, x, y, c, colour);
        // Three pixels for the glyph and one for the gap.
        x += 4;
    }
}

// The last character has no gap after it: "AMMO" is 4 * 4 - 1 = 15 pixels wide. An empty text
// would give -1.
int text_width(std::string_view text) {
    return static_cast<int>(text.size()) * 4 - 1;
}

// A small digit: the glyph, shaded down from `top`, with a dark shadow to its lower right, in a
// 4 x 6 picture.
Picture small_digit(char c, Ramp ramp, double top) {
    Picture p(4, 6);
    const auto rows = glyph(c);
    for (int r = 0; r < 5; ++r)
        for (int col = 0; col < 3; ++col)
            if (rows[static_cast<std::size_t>(r)] & (4 >> col)) {
                // The shadow goes down first at each step; where the glyph also covers that spot,
                // the scan reaches it later and paints over the shadow. The shadow needs the
                // fourth column and the sixth row of the picture.
                if (!p.at(col + 1, r + 1)) p.set(col + 1, r + 1, ramps::grey.at(0.95));
                p.set(col, r, ramp.at(top + 0.08 * r));
            }
    return p;
}

// Seven-segment digits, 14 x 16: segments a (top) to g (middle) as rectangles.
Picture tall_digit(int digit) {
    // One entry per digit, so the argument must be 0 to 9. Bit s of an entry turns on rectangle s
    // of `shapes`, with the top bar as bit 0; the two tables have to keep the same order.
    static constexpr std::array<std::uint8_t, 10> segments = {0x3F, 0x06, 0x5B, 0x4F, 0x66,
                                                              0x6D, 0x7D, 0x07, 0x7F, 0x6F};
    struct Rect {
        int x, y, w, h;
    };
    static constexpr std::array<Rect, 7> shapes = {{
        {3, 1, 8, 2},   // a
        {11, 2, 2, 6},  // b
        {11, 8, 2, 6},  // c
        {3, 13, 8, 2},  // d
        {1, 8, 2, 6},   // e
        {1, 2, 2, 6},   // f
        {3, 7, 8, 2},   // g
    }};
    Picture p(14, 16);
    const std::uint8_t on = segments[static_cast<std::size_t>(digit)];
    for (std::size_t s = 0; s < shapes.size(); ++s) {
        if (!(on & (1u << s))) continue;
        const Rect& r = shapes[s];
        for (int y = r.y; y < r.y + r.h; ++y)
            for (int x = r.x; x < r.x + r.w; ++x) {
                // The shadow falls only on empty pixels, so a later segment does not darken one
                // already drawn. The shapes end at column 12 and row 14, which leaves room for it
                // in the 14 x 16 picture.
                if (!p.at(x + 1, y + 1)) p.set(x + 1, y + 1, ramps::red.at(1.0));
                p.set(x, y, ramps::red.at(0.2 + 0.5 * y / 16.0));
            }
    }
    return p;
}

Picture percent_sign() {
    Picture p(14, 16);
    auto ring = [&](int cx, int cy) {
        for (int y = cy - 2; y <= cy + 2; ++y)
            for (int x = cx - 2; x <= cx + 2; ++x) {
                // Steps across plus steps down, not the straight distance: keeping 2 and 3 drops
                // the centre and the four corners of the 5 x 5 square, which leaves a small ring.
                const int d = std::abs(x - cx) + std::abs(y - cy);
                if (d >= 2 && d <= 3) p.set(x, y, ramps::red.at(0.4));
            }
    };
    ring(3, 4);
    ring(10, 11);
    // The slash runs from the top right to the bottom left, two pixels wide, with the left pixel
    // of each row darker than the right one.
    for (int i = 0; i < 12; ++i) {
        p.set(12 - i, 2 + i, ramps::red.at(0.3 + i / 24.0));
        p.set(11 - i, 2 + i, ramps::red.at(0.6 + i / 24.0));
    }
    return p;
}

Picture minus_sign() {
    Picture p(8, 16);
    p.fill_rect(1, 7, 6, 2, ramps::red.at(0.35));
    // The shadow: one row below the bar and one column to the right.
    p.fill_rect(2, 9, 6, 1, ramps::red.at(1.0));
    return p;
}

// A face, 24 x 29. `look` moves the pupils (-1 left, 0 ahead, 1 right); `turn` shifts the whole
// face; `pain` (0 to 4) darkens the skin and adds wounds.
struct FaceStyle {
    // Designated initializers must follow the order of declaration, so moving a field here breaks
    // the calls that name several of them.
    int look = 0;
    int turn = 0;
    int pain = 0;
    enum class Mouth { Calm, Open, Grin, Snarl, Flat } mouth = Mouth::Calm;
    bool brows_down = false;
    // Eyes become plain yellow without pupils, so `look` has no effect.
    bool glowing = false;
    // Grey skin and crossed-out eyes; `look`, `glowing` and `brows_down` are then ignored, but the
    // mouth is still drawn as chosen.
    bool dead = false;
};

Picture face(const FaceStyle& s) {
    Picture p(24, 29);
    // A turn moves the centre by 1.5 columns, to 10 or 13, which still keeps the 10.5-wide half of
    // the head inside the 24 columns.
    const double cx = 11.5 + s.turn * 1.5, cy = 15.0;
    const Ramp skin = s.dead ? ramps::grey : ramps::brown;
    for (int y = 0; y < 29; ++y)
        for (int x = 0; x < 24; ++x) {
            const double nx = (x - cx) / 10.5, ny = (y - cy) / 13.5;
            const double r = nx * nx + ny * ny;
            // Outside the ellipse nothing is set, so the picture stays transparent around the
            // head.
            if (r > 1.0) continue;
            // Darkens from left to right and towards the rim. Each step of pain adds 0.06, so a
            // pain of 4 adds 0.24.
            double t = 0.2 + 0.25 * (nx + 1) / 2 + 0.1 * r + 0.06 * s.pain;
            // The hairline lies at row 7 in the middle and drops to row 10 at the sides of the
            // head.
            if (y < 7 + std::abs(nx) * 3) {
                p.set(x, y, ramps::dark_brown.at(0.6 + 0.3 * noise(x, y, 30)));  // hair
                continue;
            }
            p.set(x, y, skin.at(t));
        }
    // Eyes.
    const int eye_y = 12;
    for (int side : {-1, 1}) {
        // The left column of a 3-wide eye centred 4 columns from the middle. Without a turn, 11.5
        // rounds to 12, so the eyes cover columns 7 to 9 and 15 to 17.
        const int ex = static_cast<int>(std::lround(cx)) + side * 4 - 1;
        if (s.dead) {
            p.set(ex, eye_y - 1, black);
            p.set(ex + 2, eye_y - 1, black);
            p.set(ex + 1, eye_y, black);
            p.set(ex, eye_y + 1, black);
            p.set(ex + 2, eye_y + 1, black);
            continue;
        }
        p.fill_rect(ex, eye_y, 3, 2, s.glowing ? ramps::yellow.at(0.9) : ramps::grey.at(0.05));
        // With `look` from -1 to 1 the pupil stays on the eye's three columns; lowered brows push
        // it to the lower of the two rows.
        if (!s.glowing) p.set(ex + 1 + s.look, eye_y + (s.brows_down ? 1 : 0), black);
        if (s.brows_down) {
            // The outer end of each brow sits one row higher than the rest, so both slant down
            // towards the nose; `side` tells which end is the outer one.
            p.set(ex + (side < 0 ? 0 : 2), eye_y - 2, ramps::dark_brown.at(1.0));
            p.set(ex + 1, eye_y - 1, ramps::dark_brown.at(1.0));
            p.set(ex + (side < 0 ? 2 : 0), eye_y - 1, ramps::dark_brown.at(1.0));
        } else {
            p.fill_rect(ex, eye_y - 2, 3, 1, ramps::dark_brown.at(0.8));
        }
    }
    // Nose.
    const int mid = static_cast<int>(std::lround(cx));
    p.set(mid, 16, skin.at(0.7));
    p.set(mid, 17, skin.at(0.8));
    // Mouth.
    const int my = 21;
    switch (s.mouth) {
        case FaceStyle::Mouth::Calm:
            p.fill_rect(mid - 3, my, 7, 1, ramps::red.at(0.8));
            break;
        case FaceStyle::Mouth::Flat:
            p.fill_rect(mid - 3, my, 7, 1, ramps::grey.at(0.9));
            break;
        case FaceStyle::Mouth::Open:
            p.fill_rect(mid - 2, my - 1, 5, 4, black);
            p.fill_rect(mid - 1, my, 3, 2, ramps::red.at(0.9));
            break;
        case FaceStyle::Mouth::Grin:
            p.fill_rect(mid - 4, my, 9, 2, ramps::grey.at(0.05));
            p.set(mid - 4, my - 1, ramps::red.at(0.8));
            p.set(mid + 4, my - 1, ramps::red.at(0.8));
            break;
        case FaceStyle::Mouth::Snarl:
            p.fill_rect(mid - 3, my, 7, 2, ramps::grey.at(0.05));
            // Blackens every second pixel of the lower row, which leaves separate teeth.
            for (int x = mid - 3; x <= mid + 3; x += 2) p.set(x, my + 1, black);
            break;
    }
    // Wounds grow with pain.
    for (int i = 0; i < s.pain * 3; ++i) {
        // Columns 4 to 19 and rows 9 to 24, with a different seed for each axis so that the wounds
        // do not line up on a diagonal. Pain is part of the hash, so each level has its own set of
        // spots, not the previous one plus three.
        const int wx = 4 + static_cast<int>(hash(i, s.pain, 31) % 16);
        const int wy = 9 + static_cast<int>(hash(i, s.pain, 32) % 16);
        // Skips spots outside the head, which would otherwise float on the transparent background.
        if (p.at(wx, wy)) p.set(wx, wy, ramps::red.at(0.6 + 0.1 * (i % 3)));
    }
    return p;
}

Picture key_card(Ramp ramp) {
    Picture p(7, 5);
    bevel(p, 0, 0, 7, 5, ramp, 0.4);
    p.fill_rect(1, 2, 5, 1, ramps::grey.at(0.0));
    return p;
}

Picture skull_key(Ramp ramp) {
    Picture p(7, 7);
    static constexpr std::array<std::uint8_t, 7> rows = {0x3E, 0x7F, 0x49, 0x7F, 0x36, 0x1C, 0x14};
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 7; ++x)
            if (rows[static_cast<std::size_t>(y)] & (0x40 >> x))
                p.set(x, y, ramp.at(0.2 + 0.08 * y));
    return p;
}

// The bar behind everything, 320 x 32: a worn metal plate with sunken panels and labels under
// the numbers.
Picture status_bar() {
    Picture p(320, 32);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 320; ++x) {
            // Later lines replace this worn shade on the first and last rows with a light and a
            // dark edge.
            double t = 0.45 + 0.2 * (fractal(x, y, 8, 320, 40) - 0.5);
            if (y == 0) t = 0.15;
            if (y == 31) t = 0.85;
            p.set(x, y, ramps::grey.at(t));
        }
    struct Panel {
        int x, w;
        std::string_view label;
    };
    // Each panel stops short of the next: the first covers columns 2 to 47 and the second starts
    // at 49. The last one has no label.
    const std::array<Panel, 4> panels = {
        {{2, 46, "AMMO"}, {49, 55, "HEALTH"}, {169, 68, "ARMOR"}, {250, 68, ""}}};
    for (const Panel& panel : panels) {
        bevel(p, panel.x, 2, panel.w, 28, ramps::brown, 0.7, true);
        if (!panel.label.empty())
            draw_text(p, panel.x + (panel.w - text_width(panel.label)) / 2, 24, panel.label,
                      ramps::grey.at(0.1));
    }
    // The face's frame and the key slots.
    bevel(p, 143, 0, 25, 32, ramps::grey, 0.75, true);
    bevel(p, 237, 2, 12, 28, ramps::grey, 0.8, true);
    // Separators between the ammo table's two columns.
    for (int row = 0; row < 4; ++row)
        p.fill_rect(292, 175 - 168 + 6 * row, 6, 1, ramps::grey.at(0.2));
    return p;
}

Picture arms_panel() {
    Picture p(40, 32);
    bevel(p, 0, 0, 40, 32, ramps::brown, 0.6);
    for (int row = 0; row < 2; ++row)
        for (int col = 0; col < 3; ++col)
            bevel(p, 5 + 12 * col, 3 + 10 * row, 8, 8, ramps::brown, 0.8, true);
    draw_text(p, (40 - text_width("ARMS")) / 2, 24, "ARMS", ramps::grey.at(0.1));
    return p;
}

}  // namespace

std::vector<TestLump> sample_status_bar_lumps() {
    std::vector<TestLump> lumps;
    auto add = [&](std::string name, const Picture& picture, std::int16_t left = 0,
                   std::int16_t top = 0) {
        lumps.push_back({std::move(name), encode_patch(to_patch(picture, left, top))});
    };
    // This order sets the lump numbers: cards take 0 to 2 and skulls 3 to 5, each in the order
    // blue, yellow, red.
    const std::array<Ramp, 3> key_colours = {ramps::blue, ramps::yellow, ramps::red};
    for (int k = 0; k < 3; ++k)
        add(fmt::format("STKEYS{}", k), key_card(key_colours[static_cast<std::size_t>(k)]));
    for (int k = 0; k < 3; ++k)
        add(fmt::format("STKEYS{}", k + 3), skull_key(key_colours[static_cast<std::size_t>(k)]));

    using Mouth = FaceStyle::Mouth;
    // One set of eight faces for each pain level, 40 in all, to which the glowing and the dead
    // face are added after the loop.
    for (int t = 0; t < 5; ++t) {
        for (int look = -1; look <= 1; ++look)
            add(fmt::format("STFST{}{}", t, look + 1), face({.look = look, .pain = t}));
        add(fmt::format("STFTR{}0", t), face({.look = 1, .turn = 1, .pain = t}));
        add(fmt::format("STFTL{}0", t), face({.look = -1, .turn = -1, .pain = t}));
        add(fmt::format("STFOUCH{}", t), face({.pain = t, .mouth = Mouth::Open}));
        add(fmt::format("STFEVL{}", t), face({.pain = t, .mouth = Mouth::Grin}));
        add(fmt::format("STFKILL{}", t),
            face({.pain = t, .mouth = Mouth::Snarl, .brows_down = true}));
    }
    add("STFGOD0", face({.mouth = Mouth::Grin, .glowing = true}));
    add("STFDEAD0", face({.mouth = Mouth::Flat, .dead = true}));

    add("STTMINUS", minus_sign());
    add("STTPRCNT", percent_sign());
    for (int d = 0; d < 10; ++d)
        add(fmt::format("STGNUM{}", d), small_digit(static_cast<char>('0' + d), ramps::grey, 0.1));
    for (int d = 0; d < 10; ++d)
        add(fmt::format("STYSNUM{}", d),
            small_digit(static_cast<char>('0' + d), ramps::yellow, 0.6));
    add("STBAR", status_bar());
    for (int d = 0; d < 10; ++d) add(fmt::format("STTNUM{}", d), tall_digit(d));
    add("STARMS", arms_panel());
    return lumps;
}

}  // namespace testing_support
