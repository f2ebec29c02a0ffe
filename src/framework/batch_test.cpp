// Spawning many entities of one component at once, as the level loaders do.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "framework/app.hpp"

namespace fw = framework;

namespace {

struct Label {
    std::string text;
};

struct Tally {
    int count = 0;
};

struct Spawned {
    std::vector<fw::Entity> entities;
};

// Spawns three labels and, in the same run, sees their entities but not yet their components.
void spawn_three(fw::Commands commands, fw::ResMut<Spawned> spawned,
                 fw::Query<const Label> labels) {
    spawned->entities.push_back(commands.spawn());  // one spawned before, to show the order kept
    commands.spawn_batch(std::vector<Label>{{"a"}, {"b"}, {"c"}}, spawned->entities);
    EXPECT_EQ(spawned->entities.size(), 4u);
    for (const fw::Entity e : spawned->entities) EXPECT_FALSE(labels.contains(e));
}

void read_labels(fw::ResMut<Spawned> spawned, fw::Query<const Label> labels) {
    std::string seen;
    for (const fw::Entity e : spawned->entities) {
        if (auto label = labels.get(e)) seen += std::get<0>(*label).text;
    }
    EXPECT_EQ(seen, "abc");
}

TEST(SpawnBatch, AppendsTheEntitiesAtOnceAndTheComponentsArriveInOrderForTheNextSystem) {
    fw::App app;
    app.init_resource<Spawned>();
    app.add_systems(fw::Stage::Update, fw::chain(fw::system("spawn_three", &spawn_three),
                                                 fw::system("read_labels", &read_labels)));
    app.update();
    const auto& entities = app.world().resource<Spawned>().entities;
    ASSERT_EQ(entities.size(), 4u);
    for (const fw::Entity e : entities) EXPECT_TRUE(app.world().alive(e));
    EXPECT_EQ(app.world().get<Label>(entities[0]), nullptr);
    EXPECT_EQ(app.world().get<Label>(entities[3])->text, "c");
    EXPECT_EQ(app.world().try_store<Label>()->entities.size(), 3u);
}

TEST(SpawnBatch, InsertSkipsADespawnedEntityAndNeverReachesTheOneThatTakesItsIndex) {
    fw::World world;
    const fw::Entity kept = world.spawn_empty();
    const fw::Entity gone = world.spawn_empty();
    world.despawn(gone);
    const fw::Entity reused = world.spawn_empty();
    ASSERT_EQ(reused.index, gone.index);
    world.insert_batch(std::vector<fw::Entity>{kept, gone}, std::vector<Label>{{"kept"}, {"gone"}});
    ASSERT_NE(world.get<Label>(kept), nullptr);
    EXPECT_EQ(world.get<Label>(kept)->text, "kept");
    EXPECT_EQ(world.get<Label>(gone), nullptr);
    EXPECT_EQ(world.get<Label>(reused), nullptr);
}

// The queued batch lands in an empty store whole, or entity by entity when one of its entities
// was despawned before the queue ran; either way a later despawn finds every component.
TEST(SpawnBatch, QueuedIntoAnEmptyStoreLandsWholeOrWithoutTheEntitiesDespawnedMeanwhile) {
    for (const bool despawn_one : {false, true}) {
        fw::World world;
        fw::Commands commands(&world);
        std::vector<fw::Entity> spawned;
        commands.spawn_batch(std::vector<Label>{{"a"}, {"b"}, {"c"}}, spawned);
        if (despawn_one) world.despawn(spawned[1]);
        world.apply_commands();
        for (std::size_t i = 0; i < spawned.size(); ++i) {
            const Label* label = world.get<Label>(spawned[i]);
            if (despawn_one && i == 1) {
                EXPECT_EQ(label, nullptr);
            } else {
                ASSERT_NE(label, nullptr) << despawn_one << i;
                EXPECT_EQ(label->text, std::string(1, char('a' + i))) << despawn_one;
            }
        }
        std::vector<fw::Entity> live{spawned[0], spawned[2]};
        if (!despawn_one) live.push_back(spawned[1]);
        world.despawn_batch(live);
        EXPECT_TRUE(world.try_store<Label>()->entities.empty()) << despawn_one;
        // The next batch, in the emptied store, is found as well.
        std::vector<fw::Entity> next;
        commands.spawn_batch(std::vector<Label>{{"x"}, {"y"}}, next);
        world.apply_commands();
        ASSERT_NE(world.get<Label>(next[1]), nullptr);
        EXPECT_EQ(world.get<Label>(next[1])->text, "y");
        EXPECT_EQ(world.try_store<Label>()->entities, next) << despawn_one;
    }
}

// The labels of the entities, "-" for one without; and the store's own count.
std::string labels_of(fw::World& world, const std::vector<fw::Entity>& entities) {
    std::string seen;
    for (const fw::Entity e : entities) {
        const Label* label = world.get<Label>(e);
        seen += label ? label->text : "-";
    }
    return seen;
}

TEST(InsertBatch, AnEmptyOrAFilledStoreEndsWithTheLastValueOfEveryLiveEntity) {
    struct Case {
        const char* name;
        bool filled_before;      // b already has "old" and c has "c0"
        std::vector<int> batch;  // entity numbers of a, b, c, d; 3 (d) is despawned first
        std::string expected;    // labels of a, b, c, d afterwards
        std::size_t stored;
    };
    const std::vector<Case> cases{
        {"empty store, distinct entities", false, {0, 1, 2}, "012-", 3},
        {"empty store, an entity twice", false, {0, 1, 0}, "21--", 2},
        {"empty store, a despawned entity", false, {0, 3, 2}, "0-2-", 2},
        {"filled store, replaced and appended", true, {0, 1}, "01c0-", 3},
    };
    for (const Case& c : cases) {
        fw::World world;
        std::vector<fw::Entity> all;
        for (int i = 0; i < 4; ++i) all.push_back(world.spawn_empty());
        world.despawn(all[3]);
        if (c.filled_before) {
            world.insert(all[1], Label{"old"});
            world.insert(all[2], Label{"c0"});
        }
        const fw::Tick tick = world.increment_change_tick();
        std::vector<fw::Entity> entities;
        std::vector<Label> values;
        for (std::size_t i = 0; i < c.batch.size(); ++i) {
            entities.push_back(all[c.batch[i]]);
            values.push_back({std::to_string(i)});
        }
        world.insert_batch(entities, std::move(values));
        EXPECT_EQ(labels_of(world, all), c.expected) << c.name;
        EXPECT_EQ(world.try_store<Label>()->entities.size(), c.stored) << c.name;
        // The batch counts as added in its tick, for change detection.
        std::size_t added = 0;
        fw::Query<const Label, fw::Added<Label>>(&world, tick - 1, tick).each([&](const Label&) {
            ++added;
        });
        EXPECT_EQ(added, c.filled_before ? 1u : c.stored) << c.name;
        // Every position the store recorded holds: removing one leaves the others found.
        world.remove<Label>(all[0]);
        std::string after = c.expected;
        after[0] = '-';
        EXPECT_EQ(labels_of(world, all), after) << c.name;
    }
}

// A batch built in batch_values lands whole whether or not the store holds components, and
// never takes the memory of components still held.
TEST(BatchValues, AreStoredRightWhetherTheStoreIsEmptyOrStillHoldsComponents) {
    fw::World world;
    fw::Commands commands(&world);
    std::vector<fw::Entity> first;
    commands.spawn_batch(std::vector<Label>{{"a"}, {"b"}, {"c"}}, first);
    world.apply_commands();
    // The store still holds "c": the list it gives has no room taken from it.
    world.despawn_batch(std::vector<fw::Entity>{first[0], first[1]});
    std::vector<Label> beside = commands.batch_values<Label>(2);
    EXPECT_TRUE(beside.empty());
    ASSERT_NE(world.get<Label>(first[2]), nullptr);
    EXPECT_EQ(world.get<Label>(first[2])->text, "c");
    beside.push_back({"d"});
    std::vector<fw::Entity> second;
    commands.spawn_batch(std::move(beside), second);
    world.apply_commands();
    EXPECT_EQ(labels_of(world, {first[2], second[0]}), "cd");
    // Emptied, its memory is reused for the next batch.
    world.despawn_batch(std::vector<fw::Entity>{first[2], second[0]});
    std::vector<Label> reused = commands.batch_values<Label>(3);
    EXPECT_GE(reused.capacity(), 3u);
    for (const char* text : {"x", "y", "z"}) reused.push_back({text});
    std::vector<fw::Entity> third;
    commands.spawn_batch(std::move(reused), third);
    world.apply_commands();
    EXPECT_EQ(labels_of(world, third), "xyz");
    EXPECT_EQ(labels_of(world, first), "---");
    EXPECT_EQ(world.try_store<Label>()->entities.size(), 3u);
}

// A batch that stays empty (a list without records) leaves the memory it took in the emptied
// store, so that the next batch is built there instead of in new memory.
TEST(BatchValues, ThatStayEmptyLeaveTheStoresMemoryForTheNextBatch) {
    fw::World world;
    fw::Commands commands(&world);
    std::vector<fw::Entity> first;
    commands.spawn_batch(std::vector<Label>{{"a"}, {"b"}, {"c"}}, first);
    world.apply_commands();
    world.despawn_batch(first);
    std::vector<fw::Entity> none;
    commands.spawn_batch(commands.batch_values<Label>(0), none);
    world.apply_commands();
    EXPECT_TRUE(none.empty());
    EXPECT_GE(world.try_store<Label>()->values.capacity(), 3u);
    std::vector<Label> next = commands.batch_values<Label>(2);
    EXPECT_GE(next.capacity(), 3u);
    for (const char* text : {"x", "y"}) next.push_back({text});
    std::vector<fw::Entity> second;
    commands.spawn_batch(std::move(next), second);
    world.apply_commands();
    EXPECT_EQ(labels_of(world, second), "xy");
    EXPECT_EQ(labels_of(world, first), "---");
}

struct Weight {
    int grams = 0;
};

// A component whose values an emptied store keeps for the next batch.
struct Kept {
    static constexpr bool reuse_values = true;
    std::string text;
};

TEST(ReusableValues, AnEmptiedStoreLendsItsValuesToTheNextBatchAndShowsNoneOfThem) {
    fw::World world;
    fw::Commands commands(&world);
    std::vector<fw::Entity> first;
    commands.spawn_batch(std::vector<Kept>{{"a"}, {"b"}, {"c"}}, first);
    world.apply_commands();
    world.despawn_batch(first);
    ASSERT_TRUE(world.try_store<Kept>()->entities.empty());
    for (const fw::Entity e : first) EXPECT_EQ(world.get<Kept>(e), nullptr);
    // More than the store kept: the rest are default values. Each is set, as a loader does.
    std::vector<Kept> next = commands.reusable_values<Kept>(4);
    ASSERT_EQ(next.size(), 4u);
    EXPECT_EQ(next[3].text, "");
    for (std::size_t i = 0; i < next.size(); ++i) next[i].text = std::string(1, char('w' + i));
    std::vector<fw::Entity> second;
    commands.spawn_batch(std::move(next), second);
    world.apply_commands();
    std::string seen;
    for (const fw::Entity e : second) seen += world.get<Kept>(e)->text;
    EXPECT_EQ(seen, "wxyz");
    // Fewer after more: only the new values are seen, each counted as added in its tick, and
    // the kept values that no batch took stay out of every query.
    world.despawn_batch(second);
    EXPECT_EQ(fw::Query<const Kept>(&world, 0, world.change_tick()).count(), 0u);
    const fw::Tick tick = world.increment_change_tick();
    std::vector<Kept> fewer = commands.reusable_values<Kept>(2);
    ASSERT_EQ(fewer.size(), 2u);
    fewer[0].text = "p";
    fewer[1].text = "q";
    std::vector<fw::Entity> third;
    commands.spawn_batch(std::move(fewer), third);
    world.apply_commands();
    std::string queried;
    fw::Query<const Kept, fw::Added<Kept>>(&world, tick - 1, tick).each([&](const Kept& k) {
        queried += k.text;
    });
    EXPECT_EQ(queried, "pq");
    EXPECT_EQ(fw::Query<const Kept>(&world, 0, tick).count(), 2u);
    for (const fw::Entity e : second) EXPECT_EQ(world.get<Kept>(e), nullptr);
    // While the store holds components, and for a type that keeps nothing, the values are new.
    EXPECT_EQ(commands.reusable_values<Kept>(2)[0].text, "");
    std::vector<fw::Entity> labels;
    commands.spawn_batch(std::vector<Label>{{"p"}, {"q"}}, labels);
    world.apply_commands();
    world.despawn_batch(labels);
    const std::vector<Label> fresh = commands.reusable_values<Label>(2);
    ASSERT_EQ(fresh.size(), 2u);
    EXPECT_EQ(fresh[0].text + fresh[1].text, "");
}

// A store emptied by a despawn batch, whether the batch is the store's own list or the same
// entities in another order, holds nothing for the old handles, and takes new entities at the
// freed indexes as any store does: by a batch (also one that lists an entity twice) or one by
// one.
TEST(DespawnBatch, AStoreEmptiedWholeFindsNothingOfTheOldEntitiesAndTakesNewOnesAtTheirIndexes) {
    enum class Refill { Batch, BatchWithATwice, OneByOne };
    struct Case {
        const char* name;
        bool reversed;  // the despawned list in the other order than the store's
        Refill refill;
        std::string expected;  // labels of the four new entities
        std::size_t stored;
    };
    const std::vector<Case> cases{
        {"own list, batch", false, Refill::Batch, "0123", 4},
        {"own list, an entity twice", false, Refill::BatchWithATwice, "21--", 2},
        {"own list, one by one", false, Refill::OneByOne, "0123", 4},
        {"other order, batch", true, Refill::Batch, "0123", 4},
        {"other order, an entity twice", true, Refill::BatchWithATwice, "21--", 2},
    };
    for (const Case& c : cases) {
        fw::World world;
        std::vector<fw::Entity> old;
        world.spawn_empty_batch(4, old);
        world.insert_batch(old, std::vector<Label>{{"a"}, {"b"}, {"c"}, {"d"}});
        std::vector<fw::Entity> despawned = old;
        if (c.reversed) std::reverse(despawned.begin(), despawned.end());
        world.despawn_batch(despawned);
        EXPECT_EQ(world.try_store<Label>()->entities.size(), 0u) << c.name;
        std::vector<fw::Entity> fresh;
        world.spawn_empty_batch(4, fresh);
        EXPECT_EQ(labels_of(world, fresh), "----") << c.name;
        if (c.refill == Refill::OneByOne) {
            for (std::size_t i = 0; i < fresh.size(); ++i)
                world.insert(fresh[i], Label{std::to_string(i)});
        } else {
            std::vector<fw::Entity> batch = fresh;
            if (c.refill == Refill::BatchWithATwice) batch = {fresh[0], fresh[1], fresh[0]};
            std::vector<Label> values;
            for (std::size_t i = 0; i < batch.size(); ++i) values.push_back({std::to_string(i)});
            world.insert_batch(batch, std::move(values));
        }
        EXPECT_EQ(labels_of(world, fresh), c.expected) << c.name;
        EXPECT_EQ(labels_of(world, old), "----") << c.name;
        EXPECT_EQ(world.try_store<Label>()->entities.size(), c.stored) << c.name;
        // Every position recorded holds: removing the first leaves the others found.
        world.remove<Label>(fresh[0]);
        std::string after = c.expected;
        after[0] = '-';
        EXPECT_EQ(labels_of(world, fresh), after) << c.name;
        EXPECT_EQ(labels_of(world, old), "----") << c.name;
    }
}

TEST(DespawnBatch, RemovesEveryComponentOfTheListedEntitiesAndLeavesTheOthersIntact) {
    fw::World world;
    std::vector<fw::Entity> all;
    for (int i = 0; i < 6; ++i) all.push_back(world.spawn(Label{std::string(1, char('a' + i))}));
    world.insert(all[1], Weight{10});
    world.insert(all[4], Weight{40});
    const fw::Entity other = world.spawn(Weight{99});
    // A store no larger than the batch, whose first components go and whose last one stays.
    for (const std::size_t i : {0, 2, 3}) world.insert(all[i], Tally{static_cast<int>(i)});
    world.despawn_batch(std::vector<fw::Entity>{all[4], all[0], all[2], all[5]});
    ASSERT_EQ(world.try_store<Tally>()->entities.size(), 1u);
    EXPECT_EQ(world.get<Tally>(all[3])->count, 3);
    for (const std::size_t gone : {0, 2, 4, 5}) EXPECT_FALSE(world.alive(all[gone])) << gone;
    EXPECT_EQ(world.entity_count(), 3u);
    ASSERT_TRUE(world.alive(all[1]) && world.alive(all[3]));
    EXPECT_EQ(world.get<Label>(all[1])->text, "b");
    EXPECT_EQ(world.get<Label>(all[3])->text, "d");
    EXPECT_EQ(world.get<Weight>(all[1])->grams, 10);
    EXPECT_EQ(world.get<Weight>(other)->grams, 99);
    EXPECT_EQ(world.try_store<Label>()->entities.size(), 2u);
    EXPECT_EQ(world.try_store<Weight>()->entities.size(), 2u);
    // The freed indexes come back as new entities, without the old components.
    const fw::Entity fresh = world.spawn_empty();
    EXPECT_EQ(world.get<Label>(fresh), nullptr);
    EXPECT_EQ(world.get<Weight>(fresh), nullptr);
}

// Many component types, so that some stores come after the first 64.
template <int N>
struct Tag {
    int value = N;
};

template <int... N>
void insert_tags(fw::World& world, fw::Entity e, std::integer_sequence<int, N...>) {
    (world.insert(e, Tag<N>{}), ...);
}

template <int... N>
std::size_t stored_tags(fw::World& world, std::integer_sequence<int, N...>) {
    return (world.try_store<Tag<N>>()->entities.size() + ...);
}

TEST(Despawn, ReachesEveryStoreThatHoldsTheEntityAlsoPastTheFirst64) {
    constexpr auto tags = std::make_integer_sequence<int, 70>{};
    fw::World world;
    const fw::Entity first = world.spawn_empty();
    insert_tags(world, first, tags);  // creates the 70 stores in order
    const fw::Entity kept = world.spawn(Tag<3>{}, Tag<66>{});
    // Each entity in a few stores below and past 64, by single inserts and by a batch into a
    // store that holds components already.
    std::vector<fw::Entity> batch;
    for (int i = 0; i < 3; ++i) {
        batch.push_back(world.spawn(Tag<0>{}, Tag<64>{}, Tag<69>{}));
        world.insert(batch.back(), Tag<63>{});
    }
    world.insert_batch(batch, std::vector<Tag<30>>(3));
    world.insert_batch(batch, std::vector<Tag<67>>(3));
    EXPECT_TRUE(world.despawn(first));
    EXPECT_EQ(stored_tags(world, tags), 2u + 3u * 6u);
    world.despawn_batch(batch);
    EXPECT_EQ(stored_tags(world, tags), 2u);
    EXPECT_NE(world.get<Tag<3>>(kept), nullptr);
    EXPECT_NE(world.get<Tag<66>>(kept), nullptr);
    // An index taken again starts with no store: its despawn leaves the other entity alone.
    const fw::Entity reused = world.spawn(Tag<5>{});
    world.despawn(reused);
    EXPECT_EQ(stored_tags(world, tags), 2u);
    EXPECT_TRUE(world.despawn(kept));
    EXPECT_EQ(stored_tags(world, tags), 0u);
}

TEST(SpawnEmptyBatch, GivesTheEntitiesThatSingleSpawnsWouldGive) {
    // Two worlds with the same history: some indexes freed, some of them twice.
    fw::World one, other;
    for (fw::World* world : {&one, &other}) {
        std::vector<fw::Entity> all;
        for (int i = 0; i < 6; ++i) all.push_back(world->spawn_empty());
        world->despawn(all[1]);
        world->despawn(all[4]);
        world->despawn(world->spawn_empty());  // index 4 again, one generation on
        world->despawn(all[2]);
    }
    std::vector<fw::Entity> single, batch{fw::Entity::placeholder()};
    for (int i = 0; i < 5; ++i) single.push_back(one.spawn_empty());
    other.spawn_empty_batch(5, batch);
    ASSERT_EQ(batch.size(), 6u);  // appended after what the list held
    EXPECT_EQ(std::vector<fw::Entity>(batch.begin() + 1, batch.end()), single);
    EXPECT_EQ(other.entity_count(), one.entity_count());
    for (const fw::Entity e : single) EXPECT_TRUE(other.alive(e));
    // Both go on alike after the batch.
    EXPECT_EQ(other.spawn_empty(), one.spawn_empty());
}

// The level's clear systems hand over their lists this way: the list is read where it is when
// the queue is applied, so that it is not copied, and emptied then with its memory kept.
TEST(DespawnBatchAndClear, DespawnsTheListAsItStandsWhenAppliedAndEmptiesItKeepingItsMemory) {
    fw::World world;
    fw::Commands commands(&world);
    std::vector<fw::Entity> listed;
    commands.spawn_batch(std::vector<Label>{{"a"}, {"b"}, {"c"}}, listed);
    const fw::Entity other = world.spawn(Label{"kept"});
    world.apply_commands();
    const std::vector<fw::Entity> before = listed;
    const std::size_t room = listed.capacity();
    commands.despawn_batch_and_clear(listed);
    // Until the queue is applied nothing has changed.
    EXPECT_EQ(listed, before);
    for (const fw::Entity e : before) EXPECT_TRUE(world.alive(e));
    world.apply_commands();
    EXPECT_TRUE(listed.empty());
    EXPECT_EQ(listed.capacity(), room);
    for (const fw::Entity e : before) EXPECT_FALSE(world.alive(e));
    EXPECT_EQ(labels_of(world, before), "---");
    EXPECT_EQ(world.get<Label>(other)->text, "kept");
    EXPECT_EQ(world.entity_count(), 1u);
    // An empty list queues nothing.
    commands.despawn_batch_and_clear(listed);
    EXPECT_FALSE(world.has_queued_commands());
}

// A list given to despawn_batch whole is despawned without a copy, and its memory serves the next
// list the world lends.
TEST(DespawnBatch, OfAListGivenWholeDespawnsItAndLendsItsMemoryOnce) {
    fw::World world;
    fw::Commands commands(&world);
    std::vector<fw::Entity> spawned;
    commands.spawn_batch(std::vector<Label>{{"a"}, {"b"}, {"c"}, {"d"}}, spawned);
    world.apply_commands();
    std::vector<fw::Entity> given = commands.entity_list();
    given.assign({spawned[3], spawned[1]});
    given.reserve(64);
    commands.despawn_batch(std::move(given));
    world.apply_commands();
    EXPECT_EQ(labels_of(world, spawned), "a-c-");
    EXPECT_EQ(world.entity_count(), 2u);
    EXPECT_GE(commands.entity_list().capacity(), 64u);
    // Given empty, it queues nothing.
    commands.despawn_batch(std::vector<fw::Entity>{});
    EXPECT_FALSE(world.has_queued_commands());
}

TEST(DespawnBatch, AnEntityThatNoLongerExistsIsAnInternalFailure) {
    fw::World world;
    const fw::Entity e = world.spawn_empty();
    EXPECT_EXIT(world.despawn_batch(std::vector<fw::Entity>{e, e}), testing::ExitedWithCode(101),
                "does not exist");
}

}  // namespace
