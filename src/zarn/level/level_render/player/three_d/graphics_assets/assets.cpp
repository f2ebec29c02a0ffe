/*
 * Looks up a composed wall texture by name, falling back from the exact spelling to upper case,
 * and returns a pointer into the assets' own map.
 */
#include "zarn/level/level_render/player/three_d/graphics_assets/assets.hpp"

#include <fmt/format.h>

#include "engine_core/wad_system/unicode_upper.hpp"

namespace zarn::level::level_render::player::three_d::graphics_assets {

framework::Result<const WallTexture*> wall_texture(const GraphicsAssets& assets,
                                                   std::string_view name) {
    const WallTextures& textures = assets.wall_textures;
    // The empty check must come first, as front() needs at least one character.
    if (!name.empty() && name.front() == '-') {
        if (!textures.empty()) return &textures.begin()->second;
    } else if (auto exact = textures.find(name); exact != textures.end()) {
        return &exact->second;
    } else if (auto upper = textures.find(engine_core::wad_system::to_unicode_upper(name));
               upper != textures.end()) {
        return &upper->second;
    }
    // A name beginning with "-" also ends here when no textures are loaded.
    return framework::fail(fmt::format("wall_texture: {} not found!", name));
}

}  // namespace zarn::level::level_render::player::three_d::graphics_assets
