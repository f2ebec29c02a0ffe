/*
 * Gathers lump names into a local table that replaces the shared one only at the very end, so a
 * failed marker lookup leaves the old table whole.
 */
#include "zarn/level/level_render/player/three_d/graphics_assets/flats.hpp"

namespace zarn::level::level_render::player::three_d::graphics_assets::flats {

framework::Result<void> load(framework::Res<engine_core::wad_system::WadSystem> wad,
                             framework::ResMut<GraphicsAssets> assets) {
    FRAMEWORK_TRY_ASSIGN(auto start, wad->lump_index("F_START"));
    FRAMEWORK_TRY_ASSIGN(auto end, wad->lump_index("F_END"));
    Flats flats;
    for (std::size_t i = start + 1; i < end; ++i) {
        const std::string name(wad->lumps.name(i));
        // The value holds the name's own bytes, not the lump's data.
        flats.insert_or_assign(name, std::vector<std::uint8_t>(name.begin(), name.end()));
    }
    assets->flats = std::move(flats);
    return {};
}

}  // namespace zarn::level::level_render::player::three_d::graphics_assets::flats
