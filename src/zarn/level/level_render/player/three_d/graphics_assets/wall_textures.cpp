#include "zarn/level/level_render/player/three_d/graphics_assets/wall_textures.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <optional>
#include <unordered_map>

#include "engine_core/wad_system/defs/patch.hpp"
#include "engine_core/wad_system/defs/texture.hpp"

namespace zarn::level::level_render::player::three_d::graphics_assets::wall_textures {

namespace {

using engine_core::wad_system::WadSystem;
using engine_core::wad_system::defs::patch::Patch;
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

// Converts each patch lump once per composition; many textures share their patches.
class PatchReader {
  public:
    explicit PatchReader(WadSystem& wad) : wad_(wad) {}

    framework::Result<const Patch*> read(std::size_t lump) {
        if (auto found = converted_.find(lump); found != converted_.end()) return &found->second;
        auto bytes = wad_.lump_by_index(lump);
        if (!bytes) return framework::fail(std::move(bytes.error()));
        auto patch = Patch::try_from(**bytes);
        if (!patch) return framework::fail(std::move(patch.error()));
        return &converted_.emplace(lump, std::move(*patch)).first->second;
    }

  private:
    WadSystem& wad_;
    std::unordered_map<std::size_t, Patch> converted_;
};

// Writes one patch's posts into the texture's columns.
void draw_patch(WallTexture& texture, const WallTexturePatch& placed, const Patch& patch) {
    const int origin_x = placed.origin_x;
    const auto x2 = static_cast<std::int16_t>(static_cast<std::uint16_t>(
        static_cast<std::uint16_t>(placed.origin_x) + patch.header.width));
    if (x2 < 0) return;
    const int height = texture.height;
    const int end = std::min<int>(x2, texture.width);
    for (int x = std::max(origin_x, 0); x < end; ++x) {
        const auto patch_column = static_cast<std::size_t>(x - origin_x);
        if (patch_column >= patch.columns.size()) break;
        std::uint32_t& start_of_column = texture.column_starts[static_cast<std::size_t>(x)];
        if (start_of_column == WallTexture::NO_COLUMN) {
            start_of_column = static_cast<std::uint32_t>(texture.pixels.size());
            texture.pixels.resize(texture.pixels.size() + static_cast<std::size_t>(height), 0);
        }
        std::uint8_t* column = texture.pixels.data() + start_of_column;
        for (const auto& post : patch.columns[patch_column].posts) {
            const auto row = static_cast<std::int16_t>(static_cast<std::uint16_t>(
                post.top_delta + static_cast<std::uint16_t>(placed.origin_y)));
            const int start = std::max<int>(row, 0);
            if (start >= height) break;
            // The part above row 0 is cut off, yet the copy still begins at the post's first byte.
            int count = static_cast<int>(post.data.size()) + std::min<int>(row, 0);
            count = std::min(count, height - start);
            if (count <= 0) continue;
            std::copy_n(post.data.begin(), count, column + start);
        }
    }
}

}  // namespace

framework::Result<void> load(framework::ResMut<WadSystem> wad,
                             framework::ResMut<GraphicsAssets> assets) {
    auto texture1 = wad->lump_by_name("TEXTURE1");
    if (!texture1) return framework::fail(std::move(texture1.error()));
    auto definitions = WadTextures::try_from(**texture1);
    if (!definitions) return framework::fail(std::move(definitions.error()));
    if (auto texture2 = wad->lump_by_name("TEXTURE2")) {
        auto more = WadTextures::try_from(**texture2);
        if (!more) return framework::fail(std::move(more.error()));
        for (WadTexture& t : more->textures) definitions->textures.push_back(std::move(t));
    }
    auto pnames = wad->lump_by_name("PNAMES");
    if (!pnames) return framework::fail(std::move(pnames.error()));
    auto names = WallPatchesNames::try_from(**pnames);
    if (!names) return framework::fail(std::move(names.error()));

    std::vector<std::optional<std::size_t>> patch_lumps;
    patch_lumps.reserve(names->names.size());
    for (const std::string& name : names->names) patch_lumps.push_back(wad->find_lump_index(name));

    PatchReader patches(*wad);
    WallTextures textures;
    std::size_t budget = MAX_COMPOSED_BYTES;
    for (const WadTexture& definition : definitions->textures) {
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
        const std::size_t size =
            std::size_t{texture.width} * (sizeof(std::uint32_t) + std::size_t{texture.height});
        if (budget < size) return framework::fail(too_large(definition));
        budget -= size;
        texture.column_starts.assign(texture.width, WallTexture::NO_COLUMN);
        for (const WallTexturePatch& placed : texture.patches) {
            auto patch = patches.read(placed.lump);
            if (!patch) return framework::fail(std::move(patch.error()));
            draw_patch(texture, placed, **patch);
        }
        textures.emplace(definition.name, std::move(texture));
    }
    assets->wall_textures = std::move(textures);
    return {};
}

}  // namespace zarn::level::level_render::player::three_d::graphics_assets::wall_textures
