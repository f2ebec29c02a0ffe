#pragma once
// The palette built into the program (the data file's own palette is not read), the gamma table
// and the conversion of a stored entry into the colour shown.
//
// Layout of the palette, each range a smooth ramp from light to dark unless noted:
//     0 black, 1 and 2 dark browns, 3 dark grey, 4 white
//     5..15    olive greens
//    16..47    flesh pinks to deep red
//    48..79    tans to dark brown (64 the middle tan)
//    80..111   greys, near white to near black (96 the middle grey)
//   112..127   greens
//   128..143   earth browns
//   144..151   khaki
//   152..159   dark olive
//   160..167   straw yellows to dark gold
//   168..175   pale pinks to rose
//   176..191   reds, full red to near black (184 the middle red)
//   192..207   blues, pale to deep
//   208..223   oranges, white over pale peach (209) to deep orange
//   224..231   yellows, pale to full yellow (231)
//   232..239   burnt oranges to brown
//   240..247   deep blues to near black
//   248..255   dusty pinks (255 the darkest)

#include <array>
#include <cstdint>

namespace engine_core::video_system {

struct Rgb {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    friend constexpr bool operator==(Rgb, Rgb) = default;
};

// 256 entries, entry i being palette index i.
extern const std::array<Rgb, 256> BUILT_IN_PALETTE;

// Entry v is v + 1 below 128 and v from 128 on (so 127 and 128 both give 128).
inline constexpr std::array<std::uint8_t, 256> GAMMA_TABLE = [] {
    std::array<std::uint8_t, 256> table{};
    for (unsigned v = 0; v < 256; ++v) table[v] = static_cast<std::uint8_t>(v < 128 ? v + 1 : v);
    return table;
}();

// The colour a stored entry is shown as: each channel through the gamma table with its two low
// bits cleared.
constexpr std::uint8_t shown_channel(std::uint8_t stored) {
    return static_cast<std::uint8_t>(GAMMA_TABLE[stored] & 0xFC);
}
constexpr Rgb shown_colour(Rgb stored) {
    return {shown_channel(stored.red), shown_channel(stored.green), shown_channel(stored.blue)};
}

}  // namespace engine_core::video_system
