// Renders the 3D view of a data file's level from a position and angle into a PNG file:
//   render_frame --iwad FILE [--level E1M1] [--x X --y Y] [--angle DEGREES] --out FILE.png
// X and Y are map units (the player's start when left out); the angle counts degrees
// anticlockwise from east (the start's angle when left out, east on a level without a start).
// On a level without a player start, X and Y must be given.

#include <fmt/format.h>
#include <png.h>

#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "engine_core/video_system/palette.hpp"
#include "testing/frame_harness.hpp"
#include "zarn/level/map_object/player.hpp"

namespace {

// What the command line asked for. An empty `iwad` or `out` counts as not given, while `x`, `y`
// and `angle` are optionals because 0 is a valid value for each and must stay distinct from an
// option left out.
struct Options {
    std::string iwad;
    std::string level = "E1M1";
    std::optional<double> x, y, angle;
    std::string out;
};

constexpr const char* USAGE =
    "usage: render_frame --iwad FILE [--level E1M1] [--x X --y Y] [--angle DEGREES] --out "
    "FILE.png\n";

// Returns the exit status 2 so that `main` can report and leave in one statement; failures after
// the command line has been accepted end with 1 instead.
int usage(const std::string& problem) {
    fmt::print(stderr, "render_frame: {}\n{}", problem, USAGE);
    return 2;
}

int help() {
    fmt::print(
        "{}"
        "Renders the 3D view of a level of the data file into a PNG file of 320 x 168 "
        "pixels.\n"
        "  --iwad FILE       the data file\n"
        "  --level NAME      the level (E1M1 when left out)\n"
        "  --x X, --y Y      the view's place in map units (the player's start when left "
        "out;\n"
        "                    needed on a level without one)\n"
        "  --angle DEGREES   anticlockwise from east (the start's angle when left out)\n"
        "  --out FILE.png    the picture to write\n",
        USAGE);
    return 0;
}

// Looks each palette index up and stores it as three bytes, then hands the buffer to libpng.
// `indices` must hold VIEW_WIDTH x VIEW_HEIGHT entries, row after row, because libpng reads by the
// image's dimensions and not by the vector's size. False means the file could not be written.
bool write_png(const std::string& path, const std::vector<std::uint8_t>& indices) {
    std::vector<std::uint8_t> rgb;
    rgb.reserve(indices.size() * 3);
    for (const std::uint8_t index : indices) {
        const auto colour = engine_core::video_system::shown_colour(
            engine_core::video_system::BUILT_IN_PALETTE[index]);
        rgb.insert(rgb.end(), {colour.red, colour.green, colour.blue});
    }
    // libpng's simplified API needs the structure zeroed, its `opaque` pointer included, before
    // the version is set.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = testing_support::VIEW_WIDTH;
    image.height = testing_support::VIEW_HEIGHT;
    image.format = PNG_FORMAT_RGB;
    return png_image_write_to_file(&image, path.c_str(), 0, rgb.data(),
                                   static_cast<png_int_32>(testing_support::VIEW_WIDTH * 3),
                                   nullptr) != 0;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    // A pass of its own, so a help flag wins over errors elsewhere on the line, even where it
    // stands in the place of another option's value.
    for (int i = 1; i < argc; ++i)
        if (std::string_view(argv[i]) == "--help" || std::string_view(argv[i]) == "-h")
            return help();
    for (int i = 1; i < argc; ++i) {
        const std::string name = argv[i];
        // Every option left takes a value, so this check comes before the name is looked at: an
        // unknown option at the end of the line is reported as needing a value.
        if (i + 1 >= argc) return usage(fmt::format("{} needs a value", name));
        const std::string value = argv[++i];
        char* end = nullptr;
        const auto number = [&]() -> std::optional<double> {
            const double v = std::strtod(value.c_str(), &end);
            // Rejects text with no number at its start, text with something after the number
            // ("12abc"), and "inf", "nan" or an overflow such as "1e999".
            if (end == value.c_str() || *end != '\0' || !std::isfinite(v)) return std::nullopt;
            return v;
        };
        if (name == "--iwad") {
            options.iwad = value;
        } else if (name == "--level") {
            options.level = value;
        } else if (name == "--out") {
            options.out = value;
        } else if (name == "--x" || name == "--y" || name == "--angle") {
            const auto v = number();
            if (!v) return usage(fmt::format("{} takes a number, not {}", name, value));
            (name == "--x" ? options.x : name == "--y" ? options.y : options.angle) = v;
        } else {
            return usage(fmt::format("unknown option {}", name));
        }
    }
    if (options.iwad.empty() || options.out.empty()) return usage("--iwad and --out are needed");
    if (options.x.has_value() != options.y.has_value()) return usage("give both --x and --y");
    if (!testing_support::parse_level_name(options.level))
        return usage(fmt::format("no level name: {}", options.level));

    auto harness = testing_support::FrameHarness::open(options.iwad, options.level);
    if (!harness) {
        fmt::print(stderr, "render_frame: {}\n", harness.error());
        return 1;
    }
    const bool has_start = (*harness)->has_player();
    // Testing `x` alone is enough, since a lone `--x` or `--y` was turned away above.
    if (!has_start && !options.x) {
        fmt::print(stderr,
                   "render_frame: {} has no player start: give the view's place with --x "
                   "and --y\n",
                   options.level);
        return 1;
    }
    engine_core::geometry::Fixed x = 0, y = 0;
    engine_core::geometry::Angle angle = 0;
    if (has_start) {
        std::tie(x, y) = (*harness)->player_start();
        angle = (*harness)->player_angle();
    }
    if (options.x) {
        // Fixed-point with 65536 steps to a map unit: 1.5 becomes 98304.
        x = static_cast<engine_core::geometry::Fixed>(std::lround(*options.x * 65536));
        y = static_cast<engine_core::geometry::Fixed>(std::lround(*options.y * 65536));
    }
    if (options.angle) {
        // `fmod` drops whole turns but keeps the sign, so a negative remainder gets one turn added
        // before scaling to 2^32 steps a turn: -90 gives -0.25, then 0.75, then 3221225472.
        const double turns = std::fmod(*options.angle / 360.0, 1.0);
        angle = static_cast<engine_core::geometry::Angle>(static_cast<std::uint64_t>(
            std::llround((turns < 0 ? turns + 1 : turns) * 4294967296.0)));
    }
    const auto& view = (*harness)->render(x, y, angle);
    // Asked after rendering and before writing, so a failed render leaves the output file
    // untouched.
    if (auto error = (*harness)->error()) {
        fmt::print(stderr, "render_frame: {}\n", *error);
        return 1;
    }
    if (!write_png(options.out, view)) {
        fmt::print(stderr, "render_frame: could not write {}\n", options.out);
        return 1;
    }
    return 0;
}
