#pragma once
// The 8-bit paletted pixel buffer every drawer writes into, and the one place that decides how
// anything lands in one. A single pixel is judged on its linear index alone (an x past the width
// runs on into the next row); pictures and copied rectangles are clipped to the buffer's edges,
// so whatever lies outside them is dropped and nothing wraps onto another row.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "engine_core/wad_system/defs/patch.hpp"

namespace engine_core::video_system {

// Writes `count` bytes of `in` down a column from `out`, `pitch` apart: four a turn, then the
// one to three left.
inline void copy_down(std::uint8_t* out, std::size_t pitch, const std::uint8_t* in,
                      std::size_t count) {
    for (; count >= 4; count -= 4, in += 4, out += 4 * pitch) {
        out[0] = in[0];
        out[pitch] = in[1];
        out[2 * pitch] = in[2];
        out[3 * pitch] = in[3];
    }
    switch (count) {
        case 3:
            out[2 * pitch] = in[2];
            [[fallthrough]];
        case 2:
            out[pitch] = in[1];
            [[fallthrough]];
        case 1:
            out[0] = in[0];
            [[fallthrough]];
        default:
            break;
    }
}

// The part of a source buffer that draw_buffer copies, in source pixels.
struct SourceRect {
    std::uint32_t x = 0;
    std::uint32_t y = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// A picture laid out once by rows, for drawing many times: the pixels draw_patch would write, as
// runs along each row (where posts of a column overlap, the later one's pixels). Runs are placed
// from the drawing position with the picture's offsets already taken off.
struct PictureRows {
    struct Run {
        std::int32_t x = 0;
        std::int32_t y = 0;
        std::uint32_t length = 0;
        std::uint32_t from = 0;  // the run's first pixel in `pixels`
    };
    std::vector<Run> runs;  // row by row, each row's left to right
    std::vector<std::uint8_t> pixels;
    // The runs' extent: every run lies in columns left .. right - 1 and rows top .. bottom - 1
    // (all 0 without runs).
    std::int32_t left = 0, top = 0, right = 0, bottom = 0;

    static PictureRows of(const wad_system::defs::patch::Patch& patch);
};

struct ScreenBuffer {
    std::vector<std::uint8_t> pixels;  // row-major palette indices
    std::uint32_t height = 0;
    std::uint32_t width = 0;  // also the row pitch

    ScreenBuffer() = default;
    // Height first: the screen is ScreenBuffer(200, 320). Every pixel starts at 0.
    ScreenBuffer(std::uint32_t height, std::uint32_t width);

    // Writes pixels[y * width + x] (32-bit wrapping index) when that index is inside the buffer.
    void set_pixel(std::uint32_t x, std::uint32_t y, std::uint8_t colour) {
        const std::uint32_t index = y * width + x;
        if (index < pixels.size()) pixels[index] = colour;
    }

    void fill(std::uint8_t colour);

    // Copies every pixel into `destination`, which must hold exactly the pixel count.
    void copy_to(std::span<std::uint8_t> destination) const;

    // Copies `rect` of `source` (all of it when absent) to (x, y), clipped to both buffers.
    void draw_buffer(std::uint32_t x, std::uint32_t y, const ScreenBuffer& source,
                     std::optional<SourceRect> rect = std::nullopt);

    // Draws the patch with its offsets applied, clipped on all four edges: only the pixels that
    // fall inside the buffer are written, whether the picture lies partly or wholly outside.
    // Gaps between posts are transparent; pixels of value 0 are drawn like any other.
    void draw_patch(std::int32_t x, std::int32_t y, const wad_system::defs::patch::Patch& patch);
    // Draws a picture laid out by rows exactly as draw_patch draws the picture it was made from,
    // clipped alike: one copy per run.
    void draw_rows(std::int32_t x, std::int32_t y, const PictureRows& picture);
};

}  // namespace engine_core::video_system
