/*
 * Checks when queued commands take effect and what happens when one cannot be carried out. Some
 * tests run schedules through an App, where the queue is applied between chained systems; the
 * others queue on a bare World and call apply_commands themselves, which lets them change the
 * world between queueing and applying. In the death tests the missing entity is noticed only as
 * the queue runs.
 */
#include "framework/commands.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "framework/app.hpp"
#include "testing/framework_fixtures.hpp"

namespace fw = framework;
using namespace std::chrono_literals;

namespace {

TEST(Commands, OrderedSystemsSeeEarlierSpawnsAndDespawns) {
    fw::App app;
    prepare(app);
    fw::Entity spawned;
    // Stays -1 if the reader never runs, while a reader that finds no Position leaves 0, so the
    // two failures can be told apart.
    int seen = -1;
    app.add_systems(
        fw::Stage::Update,
        fw::chain(fw::system("spawner", [&](fw::Commands c) { spawned = c.spawn(Position{7}); }),
                  fw::system("reader",
                             [&](fw::Query<const Position> q) {
                                 seen = 0;
                                 q.each([&](const Position& p) { seen += p.x; });
                             }),
                  fw::system("despawner", [&](fw::Commands c) { c.despawn(spawned); })));
    app.update();
    EXPECT_EQ(seen, 7);
    EXPECT_EQ(app.world().entity_count(), 0u);
}

void spawns_marker(fw::Commands commands) {
    commands.spawn(Marker{});
}
void spawns_marker_exclusively(fw::World& world) {
    fw::Commands(&world).spawn(Marker{});
}
void logs_markers(fw::Query<const Marker> markers, fw::ResMut<Log> log) {
    log->lines.push_back(std::to_string(markers.count()));
}

TEST(Commands, AppliedAfterEverySystemThatCanQueueThem) {
    // However a system reaches the queue, the next system sees what it spawned, in a stage and
    // in a named schedule run from an exclusive system.
    struct Case {
        const char* how;
        fw::SystemConfigs (*spawner)(fw::App&);
    };
    const Case cases[] = {
        {"its Commands",
         [](fw::App&) -> fw::SystemConfigs { return fw::system<&spawns_marker>(); }},
        {"the world it runs on",
         [](fw::App&) -> fw::SystemConfigs { return fw::system<&spawns_marker_exclusively>(); }},
        {"the app it holds, with no parameter that reaches the world",
         [](fw::App& app) -> fw::SystemConfigs {
             return fw::system("holds the app", [&app](fw::ResMut<Log>) {
                 fw::Commands(&app.world()).spawn(Marker{});
             });
         }},
    };
    struct Nested {};
    for (const Case& c : cases) {
        fw::App app;
        prepare(app);
        app.add_schedule(Nested{});
        app.add_systems(fw::Stage::Update, fw::chain(c.spawner(app), fw::system<&logs_markers>()));
        app.add_systems(Nested{}, fw::chain(c.spawner(app), fw::system<&logs_markers>()));
        app.add_systems(fw::Stage::PostUpdate, fw::system("runs nested", [](fw::World& world) {
                            world.run_schedule(Nested{});
                        }));
        app.update();
        // Update's spawner adds one marker and its logger counts 1; PostUpdate then runs Nested,
        // whose spawner adds a second, hence 2. A queue applied too late would lower a count.
        EXPECT_EQ(log_of(app), (std::vector<std::string>{"1", "2"})) << c.how;
    }
}

TEST(CommandsDeathTest, DespawnOfAMissingEntityIsAnInternalFailure) {
    fw::World world;
    const auto e = world.spawn(Position{});
    world.despawn(e);
    // Queueing for a dead entity succeeds. Only apply_commands is inside EXPECT_EXIT, so the exit
    // happens in the death test's child process.
    fw::Commands(&world).despawn(e);
    EXPECT_EXIT(world.apply_commands(), testing::ExitedWithCode(101), "does not exist");
}

TEST(Commands, ResourceFromTheWorldUnlessPresentAndItsErrors) {
    struct Made {
        int value;
    };
    fw::World world;
    std::vector<std::string> errors;
    world.set_command_error_handler(
        [&](fw::World&, std::string e) { errors.push_back(std::move(e)); });
    fw::Commands commands(&world);
    commands.init_resource_with<Made>([](fw::World&) -> fw::Result<Made> { return Made{1}; });
    // Both closures are queued before either runs, so presence has to be checked on application:
    // the first stores 1, and the second finds Made and returns without calling its factory.
    commands.init_resource_with<Made>([](fw::World&) -> fw::Result<Made> { return Made{2}; });
    struct Other {};
    commands.init_resource_with<Other>(
        [](fw::World&) -> fw::Result<Other> { return fw::fail("no such lump"); });
    world.apply_commands();
    EXPECT_EQ(world.resource<Made>().value, 1);
    EXPECT_FALSE(world.contains_resource<Other>());
    EXPECT_EQ(errors, (std::vector<std::string>{"no such lump"}));
}

TEST(CommandsDeathTest, InsertIntoAMissingEntityIsAnInternalFailure) {
    fw::World world;
    const auto e = world.spawn(Position{});
    // The entity is still alive here; the direct despawn below overtakes the queued insert. As the
    // first entity of a new world it prints as 0v0.
    fw::Commands(&world).insert(e, Speed{1});
    world.despawn(e);
    EXPECT_EXIT(world.apply_commands(), testing::ExitedWithCode(101),
                "insert of .*Speed into entity 0v0, which does not exist");
}

TEST(Commands, InsertAddsOrReplacesOnALiveEntityAndTheWorldSaysWhenItCannot) {
    fw::World world;
    const auto e = world.spawn(Speed{1});
    fw::Commands commands(&world);
    // Speed is already there and goes from 1 to 2, while Position is new to the entity.
    commands.insert(e, Speed{2});
    commands.insert(e, Position{3});
    world.apply_commands();
    EXPECT_EQ(world.get<Speed>(e)->v, 2);
    EXPECT_EQ(world.get<Position>(e)->x, 3);
    world.despawn(e);
    // Called directly, the world returns false for a dead entity; it is the queued insert that
    // turns this false into a fatal stop.
    EXPECT_FALSE(world.insert(e, Speed{4}));
    EXPECT_EQ(world.get<Speed>(e), nullptr);
}

}  // namespace
