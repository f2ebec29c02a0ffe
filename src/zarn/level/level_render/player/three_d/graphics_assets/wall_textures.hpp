#pragma once
// The wall textures, composed once from "TEXTURE1", the optional "TEXTURE2", "PNAMES" and the
// patch lumps that they name.

#include <cstddef>

#include "engine_core/wad_system/wad_system.hpp"
#include "framework/result.hpp"
#include "framework/system.hpp"
#include "zarn/level/level_render/player/three_d/graphics_assets/assets.hpp"

namespace zarn::level::level_render::player::three_d::graphics_assets::wall_textures {

// All textures together may take at most this many bytes, each counted at its full size (width
// times height, and 4 bytes of column table per column) whatever its patches cover: far beyond
// any real data file, it keeps a broken texture lump from asking for gigabytes.
inline constexpr std::size_t MAX_COMPOSED_BYTES = std::size_t{256} << 20;

// The rows repeated to 128 in the columns of short textures take at most this many bytes in all,
// each texture counted as if every column were covered; a texture past it keeps columns of its
// own height, which draw the same pixels through a slower path.
inline constexpr std::size_t MAX_REPEATED_BYTES = std::size_t{16} << 20;

// Start-up: composes every texture definition (the first definition of a name wins) and
// replaces the texture map; on an error the map is left as it was.
//
// A patch name without a lump keeps its place in the patch list, so that the numbers after it
// keep their meaning; a placement that names it, or a number past the list's end, is a missing
// patch.
framework::Result<void> load(framework::ResMut<engine_core::wad_system::WadSystem> wad,
                             framework::ResMut<GraphicsAssets> assets);

}  // namespace zarn::level::level_render::player::three_d::graphics_assets::wall_textures
