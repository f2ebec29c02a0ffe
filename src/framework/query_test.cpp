/*
 * Checks queries at two levels. The first tests build a world by hand and pass each query its
 * last-run and current ticks directly, covering filters, single and get, stale handles and the
 * tick a write leaves. The later ones run chained systems in an app, where a watcher logs how many
 * entities it saw as changed in each update, so that the log shows whose writes count.
 */
#include "framework/query.hpp"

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

TEST(Queries, FiltersSingleAndGet) {
    fw::World world;
    const auto a = world.spawn(Position{1}, Speed{10}, Marker{});
    const auto b = world.spawn(Position{2}, Speed{20});
    const auto c = world.spawn(Position{3});
    // Without<Marker> drops a and With<Speed> drops c, which leaves b as the single match.
    fw::Query<const Position, fw::With<Speed>, fw::Without<Marker>> q(&world, 0,
                                                                      world.change_tick());
    std::vector<int> xs;
    q.each([&](const Position& p) { xs.push_back(p.x); });
    EXPECT_EQ(xs, (std::vector<int>{2}));
    auto only = q.single();
    ASSERT_TRUE(only);
    // The entity comes first in the tuple, then the data items; filters add nothing to it.
    EXPECT_EQ(std::get<0>(*only), b);
    fw::Query<const Position> all(&world, 0, world.change_tick());
    EXPECT_FALSE(all.single());  // three of them
    EXPECT_EQ(all.count(), 3u);
    fw::Query<const Position, fw::With<Marker>> marked(&world, 0, world.change_tick());
    EXPECT_TRUE(marked.get(a));
    EXPECT_FALSE(marked.get(c));
    world.despawn(a);
    EXPECT_FALSE(marked.single());
    EXPECT_FALSE(world.alive(a));
    // The freed index is handed out again, so an index alone cannot tell the old handle from the
    // new one.
    const auto reused = world.spawn(Position{9});
    EXPECT_EQ(reused.index, a.index);
    EXPECT_FALSE(marked.get(a));  // a stale handle never reaches the new entity
    EXPECT_FALSE(world.has<Position>(a));
}

TEST(Queries, GetOfOneComponentReachesOnlyLiveHandles) {
    fw::World world;
    const auto a = world.spawn(Position{1});
    const auto b = world.spawn(Position{2}, Speed{5});
    const fw::Tick spawned = world.change_tick();
    fw::Query<const Position> read(&world, 0, spawned);
    // Runs at a later tick than the spawns, so that its write can be told from their stamps.
    fw::Query<Position> write(&world, 0, spawned + 5);
    ASSERT_TRUE(read.get(b));
    EXPECT_EQ(std::get<0>(*read.get(b)).x, 2);
    EXPECT_FALSE(fw::Query<const Speed>(&world, 0, spawned).get(a));

    const std::vector<fw::Entity> gone{a};
    world.despawn_batch(gone);
    EXPECT_FALSE(read.get(a));
    const auto reused = world.spawn(Position{7});
    ASSERT_EQ(reused.index, a.index);
    EXPECT_FALSE(read.get(a));  // the stale handle never reaches the new entity
    EXPECT_FALSE(write.get(a));
    ASSERT_TRUE(read.get(reused));
    EXPECT_EQ(std::get<0>(*read.get(reused)).x, 7);

    // Writing through the handed-out Mut stamps the component at the query's tick.
    std::get<0>(*write.get(b)).write().x = 4;
    std::vector<int> changed;
    // The write is stamped spawned + 5, which is newer than spawned + 1. The reused entity also
    // has a Position, but its stamp from spawning is too old to match.
    fw::Query<const Position, fw::Changed<Position>>(&world, spawned + 1, spawned + 6)
        .each([&](const Position& p) { changed.push_back(p.x); });
    EXPECT_EQ(changed, (std::vector<int>{4}));
}

