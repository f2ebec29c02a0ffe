#include "engine_core/wad_system/defs/patch.hpp"

#include <fmt/format.h>

#include "engine_core/wad_system/little_endian.hpp"

namespace engine_core::wad_system::defs::patch {

namespace {

constexpr std::size_t post_overhead = 4;  // top delta, count, and one unread byte on each side
constexpr std::uint8_t end_marker = 0xFF;

// What is left of a picture's allowance of posts and pixels.
struct Budget {
    std::size_t posts = Patch::max_posts;
    std::size_t pixels = Patch::max_pixels;
};

framework::Result<Column> convert_column(std::span<const std::uint8_t> b, Budget& budget) {
    if (b.size() < post_overhead)
        return framework::fail(
            fmt::format("Error while converting Column: byte array must be at least {} bytes long!",
                        post_overhead));
    Column column;
    std::size_t at = 0;
    while (at < b.size()) {
        auto post = Post::try_from(b.subspan(at));
        if (!post) return framework::fail(std::move(post.error()));
        if (!*post) break;
        const std::size_t pixels = (*post)->data.size();
        if (budget.posts == 0 || pixels > budget.pixels)
            return framework::fail(
                fmt::format("Error while converting Patch: more than {} posts or {} pixels!",
                            Patch::max_posts, Patch::max_pixels));
        budget.posts -= 1;
        budget.pixels -= pixels;
        at += pixels + post_overhead;
        column.posts.push_back(std::move(**post));
    }
    return column;
}

}  // namespace

framework::Result<std::optional<Post>> Post::try_from(std::span<const std::uint8_t> b) {
    if (b.empty() || b[0] == end_marker) return std::optional<Post>{};
    if (b.size() < post_overhead)
        return framework::fail(fmt::format(
            "Error while converting Post: A post must be at least {} bytes long!", post_overhead));
    const std::size_t length = std::size_t{b[1]} + post_overhead;
    if (length > b.size())
        return framework::fail(fmt::format(
            "Error while converting Post: indicated size is {} bytes while actual size is {} "
            "bytes!",
            length, b.size()));
    const auto pixels = b.subspan(3, b[1]);
    return std::optional<Post>{Post{{pixels.begin(), pixels.end()}, b[0]}};
}

framework::Result<Column> Column::try_from(std::span<const std::uint8_t> b) {
    Budget budget;
    return convert_column(b, budget);
}

framework::Result<Patch> Patch::try_from(std::span<const std::uint8_t> b) {
    if (b.size() < PatchHeader::size)
        return framework::fail("A patch header must be at least 8 bytes long");
    Patch patch;
    patch.header = {le_u16(b, 0), le_u16(b, 2), le_i16(b, 4), le_i16(b, 6)};
    const std::size_t needed = PatchHeader::size + 4 * std::size_t{patch.header.width};
    if (b.size() < needed)
        return framework::fail(fmt::format(
            "Error while converting PatchHeader: actual size is {} bytes while it should be at "
            "least {} bytes!",
            b.size(), needed));
    patch.column_offsets.reserve(patch.header.width);
    for (std::size_t c = 0; c < patch.header.width; ++c)
        patch.column_offsets.push_back(le_u32(b, PatchHeader::size + 4 * c));

    Budget budget;
    patch.columns.reserve(patch.header.width);
    for (std::uint32_t offset : patch.column_offsets) {
        if (offset > b.size())
            return framework::fail(fmt::format(
                "Error while converting Patch: column offset {} points outside byte array!",
                offset));
        auto column = convert_column(b.subspan(offset), budget);
        if (!column) return framework::fail(std::move(column.error()));
        patch.columns.push_back(std::move(*column));
    }
    return patch;
}

}  // namespace engine_core::wad_system::defs::patch
