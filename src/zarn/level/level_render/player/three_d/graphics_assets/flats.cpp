#include "zarn/level/level_render/player/three_d/graphics_assets/flats.hpp"

namespace zarn::level::level_render::player::three_d::graphics_assets::flats {

framework::Result<void> load(framework::Res<engine_core::wad_system::WadSystem> wad,
                             framework::ResMut<GraphicsAssets> assets) {
    auto start = wad->lump_index("F_START");
    if (!start) return framework::fail(std::move(start.error()));
    auto end = wad->lump_index("F_END");
    if (!end) return framework::fail(std::move(end.error()));
    Flats flats;
    for (std::size_t i = *start + 1; i < *end; ++i) {
        const std::string& name = wad->lump_entry_at(i)->name;
        flats.insert_or_assign(name, std::vector<std::uint8_t>(name.begin(), name.end()));
    }
    assets->flats = std::move(flats);
    return {};
}

}  // namespace zarn::level::level_render::player::three_d::graphics_assets::flats
