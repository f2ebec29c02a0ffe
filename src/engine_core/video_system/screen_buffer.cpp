#include "engine_core/video_system/screen_buffer.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "framework/fatal.hpp"

namespace engine_core::video_system {

namespace {

std::uint32_t minus_or_zero(std::uint32_t a, std::uint32_t b) {
    return a > b ? a - b : 0;
}

// Copies a run of `count` bytes between separate buffers: a short run as two overlapping words
// (the first and the last 16, 8, 4 or 2 bytes) or one byte, one of up to 64 bytes as 16-byte
// blocks, the last one ending at the run's end, a longer one with memcpy.
[[gnu::always_inline]] inline void copy_run(std::uint8_t* to, const std::uint8_t* from,
                                            std::size_t count) {
    const auto two_words = [&]<class Word>(Word) {
        Word head, tail;
        std::memcpy(&head, from, sizeof head);
        std::memcpy(&tail, from + count - sizeof tail, sizeof tail);
        std::memcpy(to, &head, sizeof head);
        std::memcpy(to + count - sizeof tail, &tail, sizeof tail);
    };
    if (count > 64) {
        std::memcpy(to, from, count);
    } else if (count >= 16) {
        const auto block = [&](std::size_t at) {
            std::uint64_t words[2];
            std::memcpy(words, from + at, sizeof words);
            std::memcpy(to + at, words, sizeof words);
        };
        for (std::size_t at = 0; at + 16 < count; at += 16) block(at);
        block(count - 16);
    } else if (count >= 8) {
        two_words(std::uint64_t{});
    } else if (count >= 4) {
        two_words(std::uint32_t{});
    } else if (count >= 2) {
        two_words(std::uint16_t{});
    } else if (count == 1) {
        *to = *from;
    }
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

    if (&source == this) {
        for (std::uint32_t row = 0; row < rows; ++row) {
            const std::size_t to = std::size_t{y + row} * width + x;
            const std::size_t from = std::size_t{r.y + row} * source.width + r.x;
            // memmove: a buffer drawn onto itself may overlap within a row.
            std::memmove(pixels.data() + to, source.pixels.data() + from, columns);
        }
        return;
    }
    std::uint8_t* to = pixels.data() + std::size_t{y} * width + x;
    const std::uint8_t* from = source.pixels.data() + std::size_t{r.y} * source.width + r.x;
    for (std::uint32_t row = 0; row < rows; ++row, to += width, from += source.width)
        copy_run(to, from, columns);
}

namespace {

// Columns are copied as blocks of this many columns and rows when they all hold one post over
// the same rows.
constexpr std::size_t BLOCK = 16;

#if defined(__SSE2__)
struct Block {
    __m128i rows[BLOCK];
};

// One round of the turn: vector 2i takes the interleaved low halves of vectors i and i + 8,
// vector 2i + 1 their high halves. A pixel's 8-bit place (4 bits of row, 4 of column) turns
// one bit further in each round, so four rounds swap row and column.
template <std::size_t... I>
[[gnu::always_inline]] inline Block interleave(const Block& a, std::index_sequence<I...>) {
    return {{(I % 2 == 0 ? _mm_unpacklo_epi8(a.rows[I / 2], a.rows[I / 2 + BLOCK / 2])
                         : _mm_unpackhi_epi8(a.rows[I / 2], a.rows[I / 2 + BLOCK / 2]))...}};
}

// Turns 16 columns of 16 rows (column k's rows from `in[k] + row`) into 16 rows of 16 pixels at
// `out`, `pitch` apart.
template <std::size_t... I>
[[gnu::always_inline]] inline void copy_block(const std::uint8_t* const (&in)[BLOCK],
                                              std::size_t row, std::uint8_t* out, std::size_t pitch,
                                              std::index_sequence<I...> order) {
    Block a{{_mm_loadu_si128(reinterpret_cast<const __m128i*>(in[I] + row))...}};
    a = interleave(interleave(interleave(interleave(a, order), order), order), order);
    (_mm_storeu_si128(reinterpret_cast<__m128i*>(out + I * pitch), a.rows[I]), ...);
}
#endif

}  // namespace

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
#if defined(__SSE2__)
        // A run of columns that each hold one post over the same rows, all inside the buffer
        // (an opaque stretch of a picture): whole blocks of rows at a time, the rows left over
        // column by column.
        constexpr auto block = static_cast<std::int64_t>(BLOCK);
        if (end_column - c >= block) {
            const auto& first_posts = patch.columns[static_cast<std::size_t>(c)].posts;
            const std::int64_t top = first_posts.size() == 1 ? y0 + first_posts[0].top_delta : -1;
            const auto length =
                first_posts.size() == 1 ? static_cast<std::int64_t>(first_posts[0].data.size()) : 0;
            const std::uint8_t* in[BLOCK];
            bool opaque = length >= block && top >= 0 && top + length <= rows_here;
            for (std::int64_t k = 0; k < block && opaque; ++k) {
                const auto& posts = patch.columns[static_cast<std::size_t>(c + k)].posts;
                opaque = posts.size() == 1 && posts[0].top_delta == first_posts[0].top_delta &&
                         static_cast<std::int64_t>(posts[0].data.size()) == length;
                if (opaque) in[static_cast<std::size_t>(k)] = posts[0].data.data();
            }
            if (opaque) {
                const std::size_t pitch = width;
                std::uint8_t* out =
                    pixels.data() + static_cast<std::size_t>(top * columns_here + x0 + c);
                std::int64_t row = 0;
                for (; row + block <= length; row += block)
                    copy_block(in, static_cast<std::size_t>(row),
                               out + static_cast<std::size_t>(row) * pitch, pitch,
                               std::make_index_sequence<BLOCK>{});
                for (; row < length; ++row)
                    for (std::int64_t k = 0; k < block; ++k)
                        out[static_cast<std::size_t>(row) * pitch + static_cast<std::size_t>(k)] =
                            in[static_cast<std::size_t>(k)][row];
                c += block - 1;
                continue;
            }
        }
#endif
        std::uint8_t* const column = pixels.data() + static_cast<std::size_t>(x0 + c);
        const std::size_t pitch = width;
        for (const auto& post : patch.columns[static_cast<std::size_t>(c)].posts) {
            const std::int64_t top = y0 + post.top_delta;
            auto length = static_cast<std::int64_t>(post.data.size());
            // Cut at the buffer's last row, then at its first.
            if (top + length > rows_here) length = rows_here - top;
            const std::int64_t above = top < 0 ? -top : 0;
            length -= above;
            if (length <= 0) continue;
            copy_down(column + static_cast<std::size_t>(top + above) * pitch, pitch,
                      post.data.data() + above, static_cast<std::size_t>(length));
        }
    }
}

