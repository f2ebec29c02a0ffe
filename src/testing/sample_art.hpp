#pragma once
// The pictures of the sample main data file, all drawn here: wall patches and their textures,
// the sky, the flats and the status-bar pictures.

#include <cstdint>
#include <vector>

#include "testing/graphics_lumps.hpp"
#include "testing/wad_writer.hpp"

namespace testing_support {

// A run of palette entries from light to dark.
struct Ramp {
    std::uint8_t first = 0;
    std::uint8_t count = 1;
    // t = 0 is the lightest entry, t = 1 the darkest; values outside are clamped.
    std::uint8_t at(double t) const;
};

// The ramps of the built-in palette.
namespace ramps {
inline constexpr std::uint8_t black = 0;
inline constexpr std::uint8_t white = 4;
inline constexpr Ramp olive{5, 11};
inline constexpr Ramp flesh{16, 32};
inline constexpr Ramp brown{48, 32};  // tans to dark brown
inline constexpr Ramp grey{80, 32};
inline constexpr Ramp green{112, 16};
inline constexpr Ramp dark_brown{128, 16};  // earth browns
inline constexpr Ramp gold{160, 8};
inline constexpr Ramp red{176, 16};  // full red to near black
inline constexpr Ramp blue{192, 16};
inline constexpr Ramp orange{208, 16};
inline constexpr Ramp yellow{224, 8};  // pale to full yellow
inline constexpr Ramp rust{232, 8};
}  // namespace ramps

// "PNAMES", the patch lumps, "TEXTURE1", "TEXTURE2" and the flats between "F_START" and "F_END".
std::vector<TestLump> sample_texture_lumps();
// Every picture the status bar reads: the bar, the arms panel, the digits, signs, faces and keys.
std::vector<TestLump> sample_status_bar_lumps();

}  // namespace testing_support
