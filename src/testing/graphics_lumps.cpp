#include "testing/graphics_lumps.hpp"

#include <fmt/format.h>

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

static std::size_t column_size(const Column& column) {
    std::size_t size = 1;  // the end marker
    for (const Post& post : column.posts) size += post.data.size() + 4;
    return size;
}

std::vector<std::uint32_t> column_layout(const std::vector<Column>& columns) {
    std::vector<std::uint32_t> offsets;
    offsets.reserve(columns.size());
    std::size_t at = PatchHeader::size + 4 * columns.size();
    for (const Column& column : columns) {
        offsets.push_back(static_cast<std::uint32_t>(at));
        at += column_size(column);
    }
    return offsets;
}

Bytes encode_patch(const Patch& patch) {
    const PatchHeader& h = patch.header;
    if (patch.columns.size() != h.width)
        framework::fatal(
            fmt::format("encode_patch: {} columns for width {}", patch.columns.size(), h.width));
    Bytes out;
    put_u16(out, h.width);
    put_u16(out, h.height);
    put_i16(out, h.left_offset);
    put_i16(out, h.top_offset);
    for (std::uint32_t offset : column_layout(patch.columns)) put_u32(out, offset);
    for (const Column& column : patch.columns) {
        for (const Post& post : column.posts) {
            if (post.top_delta == 0xFF || post.data.size() > 0xFF)
                framework::fatal(
                    "encode_patch: a post must start above row 255 and hold at most 255 pixels");
            out.push_back(post.top_delta);
            out.push_back(static_cast<std::uint8_t>(post.data.size()));
            out.push_back(0);
            out.insert(out.end(), post.data.begin(), post.data.end());
            out.push_back(0);
        }
        out.push_back(0xFF);
    }
    // Each column is read from its offset to the end of the lump and must find 4 bytes there; an
    // empty last column is a lone end marker, so pad after it.
    if (!patch.columns.empty()) {
        const std::size_t last = column_size(patch.columns.back());
        if (last < 4) out.insert(out.end(), 4 - last, 0);
    }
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
