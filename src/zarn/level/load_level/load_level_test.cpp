/*
 * Checks the frame-by-frame course of a level load: a request becomes a marker name, the marker is
 * looked up in a WAD file, the loaders run in an order set by their dependencies, and the game
 * state changes afterwards. LevelFrame writes a temporary WAD, builds an app on a hand-driven
 * clock and moves it on through frame(). The record system collects the events of each frame in
 * Seen, which the tests read back. A test calls start() first, then frame(false) for start-up,
 * then request() and frame(), because a request is served in a fixed step.
 */
#include "zarn/level/load_level/load_level.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "engine_core/app/app.hpp"
#include "testing/graphics_lumps.hpp"
#include "testing/level_builder.hpp"
#include "testing/scratch_folder.hpp"
#include "testing/wad_writer.hpp"
#include "zarn/game_state.hpp"
#include "zarn/level/map_object/map_object.hpp"

namespace {

namespace fs = std::filesystem;
using engine_core::app::EngineExitError;
using engine_core::geometry::BspChild;
using engine_core::wad_system::WadSystem;
using framework::Entity;
using testing_support::TestLump;
using zarn::GameState;
using namespace zarn::level::load_level;

// Two rooms joined by an opening, with a player start.
const testing_support::BuiltLevel& two_rooms() {
    // Built on the first call and shared by the tests after that, so the returned reference stays
    // valid for the whole run.
    static const testing_support::BuiltLevel level = [] {
        testing_support::LevelDescription description;
        // The rooms share the edge at x = 128, and their floors differ by 16 units (0 and 16). The
        // opening below joins room 0 as front to room 1 as back.
        description.rooms = {{0, 0, 128, 128, 0, 128, "ZFLOOR", "ZCEIL", 160, "ZBRICK", {}},
                             {128, 0, 256, 128, 16, 144, "ZFLOOR", "ZCEIL", 160, "ZBRICK", {}}};
        testing_support::Opening opening;
        opening.front = 0;
        opening.back = 1;
        description.openings = {opening};
        description.things = {{64, 64, 90}};
        auto built = testing_support::build_level(description);
        if (!built) framework::fatal(built.error());
        return *built;
    }();
    return level;
}

// The marker and the ten lumps of a level; the lump names after the marker do not matter.
void add_level(std::vector<TestLump>& lumps, const std::string& marker) {
    // The lumps are moved out of the list made for this call; the shared level behind two_rooms
    // keeps its records.
    for (TestLump& lump : two_rooms().lumps(marker)) lumps.push_back(std::move(lump));
}

// Gives the index of the first lump whose name matches letter for letter, or lumps.size() when
// there is none, which equals no announced marker and so fails the comparison.
std::size_t index_of(const std::vector<TestLump>& lumps, const std::string& name) {
    return static_cast<std::size_t>(
        std::find_if(lumps.begin(), lumps.end(),
                     [&](const TestLump& l) { return l.name == name; }) -
        lumps.begin());
}

// What a level load announced, step by step.
struct Seen {
    // The three fields grow over all the frames of a test and are not reset between frames, so a
    // check after the second frame sees the total of both.
    std::vector<std::size_t> markers;
    int done = 0;
    std::vector<std::string> errors;
};

// Runs in the Last stage, after the fixed steps of the frame, so what a load announced can be
// checked as soon as that frame() returns.
void record(framework::EventReader<LoadLevelLump> lumps, framework::EventReader<LoadLevelDone> done,
            framework::EventReader<EngineExitError> errors, framework::ResMut<Seen> seen) {
    for (const LoadLevelLump& l : lumps.read()) seen->markers.push_back(l.marker_lump);
    seen->done += static_cast<int>(done.read().size());
    for (const EngineExitError& e : errors.read()) seen->errors.push_back(e.text);
}

// Stands for the loader of one loader set: records when it ran.
struct RunOrder {
    std::vector<std::string> names;
};
// Each instantiation is a separate system that appends the name of its own set, so the order of
// names is the order in which the sets ran.
template <LoaderSet S>
void loader_probe(framework::ResMut<RunOrder> order) {
    order->names.emplace_back(framework::name_of(S));
}

// Level loading over a WAD file of the given lumps, on virtual time at 35 steps a second.
class LevelFrame : public testing::Test {
  protected:
    // Takes the lumps by value and puts the graphics lumps behind them. A test's own list
    // therefore stays unchanged, and an index in it is also the index in the written file, which
    // the marker checks rely on.
    void start(std::vector<TestLump> lumps) {
        for (TestLump& lump : testing_support::empty_graphics_lumps())
            lumps.push_back(std::move(lump));
        const fs::path path = scratch_.path / "levels.wad";
        testing_support::write_file(
            path, testing_support::write_wad(testing_support::WadKind::Iwad, lumps));
        WadSystem wad;
        auto added = wad.add_file(path);
        ASSERT_TRUE(added) << added.error();
        // The file has to be added before this line, since the WadSystem is moved into the app
        // here.
        app.insert_main_thread_resource(std::move(wad));
        app.add_event<EngineExitError>();
        app.set_fixed_step_hz(35.0);
        // Time stands still unless frame() advances this clock, so the number of fixed steps does
        // not depend on how fast the test runs.
        app.set_clock(clock.clock());
        // The level plugin's loading and objects, without its drawing (which needs a window).
        app.add_plugins(zarn::level::map_object::MapObjectPlugin{}, LoadLevelPlugin{});
        app.init_state(GameState::Setup);
        app.init_resource<Seen>();
        app.add_systems(framework::Stage::Last, framework::system<&record>());
    }