PictureRows PictureRows::of(const wad_system::defs::patch::Patch& patch) {
    // The picture drawn once into a canvas of its own (0 where nothing is drawn, else the pixel
    // plus 1), then read back row by row.
    const std::size_t columns = patch.columns.size();
    std::size_t rows = 0;
    for (const auto& column : patch.columns)
        for (const auto& post : column.posts)
            rows = std::max(rows, std::size_t{post.top_delta} + post.data.size());
    std::vector<std::uint16_t> canvas(columns * rows, 0);
    for (std::size_t c = 0; c < columns; ++c)
        for (const auto& post : patch.columns[c].posts)
            for (std::size_t r = 0; r < post.data.size(); ++r)
                canvas[(post.top_delta + r) * columns + c] =
                    static_cast<std::uint16_t>(post.data[r] + 1);
    PictureRows laid_out;
    for (std::size_t r = 0; r < rows; ++r)
        for (std::size_t c = 0; c < columns;) {
            const std::uint16_t* row = canvas.data() + r * columns;
            if (row[c] == 0) {
                ++c;
                continue;
            }
            Run run;
            run.x = static_cast<std::int32_t>(c) - patch.header.left_offset;
            run.y = static_cast<std::int32_t>(r) - patch.header.top_offset;
            run.from = static_cast<std::uint32_t>(laid_out.pixels.size());
            for (; c < columns && row[c] != 0; ++c)
                laid_out.pixels.push_back(static_cast<std::uint8_t>(row[c] - 1));
            run.length = static_cast<std::uint32_t>(laid_out.pixels.size() - run.from);
            laid_out.runs.push_back(run);
        }
    for (std::size_t i = 0; i < laid_out.runs.size(); ++i) {
        const Run& run = laid_out.runs[i];
        const auto end = run.x + static_cast<std::int32_t>(run.length);
        const bool first = i == 0;
        laid_out.left = first ? run.x : std::min(laid_out.left, run.x);
        laid_out.right = first ? end : std::max(laid_out.right, end);
        laid_out.top = first ? run.y : std::min(laid_out.top, run.y);
        laid_out.bottom = first ? run.y + 1 : std::max(laid_out.bottom, run.y + 1);
    }
    return laid_out;
}

void ScreenBuffer::draw_rows(std::int32_t x, std::int32_t y, const PictureRows& picture) {
    if (width == 0) return;
    const std::int64_t columns_here = width;
    const std::int64_t rows_here = static_cast<std::int64_t>(pixels.size() / width);
    if (std::int64_t{x} + picture.left >= 0 && std::int64_t{x} + picture.right <= columns_here &&
        std::int64_t{y} + picture.top >= 0 && std::int64_t{y} + picture.bottom <= rows_here) {
        // All of the picture inside the buffer: each run straight to its place (the pointers
        // taken once: the runs' bytes could otherwise be the vectors' own).
        std::uint8_t* const origin = pixels.data() + (std::int64_t{y} * columns_here + x);
        const std::uint8_t* const from = picture.pixels.data();
        for (const PictureRows::Run& run : picture.runs)
            copy_run(origin + (std::int64_t{run.y} * columns_here + run.x), from + run.from,
                     run.length);
        return;
    }
    for (const PictureRows::Run& run : picture.runs) {
        const std::int64_t row = std::int64_t{y} + run.y;
        if (row < 0 || row >= rows_here) continue;
        const std::int64_t left = std::int64_t{x} + run.x;
        const std::int64_t first = std::max<std::int64_t>(left, 0);
        const std::int64_t end = std::min<std::int64_t>(left + run.length, columns_here);
        if (first >= end) continue;
        copy_run(pixels.data() + static_cast<std::size_t>(row * columns_here + first),
                 picture.pixels.data() + run.from + static_cast<std::size_t>(first - left),
                 static_cast<std::size_t>(end - first));
    }
}

}  // namespace engine_core::video_system
