// The BSP walk in the whole program on the sample data file, on levels loaded by the program's
// own loaders: every frame in a level hands every sub-sector to the wall pipeline once, nearest
// first, whichever way the player looks; on the automap nothing of the walk runs.

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine_core/app/app.hpp"
#include "testing/level_check.hpp"
#include "testing/sample_wad.hpp"
#include "testing/scratch_folder.hpp"
#include "zarn/game_state.hpp"
#include "zarn/level/level_render/player/three_d/render_walls/extract/extract.hpp"
#include "zarn/level/level_render/player/three_d/render_walls/render_walls.hpp"
#include "zarn/level/level_render/player/view_mode.hpp"
#include "zarn/level/load_level/load_level.hpp"
#include "zarn/level/map_object/player.hpp"
#include "zarn/zarn.hpp"

namespace zarn::level::level_render::player::three_d::render_walls {
namespace {

using framework::Entity;
using load_level::LevelMap;
using testing_support::CurrentFolderGuard;
using testing_support::ScratchFolder;

// The sub-sectors the walk handed on, in order.
struct Handed {
    // Entities are appended run by run, so the order here is the order of the walk; step() never
    // clears the list, and only frame() starts from an empty one.
    std::vector<Entity> sub_sectors;
};

// The walk sends one request and then runs the schedule, so each run adds one entity here and a
// whole frame adds the complete visiting order.
void record_handed(framework::EventReader<extract::ExtractSegments> requests,
                   framework::ResMut<Handed> handed) {
    for (const extract::ExtractSegments& e : requests.read())
        handed->sub_sectors.push_back(e.sub_sector);
}

struct Program {
    // Member order matters: in_work is built from work.path, and app, declared after both, is
    // destroyed before them.
    ScratchFolder work;
    CurrentFolderGuard in_work{work.path};
    framework::App app;
    framework::ManualClock clock;

    // Builds the program without a window, runs the plugins' finish and cleanup before the first
    // update, then steps until a level is reached. After ten steps it gives up silently, so a test
    // has to check game_state() itself.
    Program() {
        zarn::build_app(app, {"brem-zarn", "--nogui", "--iwad", BZ_SAMPLE_WAD});
        app.init_resource<Handed>();
        app.add_systems(
            RenderSubSectorSchedule{},
            framework::system("record_handed", &record_handed).in_set(RenderWallsSet::Extract));
        app.set_clock(clock.clock());
        app.finish_plugins();
        app.cleanup_plugins();
        for (int frame = 0; frame < 10 && game_state() != GameState::Level; ++frame) step();
    }

    framework::World& world() { return app.world(); }
    GameState game_state() { return world().resource<framework::CurrentState<GameState>>().value; }
    std::vector<Entity>& handed() { return world().resource<Handed>().sub_sectors; }
    std::optional<std::string> engine_error() {
        const auto* e = engine_core::app::pending_exit_error(world());
        return e ? std::optional<std::string>(e->text) : std::nullopt;
    }
    // One frame with one fixed step (in which a requested level loads).
    void step() {
        // Integer division gives 28,571,428 ns, slightly under 1/35 s; the added nanosecond makes
        // it 28,571,429, just over, so that a fixed step falls due.
        clock.advance(std::chrono::nanoseconds(1'000'000'000 / 35 + 1));
        app.update();
    }
    // One frame without a fixed step, from an empty record.
    const std::vector<Entity>& frame() {
        // The reference returned points into the resource, so the next call to frame() overwrites
        // what an earlier caller still holds.
        handed().clear();
        app.update();
        return handed();
    }
    Entity player() {
        auto found = framework::Query<framework::With<map_object::Player>>(&world(), 0, 0).single();
        return found ? std::get<0>(*found) : Entity::placeholder();
    }
};

TEST(WalkInTheProgram, EverySubSectorOfEachSampleLevelIsHandedOnOncePerFrameNearestFirst) {
    Program p;
    ASSERT_EQ(p.game_state(), GameState::Level);
    for (const testing_support::SampleLevel& level : testing_support::sample_levels()) {
        SCOPED_TRACE(level.marker);
        // The digits are taken from fixed places in the marker: "E1M2" gives '1' - '0' = 1 for the
        // episode and 2 for the map. Numbers of two digits would not fit this.
        const std::uint32_t episode = static_cast<std::uint32_t>(level.marker[1] - '0');
        const std::uint32_t map = static_cast<std::uint32_t>(level.marker[3] - '0');
        p.world().send_event(load_level::LoadLevel{episode, map});
        // A step and not frame(), because loading needs a fixed step and the clock stands still in
        // frame().
        p.step();
        ASSERT_EQ(p.engine_error(), std::nullopt);
        const LevelMap& loaded = p.world().resource<LevelMap>();
        // A second build from the same description supplies the node list that locate_sub_sector
        // searches. Its index is used on the loaded list below, hence the check that both have
        // equally many sub-sectors.
        auto built = testing_support::build_level(level.description);
        ASSERT_TRUE(built) << built.error();
        ASSERT_EQ(loaded.sub_sectors.size(), built->sub_sectors.size());
        const Entity player = p.player();
        ASSERT_NE(player, Entity::placeholder());
        for (engine_core::geometry::Angle angle : {0x0u, 0x40000000u, 0x9E000000u, 0xC0000000u}) {
            p.world().insert(player, map_object::PlayerAngle{angle});
            const std::vector<Entity>& handed = p.frame();
            // Equal counts and equal sets together mean once each: a sub-sector handed on twice
            // would push up the count or leave another one missing.
            ASSERT_EQ(handed.size(), loaded.sub_sectors.size());
            EXPECT_EQ(std::set<Entity>(handed.begin(), handed.end()),
                      std::set<Entity>(loaded.sub_sectors.begin(), loaded.sub_sectors.end()));
            const auto& at = *p.world().get<map_object::Position>(player);
            // The expected first visit comes from a separate search of the built nodes, not from
            // the walk's own arrays.
            EXPECT_EQ(
                handed.front(),
                loaded.sub_sectors[testing_support::locate_sub_sector(built->nodes, at.x, at.y)]);
        }
    }
}

TEST(WalkInTheProgram, OnTheAutomapNoSubSectorIsHandedOn) {
    Program p;
    EXPECT_FALSE(p.frame().empty());
    // The pending mode is taken up within the next update, so already the first frame after this
    // line must hand on nothing.
    p.world().resource<framework::PendingState<PlayerViewMode>>().value = PlayerViewMode::AutoMap;
    EXPECT_TRUE(p.frame().empty());
    EXPECT_TRUE(p.frame().empty());
    p.world().resource<framework::PendingState<PlayerViewMode>>().value = PlayerViewMode::ThreeD;
    EXPECT_FALSE(p.frame().empty());
}

}  // namespace
}  // namespace zarn::level::level_render::player::three_d::render_walls