// The first term that is not a Without filter picks the store to walk, so moving terms around
// changes the walk but must not change the matches.
TEST(Queries, FiltersMatchTheSameEntitiesWhereverTheyStand) {
    fw::World world;
    world.spawn(Position{1}, Speed{10}, Marker{});
    world.spawn(Position{2}, Speed{20});
    world.spawn(Position{3});
    const fw::Tick now = world.change_tick();
    auto xs = [](auto query) {
        std::vector<int> out;
        query.each([&](const Position& p) { out.push_back(p.x); });
        // Walk order depends on the store that drives the query, so results are sorted before
        // comparing.
        std::sort(out.begin(), out.end());
        return out;
    };
    const std::vector<int> without_marker{2, 3};
    EXPECT_EQ(xs(fw::Query<const Position, fw::Without<Marker>>(&world, 0, now)), without_marker);
    // Without comes first but cannot drive the walk; the Position store does, as in the line
    // above.
    EXPECT_EQ(xs(fw::Query<fw::Without<Marker>, const Position>(&world, 0, now)), without_marker);
    const std::vector<int> with_speed{1, 2};
    // Here the Speed store drives, so the third entity is never visited.
    EXPECT_EQ(xs(fw::Query<fw::With<Speed>, const Position>(&world, 0, now)), with_speed);
    EXPECT_EQ(xs(fw::Query<fw::Changed<Speed>, const Position>(&world, 0, now)), with_speed);
    EXPECT_EQ(xs(fw::Query<fw::Added<Speed>, const Position>(&world, 0, now)), with_speed);
    EXPECT_EQ(
        xs(fw::Query<fw::Without<Marker>, fw::Changed<Speed>, const Position>(&world, 0, now)),
        std::vector<int>{2});
    // With the last run set to now, stamps from the spawns are not newer and nothing matches.
    EXPECT_EQ((fw::Query<fw::Changed<Position>, const Position>(&world, now, now).count()), 0u);
}

// The watcher appends one count per run to seen; the reader overwrites read_sum on each run.
struct ChangeLog {
    std::vector<int> seen;
    int read_sum = 0;
};
void writer_system(fw::Query<Speed> q) {
    q.each([](fw::Mut<Speed> s) { s.write().v += 1; });
}
// Every way of reading through Mut<T>: none of them counts as a write.
void reader_only_system(fw::Query<Speed> q, fw::ResMut<ChangeLog> log) {
    int sum = 0;
    q.each([&](fw::Mut<Speed> s) { sum += s.read().v + s->v + (*s).v; });
    // The loop above adds v three times and this adds it once more, so one entity yields 4 * v.
    // Item 1 is the component, since item 0 is the entity.
    if (auto one = q.single()) sum += std::get<1>(*one)->v;
    log->read_sum = sum;
}
void change_watcher(fw::Query<Speed, fw::Changed<Speed>> q, fw::ResMut<ChangeLog> log) {
    int n = 0;
    q.each([&](fw::Mut<Speed> s) {
        ++n;
        s.write().v += 100;  // its own write must not count for its next run
    });
    log->seen.push_back(n);
}

TEST(ChangeDetection, WrittenSinceLastRunByOthersOnly) {
    fw::App app;
    prepare(app);
    app.init_resource<ChangeLog>();
    app.world().spawn(Speed{0});
    bool write = true;
    app.add_systems(fw::Stage::Update,
                    fw::chain(fw::system("maybe writer",
                                         [&write](fw::Query<Speed> q) {
                                             // The flag is captured by reference, so flipping it
                                             // between updates switches the writing off and on
                                             // without rebuilding the schedule.
                                             if (write) writer_system(q);
                                         }),
                              fw::system<&reader_only_system>(), fw::system<&change_watcher>()));
    app.update();  // written by the writer: seen
    write = false;
    app.update();  // only the watcher's own write of its last run, and a read: not seen
    write = true;
    app.update();
    EXPECT_EQ(app.world().resource<ChangeLog>().seen, (std::vector<int>{1, 0, 1}));
    // Speed goes 0 to 1 (writer) to 101 (watcher) in the first update, stays 101 in the second,
    // and is 102 when the reader runs in the third.
    EXPECT_EQ(app.world().resource<ChangeLog>().read_sum, 4 * 102);  // the reader saw the entity
}

struct InsertSpeed {
    fw::Entity entity;
    bool insert = false;
};
// No query of its own: what it inserts is stamped with the tick of its run.
void inserts_speed(fw::Commands commands, fw::Res<InsertSpeed> what) {
    if (what->insert) commands.insert(what->entity, Speed{1});
}

TEST(ChangeDetection, WrittenByACommandOfASystemWithoutAQuery) {
    // Between the watcher's runs only systems without queries run: the inserter, and systems
    // that read and write resources alone.
    fw::App app;
    prepare(app);
    app.init_resource<ChangeLog>();
    const fw::Entity e = app.world().spawn(Speed{0});
    app.insert_resource(InsertSpeed{e, true});
    // The insert must be applied before the watcher runs in the same update. If it came later, the
    // third update would log 0 and the fourth 1.
    app.add_systems(fw::Stage::Update,
                    fw::chain(fw::system<&sys_a>(), fw::system<&inserts_speed>(),
                              fw::system<&sys_b>(), fw::system<&change_watcher>()));
    // In updates that insert nothing, the only recent write is the watcher's own from its previous
    // run, so it logs 0.
    for (const bool insert : {true, false, true, false}) {
        app.world().resource<InsertSpeed>().insert = insert;
        app.update();
    }
    EXPECT_EQ(app.world().resource<ChangeLog>().seen, (std::vector<int>{1, 0, 1, 0}));
}

}  // namespace
