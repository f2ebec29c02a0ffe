// The BSP walk inside the whole level-rendering plugin tree: the order in which it hands the
// sub-sectors to the wall pipeline, the pipeline's chain within each run, and when it runs.

#include "zarn/level/level_render/player/three_d/render_walls/render_walls.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "engine_core/app/app.hpp"
#include "engine_core/random/random.hpp"
#include "engine_core/video_system/video_system.hpp"
#include "engine_core/wad_system/wad_system.hpp"
#include "framework/label_format.hpp"
#include "testing/bsp_entities.hpp"
#include "testing/level_check.hpp"
#include "testing/sample_wad.hpp"
#include "zarn/game_state.hpp"
#include "zarn/level/level_render/level_render.hpp"
#include "zarn/level/level_render/player/three_d/level_arrays.hpp"
#include "zarn/level/level_render/player/three_d/render_walls/extract/extract.hpp"
#include "zarn/level/level_render/player/three_d/three_d_set.hpp"
#include "zarn/level/level_render/player/view_mode.hpp"
#include "zarn/level/load_level/load_level.hpp"
#include "zarn/level/map_object/player.hpp"

namespace {

using engine_core::geometry::BranchNode;
using engine_core::geometry::BspChild;
using engine_core::geometry::SubSector;
using framework::Entity;
using zarn::GameState;
using zarn::level::level_render::player::PlayerViewMode;
using zarn::level::level_render::player::three_d::ThreeDSet;
using zarn::level::level_render::player::three_d::render_walls::RenderSubSectorSchedule;
using zarn::level::level_render::player::three_d::render_walls::RenderWallsSet;
using zarn::level::level_render::player::three_d::render_walls::extract::ExtractSegments;
using zarn::level::load_level::LevelMap;
using zarn::level::map_object::Player;
using zarn::level::map_object::PlayerAngle;
using zarn::level::map_object::Position;

// What the probes saw: the sub-sectors handed to the pipeline in order, and every stage run.
struct WalkLog {
    // Sub-sectors in visiting order, gathered over all runs of the pipeline in a frame.
    std::vector<Entity> visits;
    std::vector<std::string> stages;
};

// Stands in for the Extract stage: takes the events of this run.
void extract_probe(framework::EventReader<ExtractSegments> requests,
                   framework::ResMut<WalkLog> log) {
    // The result of the one read serves both the loop and the count, and the count goes into the
    // text: a run that found two requests would log "Extract 2" and fail the comparison with
    // "Extract 1".
    auto pending = requests.read();
    for (const ExtractSegments& e : pending) log->visits.push_back(e.sub_sector);
    log->stages.push_back(fmt::format("Extract {}", pending.size()));
}

// One instantiation per set; each logs the name of its set, such as "Cull", so the log shows which
// stage ran and when.
template <RenderWallsSet S>
void stage_probe(framework::ResMut<WalkLog> log) {
    log->stages.emplace_back(framework::name_of(S));
}

// The same for the sets of the drawing stage. Prepare and Flats lie on either side of Walls, so
// their entries enclose those of the walk and also show that the view ran when the walk did
// nothing.
template <ThreeDSet S>
void frame_probe(framework::ResMut<WalkLog> log) {
    log->stages.emplace_back(framework::name_of(S));
}

// The level-rendering plugins in an application of their own, over the sample data file,
// with probes in the pipeline's sets and in the drawing stage's Prepare and Flats sets.
class Walk : public testing::Test {
  protected:
    Walk() {
        // What the tree's other drawers need: the status bar's pictures (from the sample data
        // file), the screen and the random table.
        engine_core::wad_system::WadSystem wad;
        // EXPECT and not ASSERT, since the ASSERT macros return from the function and cannot be
        // used in a constructor.
        EXPECT_TRUE(wad.add_file(BZ_SAMPLE_WAD).has_value());
        app.insert_main_thread_resource(std::move(wad));
        auto video = engine_core::video_system::VideoSystem::create();
        if (video) {
            app.insert_main_thread_resource(std::move(*video));
        } else {
            ADD_FAILURE() << video.error();
        }
        app.init_resource<engine_core::random::Rand>();
        app.add_event<engine_core::app::EngineExitError>();
        // An empty map, because the walk asks for this resource on every frame, even before a test
        // has made a level.
        app.insert_resource(LevelMap{});
        app.add_plugins(zarn::level::level_render::LevelRenderPlugin{});
        app.init_state(GameState::Level);
        app.init_resource<WalkLog>();
        // Added in the reverse of the pipeline's order, so the order seen in the log has to come
        // from the chained sets and not from the order of adding.
        app.add_systems(
            RenderSubSectorSchedule{},
            framework::group(
                framework::system<&stage_probe<RenderWallsSet::DrawColumns>>().in_set(
                    RenderWallsSet::DrawColumns),
                framework::system<&stage_probe<RenderWallsSet::HorizontalClip>>().in_set(
                    RenderWallsSet::HorizontalClip),
                framework::system<&stage_probe<RenderWallsSet::Cull>>().in_set(
                    RenderWallsSet::Cull),
                framework::system<&extract_probe>().in_set(RenderWallsSet::Extract)));
        // Flats is added before Prepare for the same reason: only the order of the sets can put
        // Prepare first in the log.
        app.add_systems(
            framework::Stage::PostUpdate,
            framework::group(
                framework::system<&frame_probe<ThreeDSet::Flats>>().in_set(ThreeDSet::Flats),
                framework::system<&frame_probe<ThreeDSet::Prepare>>().in_set(ThreeDSet::Prepare)));
    }

