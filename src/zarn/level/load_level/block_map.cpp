#include "zarn/level/load_level/block_map.hpp"

#include <algorithm>
#include <vector>

#include "engine_core/app/app.hpp"
#include "framework/app.hpp"

namespace zarn::level::load_level::block_map {

using engine_core::wad_system::defs::block_map::BlockMap;

framework::Result<void> load_block_map(framework::EventReader<LoadLevelLump> lumps,
                                       framework::Res<engine_core::wad_system::WadSystem> wad,
                                       framework::ResMut<LevelMap> level_map,
                                       framework::Local<std::vector<std::uint8_t>> buffer) {
    const LoadLevelLump* lump = lumps.last();
    if (lump == nullptr) return {};
    FRAMEWORK_TRY_ASSIGN(auto entry, wad->lump_entry_by_index(lump->marker_lump + BLOCKMAP_OFFSET));
    const engine_core::wad_system::LumpEntry& found = *entry;
    // The directory's size is the file's claim: no more than the file holds past the lump's
    // offset can arrive, so the buffer is never made larger than that. A lump that claims more
    // then fails as the short read it is.
    const std::size_t available =
        found.file->size > found.file_offset ? found.file->size - found.file_offset : 0;
    // The buffer keeps its memory for the next level's lump.
    std::vector<std::uint8_t>& bytes = *buffer;
    bytes.resize(std::min(found.size, available));
    FRAMEWORK_TRY(engine_core::wad_system::read_lump(found, bytes));
    FRAMEWORK_TRY_ASSIGN(auto block_map, BlockMap::try_from(bytes));
    level_map->block_map = std::move(block_map);
    return {};
}

void LoadBlockMapPlugin::build(framework::App& app) const {
    add_loader_systems(app, LoaderSet::BlockMap,
                       framework::pipe(framework::system<&load_block_map>(),
                                       framework::system<&engine_core::app::exit_error>()));
}

}  // namespace zarn::level::load_level::block_map
