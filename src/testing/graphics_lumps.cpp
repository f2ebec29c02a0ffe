#include "testing/graphics_lumps.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "framework/fatal.hpp"

namespace testing_support {

Bytes encode_patch_names(const std::vector<std::string>& names) {
    Bytes out;
    put_u32(out, static_cast<std::uint32_t>(names.size()));
    for (const std::string& name : names) put_name8(out, name);
    return out;
}

Bytes encode_textures(const std::vector<WadTexture>& textures) {
    Bytes out;
    put_u32(out, static_cast<std::uint32_t>(textures.size()));
    std::uint32_t offset = 4 + 4 * static_cast<std::uint32_t>(textures.size());
    for (const WadTexture& t : textures) {
        put_u32(out, offset);
        offset += 22 + 10 * static_cast<std::uint32_t>(t.patches.size());
    }
    for (const WadTexture& t : textures) {
        put_name8(out, t.name);
        put_u32(out, t.masked_zero ? 0 : 1);
        put_u16(out, t.width);
        put_u16(out, t.height);
        put_u32(out, t.column_directory);
        put_u16(out, static_cast<std::uint16_t>(t.patches.size()));
        for (const WadTexturePatch& p : t.patches) {
            put_i16(out, p.origin_x);
            put_i16(out, p.origin_y);
            put_u16(out, p.patch);
            put_i16(out, p.step_dir);
            put_i16(out, p.colormap);
        }
    }
    return out;
}

std::vector<TestLump> empty_graphics_lumps() {
    return {{"TEXTURE1", encode_textures({})},
            {"PNAMES", encode_patch_names({})},
            {"F_START", {}},
            {"F_END", {}}};
}

namespace {

struct PackedColumns {
    std::vector<std::uint32_t> offsets;  // from the lump's start
    Bytes data;                          // everything after the offset table
};

// The columns laid out as packers of real data files lay them out: a column equal to an earlier
// one shares its bytes, and every column without posts points at one end marker at the end of
// the lump, followed by one more 0xFF when the lump would be of odd length.
PackedColumns pack_columns(const std::vector<Column>& columns) {
    const std::size_t base = PatchHeader::size + 4 * columns.size();
    PackedColumns packed;
    std::vector<std::size_t> empty;
    for (std::size_t c = 0; c < columns.size(); ++c) {
        const Column& column = columns[c];
        packed.offsets.push_back(0);
        if (column.posts.empty()) {
            empty.push_back(c);
            continue;
        }
        const auto same =
            std::find(columns.begin(), columns.begin() + static_cast<long>(c), column);
        if (same != columns.begin() + static_cast<long>(c)) {
            packed.offsets[c] = packed.offsets[static_cast<std::size_t>(same - columns.begin())];
            continue;
        }
        packed.offsets[c] = static_cast<std::uint32_t>(base + packed.data.size());
        for (const Post& post : column.posts) {
            if (post.top_delta == 0xFF || post.data.size() > 0xFF)
                framework::fatal(
                    "encode_patch: a post must start above row 255 and hold at most 255 pixels");
            packed.data.push_back(post.top_delta);
            packed.data.push_back(static_cast<std::uint8_t>(post.data.size()));
            packed.data.push_back(0);
            packed.data.insert(packed.data.end(), post.data.begin(), post.data.end());
            packed.data.push_back(0);
        }
        packed.data.push_back(0xFF);
    }
    if (!empty.empty()) {
        for (std::size_t c : empty)
            packed.offsets[c] = static_cast<std::uint32_t>(base + packed.data.size());
        packed.data.push_back(0xFF);
        if ((base + packed.data.size()) % 2 != 0) packed.data.push_back(0xFF);
    }
    return packed;
}

}  // namespace

std::vector<std::uint32_t> column_layout(const std::vector<Column>& columns) {
    return pack_columns(columns).offsets;
}

Bytes encode_patch(const Patch& patch) {
    const PatchHeader& h = patch.header;
    if (patch.columns.size() != h.width)
        framework::fatal(
            fmt::format("encode_patch: {} columns for width {}", patch.columns.size(), h.width));
    const PackedColumns packed = pack_columns(patch.columns);
    Bytes out;
    put_u16(out, h.width);
    put_u16(out, h.height);
    put_i16(out, h.left_offset);
    put_i16(out, h.top_offset);
    for (std::uint32_t offset : packed.offsets) put_u32(out, offset);
    out.insert(out.end(), packed.data.begin(), packed.data.end());
    return out;
}

void Picture::set(int x, int y, std::optional<std::uint8_t> colour) {
    if (x < 0 || y < 0 || x >= width || y >= height) return;
    pixels[static_cast<std::size_t>(y * width + x)] = colour;
}

std::optional<std::uint8_t> Picture::at(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return std::nullopt;
    return pixels[static_cast<std::size_t>(y * width + x)];
}

void Picture::fill_rect(int x, int y, int w, int h, std::optional<std::uint8_t> colour) {
    for (int yy = y; yy < y + h; ++yy)
        for (int xx = x; xx < x + w; ++xx) set(xx, yy, colour);
}

Bytes Picture::opaque_bytes() const {
    Bytes out;
    out.reserve(pixels.size());
    for (const auto& p : pixels) out.push_back(p.value_or(0));
    return out;
}

Patch to_patch(const Picture& picture, std::int16_t left_offset, std::int16_t top_offset) {
    if (picture.height > 0xFF) framework::fatal("to_patch: a picture may be at most 255 rows high");
    Patch patch;
    patch.header = {static_cast<std::uint16_t>(picture.width),
                    static_cast<std::uint16_t>(picture.height), left_offset, top_offset};
    patch.columns.resize(static_cast<std::size_t>(picture.width));
    for (int x = 0; x < picture.width; ++x) {
        int y = 0;
        while (y < picture.height) {
            if (!picture.at(x, y)) {
                ++y;
                continue;
            }
            Post post;
            post.top_delta = static_cast<std::uint8_t>(y);
            while (y < picture.height && picture.at(x, y)) post.data.push_back(*picture.at(x, y++));
            patch.columns[static_cast<std::size_t>(x)].posts.push_back(std::move(post));
        }
    }
    patch.column_offsets = column_layout(patch.columns);
    return patch;
}

}  // namespace testing_support