    framework::World& world() { return app.world(); }
    LevelMap& map() { return world().resource<LevelMap>(); }
    WalkLog& log() { return world().resource<WalkLog>(); }
    // Takes map units and stores 16.16 fixed point: 5 becomes 5 * 65536 = 327,680. A test should
    // call it once and then move that entity, as the walk wants a single player.
    Entity spawn_player(double x, double y, engine_core::geometry::Angle angle = 0) {
        return world().spawn(Player{},
                             Position{static_cast<engine_core::geometry::Fixed>(x * 65536),
                                      static_cast<engine_core::geometry::Fixed>(y * 65536), 0},
                             PlayerAngle{angle});
    }
    // The one sector that every sub-sector of these levels lies in (the pipeline reads its
    // floor and ceiling).
    Entity sector() {
        // The placeholder is not alive, so the first call spawns the sector and lists it in the
        // map; later calls return the same entity and leave the map's list alone.
        if (!world().alive(room)) {
            room = world().spawn(
                engine_core::geometry::Sector{"FLOOR", "CEILING", 0, 128 * 65536, 160, 0, 0});
            map().sectors = {room};
        }
        return room;
    }
    // The view reads the level as laid out, as the program lays it out once a level has loaded.
    void lay_out() {
        // Called by hand because no test here sends LoadLevelDone, the event that triggers it in
        // the program. After any change to the map the walk stays idle until this has run again.
        zarn::level::level_render::player::three_d::level_arrays::lay_out_level_arrays(world());
    }
    // One node whose partition runs from (0, 0) northwards: east of it is the right (front)
    // side, west of it and on it the left (back) side.
    void one_node_level() {
        // Both lists of the map are replaced, so a test may call this repeatedly for a fresh
        // level. Entities of the earlier level remain in the world, but right, left and node then
        // name the new ones.
        right = world().spawn(SubSector{sector()});
        left = world().spawn(SubSector{sector()});
        map().sub_sectors = {right, left};
        // The right child is given first, then the left; the last four values are the partition's
        // start (0, 0) and its direction, 64 units north.
        node = world().spawn(BranchNode{
            BspChild::sub_sector(right), BspChild::sub_sector(left), {}, {}, 0, 0, 0, 64 * 65536});
        map().nodes = {BspChild::node(node)};
        lay_out();
    }
    std::vector<std::string> frame() {
        // Clearing first limits both the returned stages and log().visits to this one update.
        log() = {};
        app.update();
        return log().stages;
    }

