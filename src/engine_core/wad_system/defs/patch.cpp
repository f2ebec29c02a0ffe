/*
 * Decodes column-based pictures, with one reader behind every entry point. read_patch_posts checks
 * the header and offset table, then read_column walks each column and hands its posts to a visitor
 * as views into the lump. Patch::try_from and Column::try_from are visitors that copy those views
 * into owned posts. Posts are delivered while reading is still under way, so a visitor may have
 * received some before an error is returned.
 */
#include "engine_core/wad_system/defs/patch.hpp"

#include <fmt/format.h>

#include "engine_core/wad_system/little_endian.hpp"

namespace engine_core::wad_system::defs::patch {

namespace {

constexpr std::size_t post_overhead = 4;  // top delta, count, and one unread byte on each side
constexpr std::uint8_t end_marker = 0xFF;

// What is left of a picture's allowance of posts and pixels.
struct Budget {
    // One Budget spans all columns of a picture, so columns that share bytes are charged each time
    // they are read.
    std::size_t posts = Patch::max_posts;
    std::size_t pixels = Patch::max_pixels;
};

// The post at the front of the bytes, as a view; nothing for the end marker.
framework::Result<std::optional<PostView>> read_post(std::span<const std::uint8_t> b) {
    // Tested before the length, because an end marker can be the last byte of the lump.
    if (b.empty() || b[0] == end_marker) return std::optional<PostView>{};
    if (b.size() < post_overhead)
        return framework::fail(fmt::format(
            "Error while converting Post: A post must be at least {} bytes long!", post_overhead));
    // A count byte of 5 makes a 9-byte post: top delta, count, a skipped byte, 5 pixels from byte
    // 3 on, and another skipped byte.
    const std::size_t length = std::size_t{b[1]} + post_overhead;
    if (length > b.size())
        return framework::fail(fmt::format(
            "Error while converting Post: indicated size is {} bytes while actual size is {} "
            "bytes!",
            length, b.size()));
    return std::optional<PostView>{PostView{b.subspan(3, b[1]), b[0]}};
}

// Hands the column's posts to the visitor, drawing on the picture's allowance.
framework::Result<void> read_column(std::span<const std::uint8_t> b, Budget& budget,
                                    std::size_t index, void* context, PostVisitor visitor) {
    // A lone end marker is a column without posts, however few bytes follow it: packers end a
    // lump with the empty last columns sharing one 0xFF.
    if (!b.empty() && b[0] == end_marker) return {};
    if (b.size() < post_overhead)
        return framework::fail(fmt::format(
            "Error while converting Column: byte array must be at least {} bytes long unless it "
            "begins with the end marker!",
            post_overhead));
    std::size_t at = 0;
    while (at < b.size()) {
        FRAMEWORK_TRY_ASSIGN(auto post, read_post(b.subspan(at)));
        if (!post) break;
        const std::size_t pixels = post->data.size();
        // Checked before the visitor runs, so nothing over the limit is delivered. Posts are
        // counted apart from pixels because a post may hold 0 pixels and would otherwise cost
        // nothing.
        if (budget.posts == 0 || pixels > budget.pixels)
            return framework::fail(
                fmt::format("Error while converting Patch: more than {} posts or {} pixels!",
                            Patch::max_posts, Patch::max_pixels));
        budget.posts -= 1;
        budget.pixels -= pixels;
        at += pixels + post_overhead;
        visitor(context, index, *post);
    }
    return {};
}

// Copies the pixels, so the result does not depend on the lump's bytes staying alive.
Post to_post(const PostView& view) {
    return Post{{view.data.begin(), view.data.end()}, view.top_delta};
}

}  // namespace

framework::Result<std::optional<Post>> Post::try_from(std::span<const std::uint8_t> b) {
    FRAMEWORK_TRY_ASSIGN(auto view, read_post(b));
    if (!view) return std::optional<Post>{};
    return std::optional<Post>{to_post(*view)};
}

framework::Result<Column> Column::try_from(std::span<const std::uint8_t> b) {
    Budget budget;
    Column column;
    // A lambda without captures converts to the plain function pointer PostVisitor, so the column
    // travels through the context pointer.
    auto read = read_column(b, budget, 0, &column, [](void* c, std::size_t, const PostView& post) {
        static_cast<Column*>(c)->posts.push_back(to_post(post));
    });
    FRAMEWORK_TRY(read);
    return column;
}

framework::Result<PatchHeader> read_patch_posts(std::span<const std::uint8_t> b, void* context,
                                                PostVisitor visitor) {
    if (b.size() < PatchHeader::size)
        return framework::fail("A patch header must be at least 8 bytes long");
    const PatchHeader header{le_u16(b, 0), le_u16(b, 2), le_i16(b, 4), le_i16(b, 6)};
    // The table takes 4 bytes per column: a width of 3 needs 8 + 12 = 20 bytes. This test keeps
    // the offset reads below in range.
    const std::size_t needed = PatchHeader::size + 4 * std::size_t{header.width};
    if (b.size() < needed)
        return framework::fail(fmt::format(
            "Error while converting PatchHeader: actual size is {} bytes while it should be at "
            "least {} bytes!",
            b.size(), needed));
    Budget budget;
    for (std::size_t c = 0; c < header.width; ++c) {
        const std::uint32_t offset = le_u32(b, PatchHeader::size + 4 * c);
        // An offset equal to the size passes here and gives an empty view, which read_column then
        // refuses as too short.
        if (offset > b.size())
            return framework::fail(fmt::format(
                "Error while converting Patch: column offset {} points outside byte array!",
                offset));
        FRAMEWORK_TRY(read_column(b.subspan(offset), budget, c, context, visitor));
    }
    return header;
}

framework::Result<Patch> Patch::try_from(std::span<const std::uint8_t> b) {
    Patch patch;
    auto header = read_patch_posts(b, [&](std::size_t column, const PostView& post) {
        // The width is not known to this visitor, so columns grow as posts arrive. If the first
        // post belongs to column 2, columns 0 and 1 are created empty.
        if (patch.columns.size() <= column) patch.columns.resize(column + 1);
        patch.columns[column].posts.push_back(to_post(post));
    });
    FRAMEWORK_TRY(header);
    patch.header = *header;
    // Adds the empty columns after the last one that had a post; column indices stay below the
    // width, so none is cut off.
    patch.columns.resize(patch.header.width);
    patch.column_offsets.reserve(patch.header.width);
    for (std::size_t c = 0; c < patch.header.width; ++c)
        patch.column_offsets.push_back(le_u32(b, PatchHeader::size + 4 * c));
    return patch;
}

}  // namespace engine_core::wad_system::defs::patch
