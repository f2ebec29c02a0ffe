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
    if (width == 0) return;
    // 64-bit positions: a 32-bit position minus a 16-bit offset cannot wrap, so a picture far
    // outside stays outside instead of reappearing on the other side.
    const std::int64_t x0 = std::int64_t{x} - patch.header.left_offset;
    const std::int64_t y0 = std::int64_t{y} - patch.header.top_offset;
    const std::int64_t columns_here = width;
    const std::int64_t rows_here = static_cast<std::int64_t>(pixels.size() / width);

    const std::int64_t columns = static_cast<std::int64_t>(patch.columns.size());
    const std::int64_t first_column = std::max<std::int64_t>(0, -x0);
    const std::int64_t end_column = std::min(columns, columns_here - x0);
    for (std::int64_t c = first_column; c < end_column; ++c) {
        const std::int64_t column_x = x0 + c;
        for (const auto& post : patch.columns[static_cast<std::size_t>(c)].posts) {
            const std::int64_t top = y0 + post.top_delta;
            const std::int64_t first_row = std::max<std::int64_t>(0, -top);
            const std::int64_t end_row =
                std::min(static_cast<std::int64_t>(post.data.size()), rows_here - top);
            if (first_row >= end_row) continue;
            std::uint8_t* out = pixels.data() + static_cast<std::size_t>(
                                                    (top + first_row) * columns_here + column_x);
            const std::uint8_t* in = post.data.data() + first_row;
            const std::size_t pitch = width;
            auto count = static_cast<std::size_t>(end_row - first_row);
            for (; count >= 4; count -= 4, in += 4, out += 4 * pitch) {
                out[0] = in[0];
                out[pitch] = in[1];
                out[2 * pitch] = in[2];
                out[3 * pitch] = in[3];
            }
            for (; count > 0; --count, ++in, out += pitch) *out = *in;
        }
    }
}

}  // namespace engine_core::video_system
