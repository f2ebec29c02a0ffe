#include "engine_core/video_system/screen_buffer.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>

#include "framework/fatal.hpp"

namespace engine_core::video_system {

namespace {

std::uint32_t minus_or_zero(std::uint32_t a, std::uint32_t b) {
    return a > b ? a - b : 0;
}

}  // namespace

ScreenBuffer::ScreenBuffer(std::uint32_t height, std::uint32_t width)
    : pixels(static_cast<std::uint32_t>(height * width), 0), height(height), width(width) {}

void ScreenBuffer::fill(std::uint8_t colour) {
    std::fill(pixels.begin(), pixels.end(), colour);
}

void ScreenBuffer::copy_to(std::span<std::uint8_t> destination) const {
    if (destination.size() != pixels.size()) {
        framework::fatal(fmt::format("copy_to: destination holds {} bytes, the buffer {}",
                                     destination.size(), pixels.size()));
    }
    std::copy(pixels.begin(), pixels.end(), destination.begin());
}

void ScreenBuffer::draw_buffer(std::uint32_t x, std::uint32_t y, const ScreenBuffer& source,
                               std::optional<SourceRect> rect) {
    const SourceRect r = rect.value_or(SourceRect{0, 0, source.width, source.height});
    if (source.width == 0 || width == 0) framework::fatal("chunk size must be non-zero");

    const auto dest_rows = minus_or_zero(static_cast<std::uint32_t>(pixels.size() / width), y);
    const auto source_rows =
        minus_or_zero(static_cast<std::uint32_t>(source.pixels.size() / source.width), r.y);
    const std::uint32_t rows = std::min({dest_rows, source_rows, r.height});
    const std::uint32_t columns =
        std::min({r.width, minus_or_zero(source.width, r.x), minus_or_zero(width, x)});
    if (columns == 0) return;

    for (std::uint32_t row = 0; row < rows; ++row) {
        const std::size_t to = std::size_t{y + row} * width + x;
        const std::size_t from = std::size_t{r.y + row} * source.width + r.x;
        // memmove: a buffer drawn onto itself may overlap within a row.
        std::memmove(pixels.data() + to, source.pixels.data() + from, columns);
    }
}

void ScreenBuffer::draw_patch(std::int32_t x, std::int32_t y,
                              const wad_system::defs::patch::Patch& patch) {
    // Wrapping 32-bit arithmetic throughout: a start left of or above the buffer becomes a huge
    // index and is skipped.
    constexpr std::uint32_t row_step = 320;
    const std::uint32_t x0 =
        static_cast<std::uint32_t>(x) - static_cast<std::uint32_t>(patch.header.left_offset);
    const std::uint32_t y0 =
        static_cast<std::uint32_t>(y) - static_cast<std::uint32_t>(patch.header.top_offset);
    const std::size_t count = pixels.size();
    const std::size_t columns = std::min<std::size_t>(patch.columns.size(), row_step);

    for (std::size_t c = 0; c < columns; ++c) {
        for (const auto& post : patch.columns[c].posts) {
            const std::uint32_t start =
                (y0 + post.top_delta) * row_step + x0 + static_cast<std::uint32_t>(c);
            if (start >= count) continue;
            const std::size_t fits = (count - start + row_step - 1) / row_step;
            const std::size_t rows = std::min(post.data.size(), fits);
            for (std::size_t r = 0; r < rows; ++r) pixels[start + r * row_step] = post.data[r];
        }
    }
}

}  // namespace engine_core::video_system
