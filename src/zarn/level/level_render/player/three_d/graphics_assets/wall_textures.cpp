#include "zarn/level/level_render/player/three_d/graphics_assets/wall_textures.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <optional>

#include "engine_core/wad_system/defs/patch.hpp"
#include "engine_core/wad_system/defs/texture.hpp"

namespace zarn::level::level_render::player::three_d::graphics_assets::wall_textures {

namespace {

using engine_core::wad_system::WadSystem;
using engine_core::wad_system::defs::texture::WadTexture;
using engine_core::wad_system::defs::texture::WadTextures;
using engine_core::wad_system::defs::texture::WallPatchesNames;

std::string missing_patch(const WadTexture& texture) {
    return "create_patches: Missing patch in texture " + texture.name;
}

std::string too_large(const WadTexture& texture) {
    return fmt::format(
        "create_patches: Texture {} does not fit in the {} bytes of composed textures",
        texture.name, MAX_COMPOSED_BYTES);
}

// Draws one placed patch into the texture, straight from the patch lump's bytes: they are read
// as the patch conversion reads them (and refused with its texts), without copying the posts.
framework::Result<void> draw_patch(WallTexture& texture, const WallTexturePatch& placed,
                                   std::span<const std::uint8_t> lump) {
    using engine_core::wad_system::defs::patch::PostView;
    const int origin_x = placed.origin_x;
    const int height = texture.height;
    // The columns the patch covers: from max(origin_x, 0) below the smaller of the texture's width
    // and origin_x + the patch's width, that sum taken in 16 bits (negative: none). A lump too
    // short for a header is refused below, before anything is drawn.
    const std::uint16_t patch_width =
        lump.size() >= 2 ? static_cast<std::uint16_t>(lump[0] | lump[1] << 8) : 0;
    const auto x2 = static_cast<std::int16_t>(
        static_cast<std::uint16_t>(static_cast<std::uint16_t>(placed.origin_x) + patch_width));
    const int first = std::max(origin_x, 0);
    const int end = x2 < 0 ? first : std::min<int>(x2, texture.width);
    // Every covered column is there, with or without posts.
    const std::size_t column_bytes = texture.rows_repeated ? 128 : static_cast<std::size_t>(height);
    for (int x = first; x < end; ++x) {
        std::uint32_t& start_of_column = texture.column_starts[static_cast<std::size_t>(x)];
        if (start_of_column != WallTexture::NO_COLUMN) continue;
        start_of_column = static_cast<std::uint32_t>(texture.pixels.size());
        texture.pixels.resize(texture.pixels.size() + column_bytes, 0);
    }
    std::size_t ended = SIZE_MAX;  // the patch column whose remaining posts are skipped
    auto read = engine_core::wad_system::defs::patch::read_patch_posts(
        lump, [&](std::size_t patch_column, const PostView& post) {
            const auto x = static_cast<int>(patch_column) + origin_x;
            if (x < first || x >= end || patch_column == ended) return;
            const auto row = static_cast<std::int16_t>(static_cast<std::uint16_t>(
                post.top_delta + static_cast<std::uint16_t>(placed.origin_y)));
            const int start = std::max<int>(row, 0);
            if (start >= height) {
                ended = patch_column;
                return;
            }
            // The part above row 0 is cut off, yet the copy still begins at the post's first
            // byte.
            const int count = std::min(static_cast<int>(post.data.size()) + std::min<int>(row, 0),
                                       height - start);
            if (count <= 0) return;
            std::uint8_t* column =
                texture.pixels.data() + texture.column_starts[static_cast<std::size_t>(x)];
            std::copy_n(post.data.begin(), count, column + start);
        });
    FRAMEWORK_TRY(read);
    return {};
}

// Whether a texture of this height gets its rows repeated to 128.
bool repeats_rows(std::uint16_t height) {
    const bool power_of_two = (height & (height - 1)) == 0;
    return height > 0 && height < 128 && !(power_of_two && height >= 2);
}

// Rows height to 127 of every covered column from the rows above them.
void repeat_rows(WallTexture& texture) {
    for (const std::uint32_t start : texture.column_starts) {
        if (start == WallTexture::NO_COLUMN) continue;
        std::uint8_t* column = texture.pixels.data() + start;
        for (std::uint32_t row = texture.height; row < 128; ++row)
            column[row] = column[row - texture.height];
    }
}

}  // namespace

framework::Result<void> load(framework::ResMut<WadSystem> wad,
                             framework::ResMut<GraphicsAssets> assets) {
    FRAMEWORK_TRY_ASSIGN(auto texture1, wad->lump_by_name("TEXTURE1"));
    FRAMEWORK_TRY_ASSIGN(auto definitions, WadTextures::try_from(*texture1));
    if (auto texture2 = wad->lump_by_name("TEXTURE2")) {
        FRAMEWORK_TRY_ASSIGN(auto more, WadTextures::try_from(**texture2));
        for (WadTexture& t : more.textures) definitions.textures.push_back(std::move(t));
    }
    FRAMEWORK_TRY_ASSIGN(auto pnames, wad->lump_by_name("PNAMES"));
    FRAMEWORK_TRY_ASSIGN(auto names, WallPatchesNames::try_from(*pnames));

    std::vector<std::optional<std::size_t>> patch_lumps;
    patch_lumps.reserve(names.names.size());
    for (const std::string& name : names.names) patch_lumps.push_back(wad->find_lump_index(name));

    WallTextures textures;
    std::size_t budget = MAX_COMPOSED_BYTES;
    std::size_t repeat_budget = MAX_REPEATED_BYTES;
    for (const WadTexture& definition : definitions.textures) {
        if (textures.contains(definition.name)) continue;
        WallTexture texture;
        texture.name = definition.name;
        texture.width = definition.width;
        texture.height = definition.height;
        texture.width_mask = width_mask_of(definition.width);
        for (const auto& placement : definition.patches) {
            if (placement.patch >= patch_lumps.size() || !patch_lumps[placement.patch])
                return framework::fail(missing_patch(definition));
            texture.patches.push_back(
                {*patch_lumps[placement.patch], placement.origin_x, placement.origin_y});
        }
        // Counted as if every column were covered, before anything is allocated.
        const std::size_t column_table = std::size_t{texture.width} * sizeof(std::uint32_t);
        const std::size_t size = column_table + std::size_t{texture.width} * texture.height;
        if (budget < size) return framework::fail(too_large(definition));
        budget -= size;
        const std::size_t repeated =
            std::size_t{texture.width} * (128 - std::min<std::size_t>(texture.height, 128));
        if (repeats_rows(texture.height) && repeated <= repeat_budget) {
            repeat_budget -= repeated;
            texture.rows_repeated = true;
        }
        texture.column_starts.assign(texture.width, WallTexture::NO_COLUMN);
        if (!texture.patches.empty())
            texture.pixels.reserve(size - column_table + (texture.rows_repeated ? repeated : 0));
        for (const WallTexturePatch& placed : texture.patches) {
            FRAMEWORK_TRY_ASSIGN(auto bytes, wad->lump_by_index(placed.lump));
            FRAMEWORK_TRY(draw_patch(texture, placed, *bytes));
        }
        if (texture.rows_repeated) repeat_rows(texture);
        textures.emplace(definition.name, std::move(texture));
    }
    assets->wall_textures = std::move(textures);
    ++assets->wall_texture_loads;
    return {};
}

}  // namespace zarn::level::level_render::player::three_d::graphics_assets::wall_textures
