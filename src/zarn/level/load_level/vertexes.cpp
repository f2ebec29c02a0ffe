/*
 * Turns the vertex records of a level into Vertex entities and keeps a second copy of their
 * positions in the loaded fields. Entities and copy are cleared together, then refilled from the
 * same vector in record order, so an index means the same vertex in both.
 */
#include "zarn/level/load_level/vertexes.hpp"

#include <vector>

#include "engine_core/app/app.hpp"
#include "framework/app.hpp"

namespace zarn::level::load_level::vertexes {

namespace geometry = engine_core::geometry;
namespace defs = engine_core::wad_system::defs;

void clear_vertexes(framework::Commands commands, framework::ResMut<LevelMap> level_map,
                    framework::ResMut<LoadedFields> fields) {
    despawn_listed(commands, level_map->vertexes);
    // Cleared along with the entities, so a load that fails afterwards leaves no positions of the
    // previous level behind.
    fields->vertexes.clear();
}

framework::Result<void> load_vertexes(framework::EventReader<LoadLevelLump> lumps,
                                      framework::ResMut<engine_core::wad_system::WadSystem> wad,
                                      framework::Commands commands,
                                      framework::ResMut<LevelMap> level_map,
                                      framework::ResMut<LoadedFields> fields) {
    const LoadLevelLump* lump = lumps.last();
    if (lump == nullptr) return {};
    // A lump that cannot be read returns here, before either list is touched.
    FRAMEWORK_TRY_ASSIGN(const auto records,
                         read_lump_records<defs::WadVertex>(*wad, *lump, VERTEXES_OFFSET));
    const std::size_t count = records.count;
    const std::span<const std::uint8_t> bytes = records.view();
    std::vector<geometry::Vertex> vertexes = commands.batch_values<geometry::Vertex>(count);
    for (std::size_t i = 0; i < count; ++i) {
        const defs::WadVertex record = LumpRecords<defs::WadVertex>::at(bytes, i);
        vertexes.push_back({geometry::to_fixed(record.x), geometry::to_fixed(record.y)});
    }
    // The copy has to come before the spawn, which takes the vector by move and leaves nothing to
    // rely on in it.
    fields->vertexes.assign(vertexes.begin(), vertexes.end());
    commands.spawn_batch(std::move(vertexes), level_map->vertexes);
    return {};
}

void LoadVertexesPlugin::build(framework::App& app) const {
    add_loader_systems(
        app, LoaderSet::Vertexes,
        framework::chain(framework::system<&clear_vertexes>(),
                         framework::pipe(framework::system<&load_vertexes>(),
                                         framework::system<&engine_core::app::exit_error>())));
}

}  // namespace zarn::level::load_level::vertexes
