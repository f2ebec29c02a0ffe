#pragma once
// The 8-bit paletted pixel buffer every drawer writes into, and the one place that decides how
// anything lands in one. Bounds are judged on the linear index alone: an x past the width runs
// on into the next row, and only what falls outside [0, pixel count) is dropped.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "engine_core/wad_system/defs/patch.hpp"

namespace engine_core::video_system {

// The part of a source buffer that draw_buffer copies, in source pixels.
struct SourceRect {
    std::uint32_t x = 0;
    std::uint32_t y = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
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

    // Draws the patch with its offsets applied: its first 320 columns, each post down its column
    // with a row step of 320, from a start that must lie inside the buffer. Gaps between posts
    // are transparent; nothing is clipped at the left or right edge.
    void draw_patch(std::int32_t x, std::int32_t y, const wad_system::defs::patch::Patch& patch);
};

}  // namespace engine_core::video_system