    framework::App app;
    Entity right, left, node;
    Entity room = Entity::placeholder();
};

// A viewer's position in map units and whether the right sub-sector must be the first visited from
// there.
struct SideCase {
    const char* where;
    double x;
    double y;
    bool right_first;
};

// With the viewer at x = 10 the front side is near and right comes first; at x = -10 it is left.
// At x = 0, on the line itself or its extension, the walk takes the back side, so left comes
// first.
TEST_F(Walk, OnAOneNodeLevelTheViewersSideComesFirstAndThePartitionCountsAsBack) {
    one_node_level();
    const Entity player = spawn_player(0, 0);
    for (const SideCase& c : std::vector<SideCase>{
             {"east, the front", 10, 3, true},
             {"just east", 1, -500, true},
             {"west, the back", -10, 3, false},
             {"on the partition", 0, 3, false},
             {"on the partition's start", 0, 0, false},
             {"on the line beyond its end", 0, 1000, false},
         }) {
        // Inserting replaces the position of the same entity, so there is still exactly one player
        // for the walk to find.
        world().insert(player, Position{static_cast<engine_core::geometry::Fixed>(c.x * 65536),
                                        static_cast<engine_core::geometry::Fixed>(c.y * 65536), 0});
        frame();
        const std::vector<Entity> expected =
            c.right_first ? std::vector{right, left} : std::vector{left, right};
        EXPECT_EQ(log().visits, expected) << c.where;
    }
}

// Two sub-sectors give two complete runs of four stages, one after the other. Stages grouped over
// sub-sectors, such as both Extracts before the first Cull, would fail here.
TEST_F(Walk, EachRunOfThePipelineSeesOneSubSectorAndRunsItsStagesInChainOrder) {
    one_node_level();
    spawn_player(5, 5);
    const std::vector<std::string> pipeline{"Extract 1", "Cull", "HorizontalClip", "DrawColumns"};
    std::vector<std::string> expected{"Prepare"};
    expected.insert(expected.end(), pipeline.begin(), pipeline.end());
    expected.insert(expected.end(), pipeline.begin(), pipeline.end());
    expected.push_back("Flats");
    EXPECT_EQ(frame(), expected);
    // A request left unread by the first frame would show up here as a larger count after
    // "Extract".
    EXPECT_EQ(frame(), expected) << "the second frame";
}

// Three ways to leave the walk early: no player, a map that no longer matches the arrays, and
// arrays laid out from a map without nodes. Prepare and Flats are still logged, so it is the walk
// that stops and not the whole view.
TEST_F(Walk, WithoutAPlayerOrWithoutNodesTheWalkDoesNothing) {
    one_node_level();
    EXPECT_EQ(frame(), (std::vector<std::string>{"Prepare", "Flats"})) << "no player";
    spawn_player(5, 5);
    map().nodes.clear();
    EXPECT_EQ(frame(), (std::vector<std::string>{"Prepare", "Flats"})) << "no nodes";
    lay_out();
    EXPECT_EQ(frame(), (std::vector<std::string>{"Prepare", "Flats"})) << "no nodes, laid out";
}

TEST_F(Walk, ALevelOfOneSubSectorUnderTheRootIsVisitedOnce) {
    const Entity only = world().spawn(SubSector{sector()});
    map().sub_sectors = {only};
    // The root is itself a sub-sector, so the walk's first item off the stack is a leaf: it is
    // noted as a visit, the stack is empty, and the loop ends without reading a node.
    map().nodes = {BspChild::sub_sector(only)};
    lay_out();
    spawn_player(5, 5);
    frame();
    EXPECT_EQ(log().visits, std::vector<Entity>{only});
}

// A pair of states and whether the view should draw in it.
struct StateCase {
    GameState game_state;
    PlayerViewMode view_mode;
    bool runs;
};

// The one pair that draws comes last, on the same level and player, which shows that the empty
// frames before it were due to the states and not to a broken setup.
TEST_F(Walk, NothingOfTheViewRunsOutsideALevelOrOnTheAutomap) {
    one_node_level();
    spawn_player(5, 5);
    for (const StateCase& c : std::vector<StateCase>{
             {GameState::Level, PlayerViewMode::AutoMap, false},
             {GameState::Setup, PlayerViewMode::ThreeD, false},
             {GameState::DemoScreen, PlayerViewMode::ThreeD, false},
             {GameState::Intermission, PlayerViewMode::ThreeD, false},
             {GameState::Finale, PlayerViewMode::ThreeD, false},
             {GameState::Setup, PlayerViewMode::AutoMap, false},
             {GameState::Level, PlayerViewMode::ThreeD, true},
         }) {
        // The current values are written directly, with no transition, so each pair holds for the
        // very next frame.
        world().resource<framework::CurrentState<GameState>>().value = c.game_state;
        world().resource<framework::CurrentState<PlayerViewMode>>().value = c.view_mode;
        const auto stages = frame();
        // On the pairs that do not run even Prepare and Flats must be absent, unlike a walk that
        // merely finds no player.
        EXPECT_EQ(stages.empty(), !c.runs) << fmt::format("{} {}", c.game_state, c.view_mode);
        // The level has two sub-sectors, hence two visits when the view runs.
        EXPECT_EQ(log().visits.size(), c.runs ? 2u : 0u)
            << fmt::format("{} {}", c.game_state, c.view_mode);
    }
}

// The names checked are full namespace paths, so moving or renaming one of these functions means
// changing the text here.
TEST_F(Walk, TheSystemsCarryTheirModulePaths) {
    const auto names = world()
                           .schedule(framework::schedule_id(framework::Stage::PostUpdate))
                           .system_names(world());
    EXPECT_NE(
        std::find(names.begin(), names.end(),
                  "zarn::level::level_render::player::three_d::render_walls::traverse_bsp_tree"),
        names.end());
    const auto startup =
        world().schedule(framework::schedule_id(framework::Stage::Startup)).system_names(world());
    for (const char* name :
         {"zarn::level::level_render::player::three_d::graphics_assets::flats::load",
          "zarn::level::level_render::player::three_d::graphics_assets::wall_textures::load"})
        EXPECT_NE(std::find(startup.begin(), startup.end(), name), startup.end()) << name;
}

// Besides the starting mode this fixes the printed names and the numeric values 0 and 1, so
// reordering the enumerators fails here.
TEST_F(Walk, TheViewModeStartsAtThreeDAndPrintsItsNames) {
    EXPECT_EQ(world().resource<framework::CurrentState<PlayerViewMode>>().value,
              PlayerViewMode::ThreeD);
    EXPECT_EQ(fmt::format("{} {}", PlayerViewMode::AutoMap, PlayerViewMode::ThreeD),
              "AutoMap ThreeD");
    EXPECT_EQ(static_cast<int>(PlayerViewMode::AutoMap), 0);
    EXPECT_EQ(static_cast<int>(PlayerViewMode::ThreeD), 1);
}

// The walk reads nothing but the laid-out arrays: a level map they were not laid out from, or
// one that could not be laid out, draws nothing rather than a picture of another level.
TEST_F(Walk, AMapTheArraysWereNotLaidOutFromIsNotWalked) {
    const std::vector<std::string> nothing{"Prepare", "Flats"};
    one_node_level();
    spawn_player(5, 5);
    // Ten entries: Prepare, four stages for each of two sub-sectors, and Flats. This proves that
    // the level was walked before it is changed.
    ASSERT_EQ(frame().size(), 10u);

    const Entity third = world().spawn(SubSector{sector()});
    map().sub_sectors.push_back(third);
    const Entity root = world().spawn(
        BranchNode{BspChild::node(node), BspChild::sub_sector(third), {}, {}, 0, 0, 64 * 65536, 0});
    // The new root goes at the end of the list. The three visits expected after the second layout
    // show that the walk starts from it: starting from the old node would reach only two.
    map().nodes.push_back(BspChild::node(root));
    // The arrays still describe the level of two sub-sectors. The walk compares them with the map
    // before anything else and returns, rather than drawing the old level.
    EXPECT_EQ(frame(), nothing) << "changed since it was laid out";
    lay_out();
    frame();
    EXPECT_EQ(log().visits.size(), 3u) << "laid out again";

    // Each entry damages a fresh one-node level in one way. Dropping the last sub-sector removes
    // left, which the node still names. A node below itself matters most: the walk ends only when
    // its stack is empty, and such a loop would keep refilling it.
    for (const auto& [what, change] : std::vector<std::pair<std::string, std::function<void()>>>{
             {"a listed node without its BranchNode", [&] { world().despawn(node); }},
             {"a sub-sector in a sector the map does not list",
              [&] { world().get_mut<SubSector>(right)->sector = node; }},
             {"a child the map does not list", [&] { map().sub_sectors.pop_back(); }},
             {"a node below two parents",
              [&] {
                  const Entity both = world().spawn(BranchNode{
                      BspChild::node(node), BspChild::node(node), {}, {}, 0, 0, 64 * 65536, 0});
                  map().nodes.push_back(BspChild::node(both));
              }},
             {"a node below itself",
              [&] { world().get_mut<BranchNode>(node)->left = BspChild::node(node); }},
         }) {
        // Rebuilt for every case, since the changes despawn or alter entities and would otherwise
        // add up.
        one_node_level();
        change();
        // The layout runs after the damage, so the case tested is a level that cannot be laid out,
        // not merely one that changed afterwards.
        lay_out();
        // Refusing the level must not stop the program: the frame goes on with Prepare and Flats,
        // and only the walls are left out.
        EXPECT_EQ(frame(), nothing) << what;
        EXPECT_TRUE(log().visits.empty()) << what;
    }
}

// The request names a branch node, which is alive but no sub-sector. The schedule is run directly,
// without the walk, and must end the process with code 101 and a message containing the quoted
// words.
TEST_F(Walk, ExtractingAnEntityThatIsNoLaidOutSubSectorStopsTheProgram) {
    one_node_level();
    spawn_player(5, 5);
    world().send_event(ExtractSegments{node});
    // The statement runs in a child process, so the exit does not end the test program itself.
    EXPECT_EXIT(world().run_schedule(RenderSubSectorSchedule{}), testing::ExitedWithCode(101),
                "laid-out SubSector");
}

// On every sample level, from each player start and in every direction: every sub-sector once,
// and first the one that holds the viewer.
TEST_F(Walk, OnTheSampleLevelsEverySubSectorIsHandedOnOncePerFrameNearestFirst) {
    // One player serves all levels; only its position and angle are replaced below.
    const Entity player = spawn_player(0, 0);
    for (const testing_support::SampleLevel& level : testing_support::sample_levels()) {
        auto built = testing_support::build_level(level.description);
        ASSERT_TRUE(built) << level.marker << ": " << built.error();
        // Puts the built level into the world and the test's map, which must then be laid out
        // before the first frame.
        testing_support::spawn_bsp_tree(world(), *built, map());
        lay_out();
        // Every entry of the level's things serves as a viewpoint, with no selection by kind.
        for (const testing_support::WadThing& start : built->things) {
            // As parts of the 32-bit range these are 0, 90, 180 and 270 degrees, about 1.6 and
            // 315. The order may depend on the position alone, so turning must not drop a
            // sub-sector: those outside the view are marked and still handed on.
            for (engine_core::geometry::Angle angle :
                 {0x0u, 0x40000000u, 0x80000000u, 0xC0000000u, 0x1234567u, 0xE0000000u}) {
                const auto x = start.x * 65536, y = start.y * 65536;
                world().insert(player, Position{x, y, 0});
                world().insert(player, PlayerAngle{angle});
                frame();
                const auto& visits = log().visits;
                // A mismatch ends the test here, before the first visit is read from a list that
                // might be empty.
                ASSERT_EQ(visits.size(), map().sub_sectors.size()) << level.marker;
                EXPECT_EQ(std::set<Entity>(visits.begin(), visits.end()),
                          std::set<Entity>(map().sub_sectors.begin(), map().sub_sectors.end()))
                    << level.marker;
                // Only the first visit is compared with a separate search of the nodes; the order
                // of the others is not checked here.
                EXPECT_EQ(visits.front(),
                          map().sub_sectors[testing_support::locate_sub_sector(built->nodes, x, y)])
                    << level.marker << " from " << start.x << "," << start.y;
            }
        }
    }
}

}  // namespace
