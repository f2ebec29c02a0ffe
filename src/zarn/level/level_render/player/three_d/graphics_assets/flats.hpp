#pragma once
// The table of flat names: the lumps between "F_START" and "F_END".

#include "engine_core/wad_system/wad_system.hpp"
#include "framework/result.hpp"
#include "framework/system.hpp"
#include "zarn/level/level_render/player/three_d/graphics_assets/assets.hpp"

namespace zarn::level::level_render::player::three_d::graphics_assets::flats {

// Start-up: replaces the flat table with the names of the lumps strictly between the markers
// (empty when "F_END" does not come after "F_START"); a missing marker is an error.
framework::Result<void> load(framework::Res<engine_core::wad_system::WadSystem> wad,
                             framework::ResMut<GraphicsAssets> assets);

}  // namespace zarn::level::level_render::player::three_d::graphics_assets::flats
