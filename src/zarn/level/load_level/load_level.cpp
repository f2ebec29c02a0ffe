/*
 * Turns a request for a level into a loaded level map within one fixed step. load_level resolves
 * the last LoadLevel to the index of a marker lump and sends it as LoadLevelLump, which opens the
 * gate for the loader sets. The loaders then fill the shared LevelMap and LoadedFields in the
 * order their plugins declare, and load_level_done follows them to announce the level and request
 * the state change.
 */
#include "zarn/level/load_level/load_level.hpp"

#include <fmt/format.h>

#include "engine_core/app/app.hpp"
#include "framework/app.hpp"
#include "zarn/level/load_level/block_map.hpp"
#include "zarn/level/load_level/line_defs.hpp"
#include "zarn/level/load_level/nodes.hpp"
#include "zarn/level/load_level/reject_table.hpp"
#include "zarn/level/load_level/sectors.hpp"
#include "zarn/level/load_level/segments.hpp"
#include "zarn/level/load_level/side_defs.hpp"
#include "zarn/level/load_level/sub_sectors.hpp"
#include "zarn/level/load_level/things.hpp"
#include "zarn/level/load_level/vertexes.hpp"

namespace zarn::level::load_level {

std::string marker_name(const LoadLevel& request) {
    // The numbers are written without padding: episode 1, map 1 gives "E1M1", and map 10 gives
    // "E1M10".
    return fmt::format("E{}M{}", request.episode, request.map);
}

framework::Result<void> load_level(framework::Res<engine_core::wad_system::WadSystem> wad,
                                   framework::EventReader<LoadLevel> requests,
                                   framework::EventWriter<LoadLevelLump> lumps) {
    const LoadLevel* request = requests.last();
    if (request == nullptr) return {};
    // A marker that is not found returns its error here, before any LoadLevelLump is sent, so the
    // loader sets stay closed and the level map keeps what it held.
    FRAMEWORK_TRY_ASSIGN(auto marker, wad->lump_index(marker_name(*request)));
    // Only the index travels on; each loader adds its own fixed offset. With the marker at 6, the
    // line records are read from lump 8 and the block map from lump 16.
    lumps.send(LoadLevelLump{marker});
    return {};
}

void load_level_done(framework::EventWriter<LoadLevelDone> done,
                     framework::NextState<GameState> next) {
    done.send(LoadLevelDone{});
    next.set(GameState::Level);
}

void listed_without_component(std::string_view component, framework::Entity entity) {
    // Entity index 12 of generation 3 is printed as 12v3.
    framework::fatal(fmt::format("the level map lists entity {}v{} without its {} component",
                                 entity.index, entity.generation, component));
}

void despawn_listed(framework::Commands& commands, std::vector<framework::Entity>& list) {
    // The level map outlives the queue, and nothing runs between this system and the queue's
    // application but the commands queued before this one.
    commands.despawn_batch_and_clear(list);
}

void add_loader_systems(framework::App& app, LoaderSet set, framework::SystemConfigs systems) {
    // Both sets are needed: Component brings the shared run condition and the place before Done,
    // while the loader's own set is what order_loader_after refers to.
    app.add_systems(framework::Stage::FixedPreUpdate,
                    std::move(systems).in_set(LoadLevelSet::Component).in_set(set));
}

void LoadLevelPlugin::build(framework::App& app) const {
    app.add_event<LoadLevel>();
    app.add_event<LoadLevelLump>();
    app.add_event<LoadLevelDone>();
    app.init_resource<LevelMap>();
    app.init_resource<LoadedFields>();
    // One condition for both sets, evaluated once per fixed step when the first of their systems
    // is due (after load_level); it consumes the LoadLevelLump events it sees.
    app.configure_sets(framework::Stage::FixedPreUpdate,
                       framework::sets(LoadLevelSet::Component, LoadLevelSet::Done)
                           .chain()
                           .after(&load_level)
                           .run_if(framework::event_pending<LoadLevelLump>()));
    // The order of adding decides nothing: each plugin orders its loader set after the loaders
    // whose entities it reads.
    app.add_plugins(block_map::LoadBlockMapPlugin{}, line_defs::LoadLinesPlugin{},
                    nodes::LoadNodesPlugin{}, reject_table::LoadRejectTablePlugin{},
                    sectors::LoadSectorsPlugin{}, segments::LoadSegmentsPlugin{},
                    side_defs::LoadSidesPlugin{}, sub_sectors::LoadSubSectorsPlugin{},
                    things::LoadThingsPlugin{}, vertexes::LoadVertexesPlugin{});
    // load_level stays outside both sets, since their condition waits for the event that it sends
    // itself.
    app.add_systems(framework::Stage::FixedPreUpdate,
                    framework::pipe(framework::system<&load_level>(),
                                    framework::system<&engine_core::app::exit_error>())
                        .run_if(framework::event_pending<LoadLevel>()));
    // The set's condition applies as well, so this needs both a pending LoadLevel and a pending
    // LoadLevelLump.
    app.add_systems(framework::Stage::FixedPreUpdate,
                    framework::system<&load_level_done>()
                        .in_set(LoadLevelSet::Done)
                        .run_if(framework::event_pending<LoadLevel>()));
}

}  // namespace zarn::level::load_level
