/*
 * Builds the 256-colour table at compile time from a short list of colour ramps. make_palette
 * walks the ramps and has mix work out each channel between a ramp's two end colours. A static
 * assertion checks that the ramps follow one another from 0 to 255, so an edit to the list that
 * leaves a gap or an overlap does not compile.
 */
#include "engine_core/video_system/palette.hpp"

#include <cstddef>

namespace engine_core::video_system {

namespace {

// A straight run of entries from `first` to `last` (inclusive), each channel interpolated.
struct Ramp {
    std::size_t first;
    Rgb from;
    std::size_t last;
    // Not read when `first` equals `last`; such a row takes `from` alone.
    Rgb to;
};

// Rounds to the nearest value, halves away from zero: integer division cuts towards zero, so half
// the divisor is added with the sign of the product. From 143 to 27 in 10 steps, step 1 is (-116 -
// 5) / 10 = -12, giving 131. `steps` must not be 0, and `step` must not exceed it, so that the
// result stays between `a` and `b`.
constexpr std::uint8_t mix(std::uint8_t a, std::uint8_t b, std::size_t step, std::size_t steps) {
    const int delta = int{b} - int{a};
    const int scaled = delta * static_cast<int>(step);
    const int half = static_cast<int>(steps) / 2;
    const int rounded = (scaled >= 0 ? scaled + half : scaled - half) / static_cast<int>(steps);
    return static_cast<std::uint8_t>(a + rounded);
}

// Where one ramp meets a row that must hold a given colour, the ramp is split there.
constexpr Ramp RAMPS[] = {
    {0, {0, 0, 0}, 0, {0, 0, 0}},
    {1, {31, 23, 11}, 1, {31, 23, 11}},
    {2, {23, 15, 7}, 2, {23, 15, 7}},
    {3, {75, 75, 75}, 3, {75, 75, 75}},
    {4, {255, 255, 255}, 4, {255, 255, 255}},
    {5, {143, 155, 103}, 15, {27, 31, 15}},
    {16, {255, 191, 183}, 31, {179, 79, 71}},
    {32, {175, 71, 63}, 47, {51, 0, 0}},
    {48, {255, 219, 175}, 64, {191, 123, 75}},
    {65, {187, 119, 71}, 79, {43, 27, 15}},
    {80, {239, 239, 239}, 96, {131, 131, 131}},
    {97, {123, 123, 123}, 111, {19, 19, 19}},
    {112, {123, 255, 111}, 127, {11, 39, 7}},
    {128, {199, 175, 143}, 143, {43, 31, 19}},
    {144, {175, 159, 115}, 151, {83, 71, 43}},
    {152, {103, 111, 63}, 159, {35, 39, 19}},
    {160, {255, 231, 155}, 167, {155, 115, 19}},
    {168, {255, 219, 219}, 175, {207, 127, 135}},
    {176, {255, 0, 0}, 184, {155, 0, 0}},
    {185, {143, 0, 0}, 191, {43, 0, 0}},
    {192, {223, 227, 255}, 207, {7, 7, 99}},
    {208, {255, 255, 247}, 209, {255, 235, 219}},
    {210, {255, 223, 195}, 223, {255, 99, 0}},
    {224, {255, 255, 223}, 231, {255, 255, 0}},
    {232, {255, 163, 71}, 239, {119, 51, 7}},
    {240, {0, 0, 83}, 247, {0, 0, 7}},
    {248, {239, 183, 183}, 255, {167, 107, 107}},
};

constexpr std::array<Rgb, 256> make_palette() {
    std::array<Rgb, 256> palette{};
    for (const Ramp& ramp : RAMPS) {
        const std::size_t steps = ramp.last - ramp.first;
        for (std::size_t i = ramp.first; i <= ramp.last; ++i) {
            const std::size_t step = i - ramp.first;
            // A row of one entry has no steps, and mix would divide by zero.
            palette[i] = steps == 0 ? ramp.from
                                    : Rgb{mix(ramp.from.red, ramp.to.red, step, steps),
                                          mix(ramp.from.green, ramp.to.green, step, steps),
                                          mix(ramp.from.blue, ramp.to.blue, step, steps)};
        }
    }
    return palette;
}

constexpr bool ramps_cover_every_entry() {
    std::size_t next = 0;
    for (const Ramp& ramp : RAMPS) {
        // `next` is the first index not yet covered, so a gap, an overlap or a row out of order
        // fails here. A gap would otherwise leave black entries from the zeroed array.
        if (ramp.first != next || ramp.last < ramp.first) return false;
        next = ramp.last + 1;
    }
    return next == 256;
}
static_assert(ramps_cover_every_entry(), "the ramps must cover 0..255 in order, without gaps");

}  // namespace

// constinit makes the compiler refuse any initialisation at run time, so initialisers of other
// globals can already read the finished table.
constinit const std::array<Rgb, 256> BUILT_IN_PALETTE = make_palette();

}  // namespace engine_core::video_system