    framework::World& world() { return app.world(); }
    Seen& seen() { return world().resource<Seen>(); }
    LevelMap& level_map() { return world().resource<LevelMap>(); }
    GameState game_state() { return world().resource<framework::CurrentState<GameState>>().value; }
    void request(std::uint32_t episode, std::uint32_t map) {
        // Nothing is loaded yet at this point: the event waits for the next fixed step.
        world().send_event(LoadLevel{episode, map});
    }
    // One frame with one fixed step, or with none.
    void frame(bool fixed_step = true) {
        // 1,000,000,000 / 35 is cut to 28,571,428 ns, a little less than a 35th of a second. The
        // extra nanosecond gives 28,571,429 ns, just over one step; without it the frame could
        // pass with no step at all.
        if (fixed_step) clock.advance(std::chrono::nanoseconds(1'000'000'000 / 35 + 1));
        app.update();
        if (fixed_step) {
            // Guards the tests themselves: a frame with no step or with two would make the "one
            // step" checks below meaningless.
            EXPECT_EQ(world().resource<framework::FixedTime>().steps_this_frame, 1u);
        }
    }

    // Before the app, which keeps the file open: Windows removes no open file, so the folder
    // goes only after the app.
    testing_support::ScratchFolder scratch_;
    framework::App app;
    framework::ManualClock clock;
};

TEST(MarkerName, IsEpisodeAndMapWithoutLeadingZeros) {
    EXPECT_EQ(marker_name({1, 1}), "E1M1");
    EXPECT_EQ(marker_name({2, 10}), "E2M10");
    // The largest 32-bit episode is printed with all its digits, and map 0 still gets its digit.
    EXPECT_EQ(marker_name({4294967295u, 0}), "E4294967295M0");
}

TEST(LevelMapRecord, StartsEmptyAndGivesTheLastNodeAsRoot) {
    LevelMap map;
    EXPECT_TRUE(map.vertexes.empty() && map.lines.empty() && map.sides.empty() &&
                map.sectors.empty() && map.segments.empty() && map.sub_sectors.empty() &&
                map.nodes.empty() && map.things.empty());
    EXPECT_TRUE(map.block_map.offsets.empty() && map.block_map.lines.empty());
    EXPECT_EQ(map.block_map.columns, 0);
    EXPECT_EQ(map.block_map.rows, 0);
    EXPECT_TRUE(map.reject_table.data.empty());
    EXPECT_EQ(map.reject_table.sector_count, 0u);
    EXPECT_EQ(map.root_bsp_node(), std::nullopt);

    // These entities belong to no world. The root lookup just hands back the last list entry, so
    // nothing has to exist behind them.
    const BspChild first = BspChild::node(Entity{1, 0});
    const BspChild root = BspChild::node(Entity{2, 0});
    map.nodes = {first, root};
    EXPECT_EQ(map.root_bsp_node(), root);
}

struct RequestCase {
    // All of them are sent before the same fixed step.
    std::vector<LoadLevel> requests;
    std::string loaded;  // marker lump that the step must announce
};

void PrintTo(const RequestCase& c, std::ostream* os) {
    *os << c.requests.size() << " for " << c.loaded;
}

class LevelRequests : public LevelFrame, public testing::WithParamInterface<RequestCase> {};

// Two frames are needed: the first loads and announces, the second shows the new game state and
// proves that the request was used up.
TEST_P(LevelRequests, OneStepLoadsOnlyTheLastRequestOnceAndTheGameStateFollowsAFrameLater) {
    // The leading lump moves the first marker off index 0. With eleven lumps to a level the
    // markers stand at 1, 12, 23 and 34, so a default index of 0 cannot pass for a found one.
    std::vector<TestLump> lumps{{"PLAYPAL", {0}}};
    for (const char* marker : {"E1M1", "E1M2", "E1M3", "e2m10"}) add_level(lumps, marker);
    start(lumps);
    frame(false);  // start-up

    for (const LoadLevel& r : GetParam().requests) request(r.episode, r.map);
    frame();
    EXPECT_EQ(seen().errors, std::vector<std::string>{});
    // index_of is strict about letter case, so the last case gives the name as the file spells it,
    // e2m10, while marker_name asks for E2M10.
    EXPECT_EQ(seen().markers, std::vector<std::size_t>{index_of(lumps, GetParam().loaded)});
    EXPECT_EQ(seen().done, 1);
    EXPECT_EQ(game_state(), GameState::Setup);

    frame();
    EXPECT_EQ(game_state(), GameState::Level);
    // Still one marker and one done event in total: the second step did not load again.
    EXPECT_EQ(seen().markers.size(), 1u);
    EXPECT_EQ(seen().done, 1);
}

INSTANTIATE_TEST_SUITE_P(Requests, LevelRequests,
                         testing::Values(RequestCase{{{1, 1}}, "E1M1"},          //
                                         RequestCase{{{1, 2}, {1, 3}}, "E1M3"},  // the later wins
                                         RequestCase{{{1, 3}, {1, 2}}, "E1M2"},  //
                                         RequestCase{{{2, 10}}, "e2m10"}));      // any letter case

TEST_F(LevelFrame, RequestSentWhileNoFixedStepRunsIsServedByTheNextOne) {
    std::vector<TestLump> lumps;
    add_level(lumps, "E1M1");
    start(lumps);
    frame(false);
    request(1, 1);
    // Frames pass without a step, so the request has to outlive several of them and must not be
    // dropped as an old event.
    for (int i = 0; i < 3; ++i) frame(false);
    EXPECT_TRUE(seen().markers.empty());
    EXPECT_EQ(seen().done, 0);
    frame();
    EXPECT_EQ(seen().markers, std::vector<std::size_t>{0});
    EXPECT_EQ(seen().done, 1);
    // No step runs here, yet the state changes: the switch to Level belongs to the frame and not
    // to the fixed step.
    frame(false);
    EXPECT_EQ(game_state(), GameState::Level);
}

// A level already loaded: entities in every list; nodes name node entities and the sub-sectors.
struct LoadedLevel {
    // Holds each entity that a reload has to despawn, once each, even where the map names it in
    // two lists.
    std::vector<Entity> listed;
    Entity unlisted;
    Entity node_a;
    Entity node_b;
};

// Fills the map without a load. It lists 3 + 2 + 2 + 1 + 4 + 2 = 14 entities and two node
// entities, 16 in all, so that a later load has something to clear.
LoadedLevel fill_level_map(framework::World& world) {
    LoadedLevel level;
    LevelMap& map = world.resource<LevelMap>();
    auto add = [&](std::vector<Entity>& list, int count) {
        for (int i = 0; i < count; ++i) {
            list.push_back(world.spawn());
            level.listed.push_back(list.back());
        }
    };
    add(map.vertexes, 3);
    add(map.lines, 2);
    add(map.sides, 2);
    add(map.sectors, 1);
    add(map.segments, 4);
    add(map.sub_sectors, 2);
    level.node_a = world.spawn();
    level.node_b = world.spawn();
    // The two sub-sector entries name entities that sub_sectors lists already. They stand between
    // the node entries, so a clear that stops at the first sub-sector would miss node_b.
    map.nodes = {BspChild::node(level.node_a), BspChild::sub_sector(map.sub_sectors[0]),
                 BspChild::sub_sector(map.sub_sectors[1]), BspChild::node(level.node_b)};
    level.listed.push_back(level.node_a);
    level.listed.push_back(level.node_b);
    // Stands for an entity of some other module: it is in no list, so a load has to leave it
    // alive.
    level.unlisted = world.spawn();
    return level;
}

TEST_F(LevelFrame, LoadDespawnsThePreviousLevelsEntitiesOnceAndRefillsItsLists) {
    std::vector<TestLump> lumps;
    add_level(lumps, "E1M1");
    start(lumps);
    frame(false);
    const LoadedLevel old = fill_level_map(world());

    request(1, 1);
    frame();  // a sub-sector listed in nodes too must not be despawned twice (that would stop the
              // program)
    for (const Entity e : old.listed) EXPECT_FALSE(world().alive(e));
    EXPECT_TRUE(world().alive(old.unlisted));
    EXPECT_EQ(seen().errors, std::vector<std::string>{});
    const LevelMap& map = level_map();
    const testing_support::BuiltLevel& level = two_rooms();
    // Leftovers would show in these counts: the old list alone would add 3 vertexes.
    EXPECT_EQ(map.vertexes.size(), level.vertexes.size());
    EXPECT_EQ(map.lines.size(), level.line_defs.size());
    EXPECT_EQ(map.sides.size(), level.side_defs.size());
    EXPECT_EQ(map.sectors.size(), level.sectors.size());
    EXPECT_EQ(map.segments.size(), level.segments.size());
    EXPECT_EQ(map.sub_sectors.size(), level.sub_sectors.size());
    EXPECT_EQ(map.nodes.size(), level.nodes.size());
    EXPECT_EQ(seen().done, 1);
}

TEST_F(LevelFrame, MissingMarkerEndsWithTheLookupErrorAndChangesNothing) {
    std::vector<TestLump> lumps;
    add_level(lumps, "MAP01");  // levels numbered only cannot be asked for
    add_level(lumps, "E1M1");
    start(lumps);
    frame(false);
    const LoadedLevel old = fill_level_map(world());

    // E1M5 is in neither level added above, so the lookup fails before anything is cleared.
    request(1, 5);
    frame();
    EXPECT_EQ(seen().errors, std::vector<std::string>{"Could not find lump index for E1M5!"});
    EXPECT_TRUE(seen().markers.empty());
    EXPECT_EQ(seen().done, 0);
    for (const Entity e : old.listed) EXPECT_TRUE(world().alive(e));
    // The 3 vertexes and 4 node entries are those of fill_level_map, so the failed request emptied
    // no list.
    EXPECT_EQ(level_map().vertexes.size(), 3u);
    EXPECT_EQ(level_map().nodes.size(), 4u);
    // Two more frames leave time for a late load in the first and its state change in the second.
    frame();
    frame();
    EXPECT_EQ(game_state(), GameState::Setup);
    EXPECT_EQ(seen().done, 0);  // the request does not linger
}

// Checks the order twice: by running a probe in each set, and by reading the names of the
// scheduled systems, which also covers the clear systems that no probe can see.
TEST_F(LevelFrame, LoaderSetsRunAfterTheLoadersWhoseEntitiesTheyReadAndBeforeDone) {
    std::vector<TestLump> lumps;
    add_level(lumps, "E1M1");
    start(lumps);
    app.init_resource<RunOrder>();
    // A loader for every set, as the loader plugins will add them.
    add_loader_systems(app, LoaderSet::BlockMap,
                       framework::system("probe", &loader_probe<LoaderSet::BlockMap>));
    add_loader_systems(app, LoaderSet::Lines,
                       framework::system("probe", &loader_probe<LoaderSet::Lines>));
    add_loader_systems(app, LoaderSet::Nodes,
                       framework::system("probe", &loader_probe<LoaderSet::Nodes>));
    add_loader_systems(app, LoaderSet::RejectTable,
                       framework::system("probe", &loader_probe<LoaderSet::RejectTable>));
    add_loader_systems(app, LoaderSet::Sectors,
                       framework::system("probe", &loader_probe<LoaderSet::Sectors>));
    add_loader_systems(app, LoaderSet::Segments,
                       framework::system("probe", &loader_probe<LoaderSet::Segments>));
    add_loader_systems(app, LoaderSet::Sides,
                       framework::system("probe", &loader_probe<LoaderSet::Sides>));
    add_loader_systems(app, LoaderSet::SubSectors,
                       framework::system("probe", &loader_probe<LoaderSet::SubSectors>));
    add_loader_systems(app, LoaderSet::Things,
                       framework::system("probe", &loader_probe<LoaderSet::Things>));
    add_loader_systems(app, LoaderSet::Vertexes,
                       framework::system("probe", &loader_probe<LoaderSet::Vertexes>));
    // This probe borrows the name BlockMap, which therefore appears twice in a full run: once from
    // its own set and once from Done.
    app.add_systems(framework::Stage::FixedPreUpdate,
                    framework::system("done probe", &loader_probe<LoaderSet::BlockMap>)
                        .in_set(LoadLevelSet::Done));

    frame(false);
    frame();  // no request: no loader runs
    request(1, 9);
    frame();  // no marker: no loader runs
    // Still empty after an idle step and after a request for the absent E1M9, so the loader sets
    // are tied to a marker that was found.
    EXPECT_TRUE(world().resource<RunOrder>().names.empty());
    request(1, 1);
    frame();
    const std::vector<std::string>& ran = world().resource<RunOrder>().names;
    // Ten loader sets and the Done probe.
    ASSERT_EQ(ran.size(), 11u);
    EXPECT_EQ(ran.back(), "BlockMap");  // the probe in Done
    auto position = [&](const char* name) {
        return std::find(ran.begin(), ran.end(), name) - ran.begin();
    };
    // Each pair is (later, earlier). BlockMap and Things are in no pair, so their place is free,
    // and the doubled name BlockMap cannot mislead position().
    const std::pair<const char*, const char*> needs[] = {
        {"Sides", "Sectors"},       {"Lines", "Sides"},      {"Lines", "Vertexes"},
        {"Segments", "Lines"},      {"Segments", "Sides"},   {"Segments", "Vertexes"},
        {"SubSectors", "Segments"}, {"Nodes", "SubSectors"}, {"RejectTable", "Sectors"},
    };
    for (const auto& [later, earlier] : needs)
        EXPECT_LT(position(earlier), position(later)) << later;

    // Each clear system runs with its loader's set: after the loaders that set is ordered after.
    auto* schedule =
        world().find_schedule(framework::schedule_id(framework::Stage::FixedPreUpdate));
    ASSERT_NE(schedule, nullptr);
    // The names are in the order in which the stage runs its systems, which makes an index
    // comparable as a time.
    const std::vector<std::string> order = schedule->system_names(world());
    auto at = [&](const std::string& name) {
        return std::find(order.begin(), order.end(), name) - order.begin();
    };
    const std::string ns = "zarn::level::load_level::";
    // First of the level's systems (the stage also holds systems of other modules).
    const auto first_level_system = std::find_if(
        order.begin(), order.end(), [&](const std::string& n) { return n.starts_with(ns); });
    // The probes are named without the namespace, so the first name with this prefix is a system
    // of the level module itself.
    EXPECT_EQ(at(ns + "load_level"), first_level_system - order.begin());
    // load_level_done takes the last place but one and the Done probe the last: with 30 systems,
    // indexes 28 and 29. A loader placed after it would push it forward and fail the check.
    EXPECT_EQ(at(ns + "load_level_done"),
              static_cast<std::ptrdiff_t>(order.size()) - 2);  // with the Done probe
    const std::pair<std::string, std::string> clear_after[] = {
        {"side_defs::clear_sides", "sectors::clear_sectors"},
        {"line_defs::clear_level_lines", "side_defs::clear_sides"},
        {"line_defs::clear_level_lines", "vertexes::clear_vertexes"},
        {"segments::clear_segments", "line_defs::clear_level_lines"},
        {"sub_sectors::clear_sub_sectors", "segments::clear_segments"},
        {"nodes::clear_nodes", "sub_sectors::clear_sub_sectors"},
    };
    for (const auto& [later, earlier] : clear_after) {
        // A name that is not found gets the index order.size(). For the later system that would
        // satisfy the comparison below, so it is ruled out first; a missing earlier system fails
        // the comparison by itself.
        EXPECT_NE(at(ns + later), static_cast<std::ptrdiff_t>(order.size())) << later;
        EXPECT_LT(at(ns + earlier), at(ns + later)) << later;
    }
}

}  // namespace
