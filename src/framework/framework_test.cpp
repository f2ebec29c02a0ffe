/*
 * Drives small apps and worlds through their interface and compares what came out with a literal
 * expectation. Most tests build an App, insert the Log resource with prepare, add systems that
 * append to it, call update and then read the log, so run order shows as line order. Tests of
 * queries, raw events and commands use a World without an App and pass in the ticks, cursors or
 * apply_commands calls themselves. Death tests expect exit status 101, the status that fatal ends
 * the process with.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "framework/app.hpp"

namespace fw = framework;
using namespace std::chrono_literals;

namespace named_module::inner {
// Both probes have empty bodies because the tests look only at their names. This one has a plain
// qualified name; the next one has an anonymous namespace in its path.
void probe(fw::Commands) {}
namespace {
void hidden_probe(fw::Commands) {}
}  // namespace
}  // namespace named_module::inner

namespace {

// Two separate enum types, so that a set of one can be nested in a set of the other. Mode also
// serves as the state type in the state and condition tests.
FRAMEWORK_ENUM(Phase, std::uint8_t, Alpha, Beta, Gamma)
FRAMEWORK_ENUM(Mode, std::uint8_t, Idle, Busy, Done)

struct Log {
    std::vector<std::string> lines;
};
struct Position {
    int x = 0;
};
struct Speed {
    int v = 0;
};
// Carries no data; it is there for the With and Without filters to match on.
struct Marker {};
struct Ping {
    int n = 0;
};

// Has to run before the first update of an app whose systems take ResMut<Log>, since a missing
// resource ends the process. It may come after add_systems, as the SystemNames test shows.
void prepare(fw::App& app) { app.init_resource<Log>(); }

// Returns a reference to the live resource, so a test can also append to the log through it.
std::vector<std::string>& log_of(fw::App& app) { return app.world().resource<Log>().lines; }

// Systems named after what they log.
void sys_a(fw::ResMut<Log> log) { log->lines.push_back("a"); }
void sys_b(fw::ResMut<Log> log) { log->lines.push_back("b"); }
void sys_c(fw::ResMut<Log> log) { log->lines.push_back("c"); }
void sys_d(fw::ResMut<Log> log) { log->lines.push_back("d"); }

// ---------------------------------------------------------------------------------------------
// Plugins

struct Recorder {
    std::vector<std::string>* out;
};
struct InnerPlugin {
    // A pointer, since the build methods are const and the test reads the entries from its own
    // vector, which must outlive the calls into the plugins.
    std::vector<std::string>* out;
    void build(fw::App&) const { out->push_back("inner"); }
};
struct OuterPlugin {
    std::vector<std::string>* out;
    void build(fw::App& app) const {
        out->push_back("outer begin");
        // The nested plugin is built inside this call, which puts "inner" between the two lines
        // the outer plugin writes.
        app.add_plugins(InnerPlugin{out});
        out->push_back("outer end");
    }
    void finish(fw::App&) const { out->push_back("outer finish"); }
    void cleanup(fw::App&) const { out->push_back("outer cleanup"); }
};
struct SiblingPlugin {
    std::vector<std::string>* out;
    // Points at the test's flag, so the answer of ready can change after the plugin has been
    // handed to the app.
    bool* is_ready;
    void build(fw::App&) const { out->push_back("sibling"); }
    bool ready(fw::App&) const { return *is_ready; }
};

// Checks that a nested plugin is built before its parent's sibling. It also checks that one plugin
// answering false keeps the whole app from being ready, while plugins without a ready method do
// not hold it back.
TEST(Plugins, BuildDepthFirstBeforeTheNextSiblingAndReportReadiness) {
    std::vector<std::string> out;
    bool ready = false;
    fw::App app;
    app.add_plugins(OuterPlugin{&out}, SiblingPlugin{&out, &ready});
    EXPECT_EQ(out, (std::vector<std::string>{"outer begin", "inner", "outer end", "sibling"}));
    EXPECT_FALSE(app.plugins_ready());
    ready = true;
    EXPECT_TRUE(app.plugins_ready());
    app.finish_plugins();
    app.cleanup_plugins();
    // OuterPlugin is the one plugin here with finish and cleanup methods, so the last two entries
    // show that finishing comes before cleaning up.
    EXPECT_EQ(out.back(), "outer cleanup");
    EXPECT_EQ(out[out.size() - 2], "outer finish");
    // The outer plugin is listed first although InnerPlugin completes its build earlier, so the
    // names follow the order in which plugins were added.
    EXPECT_TRUE(app.plugin_names()[0].ends_with("::OuterPlugin"));
}

// ---------------------------------------------------------------------------------------------
// Ordering

TEST(Ordering, InsertionOrderChainsAndConstraints) {
    // One way of adding systems and the log expected after a single update.
    struct Case {
        const char* name;
        std::function<void(fw::App&)> add;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"insertion order",
         [](fw::App& a) {
             // The order c, a, b differs from the alphabet, so a sort by name could not pass for
             // insertion order.
             a.add_systems(fw::Stage::Update, fw::group(fw::system<&sys_c>(), fw::system<&sys_a>(),
                                                        fw::system<&sys_b>()));
         },
         {"c", "a", "b"}},
        {"after a later system",
         [](fw::App& a) {
             // The constraint names sys_c before that system has been added, so it can only be
             // resolved later. sys_a was added first but has to wait, which leaves b, c and then
             // a.
             a.add_systems(fw::Stage::Update, fw::system<&sys_a>().after(&sys_c));
             a.add_systems(fw::Stage::Update, fw::system<&sys_b>());
             a.add_systems(fw::Stage::Update, fw::system<&sys_c>());
         },
         {"b", "c", "a"}},
        {"before",
         [](fw::App& a) {
             a.add_systems(fw::Stage::Update,
                           fw::group(fw::system<&sys_a>(), fw::system<&sys_b>().before(&sys_a)));
         },
         {"b", "a"}},
        {"chain",
         [](fw::App& a) {
             a.add_systems(fw::Stage::Update, fw::chain(fw::system<&sys_c>(), fw::system<&sys_b>(),
                                                        fw::system<&sys_a>()));
         },
         {"c", "b", "a"}},
        {"chained sets",
         [](fw::App& a) {
             // The systems below are added as a, b, c, the reverse of the set chain, so the
             // expected c, b, a can come only from the order of the sets.
             a.configure_sets(fw::Stage::Update, fw::sets(Phase::Gamma, Phase::Beta, Phase::Alpha).chain());
             a.add_systems(fw::Stage::Update, fw::system<&sys_a>().in_set(Phase::Alpha));
             a.add_systems(fw::Stage::Update, fw::system<&sys_b>().in_set(Phase::Beta));
             a.add_systems(fw::Stage::Update, fw::system<&sys_c>().in_set(Phase::Gamma));
         },
         {"c", "b", "a"}},
        {"set after a system",
         [](fw::App& a) {
             // A constraint on a set binds its members: sys_a must wait for sys_d, while sys_b and
             // sys_d keep their insertion order, giving b, d, a.
             a.configure_sets(fw::Stage::Update, fw::sets(Phase::Alpha).after(&sys_d));
             a.add_systems(fw::Stage::Update,
                           fw::group(fw::system<&sys_a>().in_set(Phase::Alpha),
                                     fw::system<&sys_b>(), fw::system<&sys_d>()));
         },
         {"b", "d", "a"}},
        {"constraint on a missing system is ignored",
         [](fw::App& a) { a.add_systems(fw::Stage::Update, fw::system<&sys_a>().after(&sys_d)); },
         {"a"}},
        {"nested set through a parent",
         [](fw::App& a) {
             // sys_b belongs to Mode::Idle alone and gets its place after Phase::Alpha through the
             // parent set Beta. Without that inheritance, insertion order would give b before a.
             // The nesting is configured before the chain that uses the parent.
             a.configure_sets(fw::Stage::Update, fw::sets(Mode::Idle).in_set(Phase::Beta));
             a.configure_sets(fw::Stage::Update, fw::sets(Phase::Alpha, Phase::Beta).chain());
             a.add_systems(fw::Stage::Update, fw::system<&sys_b>().in_set(Mode::Idle));
             a.add_systems(fw::Stage::Update, fw::system<&sys_a>().in_set(Phase::Alpha));
         },
         {"a", "b"}},
    };
    for (const auto& c : cases) {
        // Each case gets a new app, so neither its systems nor its log lines reach the next one.
        fw::App app;
        prepare(app);
        c.add(app);
        app.update();
        EXPECT_EQ(log_of(app), c.expected) << c.name;
    }
}

TEST(OrderingDeathTest, CycleIsAnInternalFailure) {
    fw::App app;
        prepare(app);
        // Adding the two systems must not fail yet: this call is outside EXPECT_EXIT, so an exit
        // here would end the test process itself. The cycle is reported when update needs an
        // order.
        app.add_systems(fw::Stage::Update, fw::group(fw::system<&sys_a>().after(&sys_b),
                                                     fw::system<&sys_b>().after(&sys_a)));
        EXPECT_EXIT(app.update(), testing::ExitedWithCode(101), "ordering cycle");
}

// ---------------------------------------------------------------------------------------------
// Conditions

struct Counter {
    int evaluations = 0;
    bool answer = true;
};
// A condition takes parameters as a system does, here a writable resource in which it counts its
// own evaluations and finds the answer to give.
bool counted_condition(fw::ResMut<Counter> c) {
    ++c->evaluations;
    return c->answer;
}

// Puts one condition on two chained sets holding three systems, and counts evaluations to show
// that the sets share one answer per run instead of asking once per set or system.
TEST(Conditions, SetConditionIsEvaluatedOncePerRunWhenFirstDue) {
    fw::App app;
        prepare(app);
    app.init_resource<Counter>();
    app.configure_sets(fw::Stage::Update, fw::sets(Phase::Alpha, Phase::Beta)
                                              .chain()
                                              .run_if(fw::condition("counted", &counted_condition))
                                              .after(&sys_d));
    app.add_systems(fw::Stage::Update,
                    fw::group(fw::system<&sys_a>().in_set(Phase::Alpha),
                              fw::system<&sys_b>().in_set(Phase::Beta),
                              fw::system<&sys_c>().in_set(Phase::Beta), fw::system<&sys_d>()));
    app.update();
    // sys_d was added last but runs first, because both sets are ordered after it.
    EXPECT_EQ(log_of(app), (std::vector<std::string>{"d", "a", "b", "c"}));
    EXPECT_EQ(app.world().resource<Counter>().evaluations, 1);
    app.world().resource<Counter>().answer = false;
    app.update();
    // Four lines come from the first update and one from this one, which makes five.
    EXPECT_EQ(log_of(app).size(), 5u);  // only d ran
    // A false answer is shared just as a true one is: the second run adds a single evaluation for
    // both sets.
    EXPECT_EQ(app.world().resource<Counter>().evaluations, 2);
}

TEST(Conditions, StateEventNotAndCombinations) {
    struct Case {
        const char* name;
        // Built before any app exists; the condition meets its event store and state only when the
        // app of its case runs it.
        fw::Condition condition;
        bool send;
        Mode mode;
        bool expect_run;
    };
    // Each kind of condition appears with an outcome of both true and false, except not_, which
    // has just the true one. In "and, one" the state matches and the event is missing, so a single
    // true operand must not be enough.
    const std::vector<Case> cases = {
        {"event pending, sent", fw::event_pending<Ping>(), true, Mode::Idle, true},
        {"event pending, none", fw::event_pending<Ping>(), false, Mode::Idle, false},
        {"in state, equal", fw::in_state(Mode::Busy), false, Mode::Busy, true},
        {"in state, other", fw::in_state(Mode::Busy), false, Mode::Idle, false},
        {"not in state", fw::not_(fw::in_state(Mode::Busy)), false, Mode::Idle, true},
        {"and, both", fw::and_(fw::in_state(Mode::Done), fw::event_pending<Ping>()), true, Mode::Done, true},
        {"and, one", fw::and_(fw::in_state(Mode::Done), fw::event_pending<Ping>()), false, Mode::Done, false},
    };
    for (const auto& c : cases) {
        fw::App app;
        prepare(app);
        app.add_event<Ping>();
        app.init_state(c.mode);
        app.add_systems(fw::Stage::Update, fw::system<&sys_a>().run_if(c.condition));
        if (c.send) app.world().send_event(Ping{});
        app.update();
        EXPECT_EQ(log_of(app).size(), c.expect_run ? 1u : 0u) << c.name;
    }
}

// The condition and the system read the same events through separate cursors. Were the cursor
// shared, the condition would mark both events read and the system would count 0 instead of 2.
TEST(Conditions, EventConditionConsumesForItselfOnly) {
    fw::App app;
        prepare(app);
    app.add_event<Ping>();
    int seen_by_system = 0;
    app.add_systems(fw::Stage::Update, fw::system("reader", [&seen_by_system](fw::EventReader<Ping> r) {
                                           seen_by_system += static_cast<int>(r.read().size());
                                       }).run_if(fw::event_pending<Ping>()));
    app.world().send_event(Ping{1});
    app.world().send_event(Ping{2});
    app.update();
    EXPECT_EQ(seen_by_system, 2);
    app.update();  // the events are still held, but both readers have read them
    // The total stays at 2, so neither event was delivered to the system a second time.
    EXPECT_EQ(seen_by_system, 2);
}

// ---------------------------------------------------------------------------------------------
// Events

TEST(Events, LifetimeWithAndWithoutFixedSteps) {
    // An event sent before an update can be read in that update and the next, not later; an
    // event read in the fixed step waits for frames without fixed steps.
    fw::ManualClock clock;
    fw::App app;
        prepare(app);
    app.set_clock(clock.clock());
    app.set_fixed_step_hz(35.0);
    app.add_event<Ping>();
    // A type of its own, because read_in_fixed_step belongs to the event store of one type: Ping
    // has no fixed-step reader and keeps expiring by frames.
    struct FixedPing {};
    app.add_event<FixedPing>();
    int fixed_seen = 0;
    // The test sets no flag by hand, so adding an EventReader<FixedPing> system to FixedUpdate is
    // what makes this event type wait for fixed steps.
    app.add_systems(fw::Stage::FixedUpdate, fw::system("fixed reader", [&fixed_seen](fw::EventReader<FixedPing> r) {
                        fixed_seen += static_cast<int>(r.read().size());
                    }));
    app.update();  // first frame: no time passes
    app.world().send_event(Ping{});
    app.world().send_event(FixedPing{});
    for (int frame = 0; frame < 10; ++frame) {
        app.update();  // time stands still: no fixed step
        const bool ping_held = !app.world().events<Ping>().empty();
        EXPECT_EQ(ping_held, frame == 0) << frame;
        EXPECT_FALSE(app.world().events<FixedPing>().empty()) << frame;
    }
    EXPECT_EQ(fixed_seen, 0);
    // Advances by exactly one step, so that the next update runs the fixed stage once.
    clock.advance(app.world().resource<fw::FixedTime>().step);
    app.update();
    EXPECT_EQ(fixed_seen, 1);
    app.update();  // without a fixed step the buffers of FixedPing stay as they are
    app.update();
    EXPECT_FALSE(app.world().events<FixedPing>().empty());
    // An event goes with the second swap of its buffers, and these buffers swap only in frames
    // with a fixed step. Advancing one step before each of the two updates supplies such frames,
    // after which the event must be gone.
    clock.advance(app.world().resource<fw::FixedTime>().step);
    app.update();
    clock.advance(app.world().resource<fw::FixedTime>().step);
    app.update();
    EXPECT_TRUE(app.world().events<FixedPing>().empty());
    // Still 1 after further fixed steps: the reader's cursor had already passed the event.
    EXPECT_EQ(fixed_seen, 1);
}

TEST(Events, ReadersHaveTheirOwnCursorsAndStorageKeepsCapacity) {
    fw::World world;
    auto& events = world.add_event<Ping>();
    // A cursor is the number of the next event to read, and numbering starts at 0, so both readers
    // begin with everything unread. The readers keep pointers to these variables.
    std::uint64_t first_cursor = 0, second_cursor = 0;
    fw::EventReader<Ping> first(&events, &first_cursor), second(&events, &second_cursor);
    events.send(Ping{1});
    EXPECT_EQ(first.read().size(), 1u);
    events.send(Ping{2});
    events.update();
    events.send(Ping{3});
    std::vector<int> got;
    // The first reader's cursor is 1. Ping{1} and Ping{2} are now in the older buffer, which
    // starts at event number 0, so one is skipped there. Ping{3} has number 2 and follows from the
    // newer buffer: the range runs across both.
    for (const Ping& p : first.read()) got.push_back(p.n);
    EXPECT_EQ(got, (std::vector<int>{2, 3}));
    // The second reader has read nothing, yet last returns the newest event and marks the two
    // before it read as well, leaving the reader empty.
    EXPECT_EQ(second.last()->n, 3);
    EXPECT_TRUE(second.is_empty());
    events.update();
    events.update();
    EXPECT_TRUE(events.empty());
    // A swap exchanges the two vectors, so the sends of successive rounds fill them in turn. Three
    // rounds let both grow to hold 100 events before the capacity is noted.
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 100; ++i) events.send(Ping{i});
        events.update();
    }
    // The sum is compared because an odd number of swaps leaves the two vectors in exchanged
    // places, which could change each single capacity without any allocation.
    const auto capacity = events.older.capacity() + events.newer.capacity();
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 100; ++i) events.send(Ping{i});
        events.update();
    }
    EXPECT_EQ(events.older.capacity() + events.newer.capacity(), capacity);
    // The last update moved the round's 100 events into the older buffer, whose front is Ping{0}.
    EXPECT_EQ(events.first()->n, 0);
}

// ---------------------------------------------------------------------------------------------
// Entities, queries, commands, change detection

TEST(Queries, FiltersSingleAndGet) {
    fw::World world;
    const auto a = world.spawn(Position{1}, Speed{10}, Marker{});
    const auto b = world.spawn(Position{2}, Speed{20});
    const auto c = world.spawn(Position{3});
    // The 0 is the tick of the last run and the other is the current tick, the two between which
    // Changed and Added look. The filters used here do not depend on them.
    fw::Query<const Position, fw::With<Speed>, fw::Without<Marker>> q(&world, 0, world.change_tick());
    std::vector<int> xs;
    q.each([&](const Position& p) { xs.push_back(p.x); });
    EXPECT_EQ(xs, (std::vector<int>{2}));
    auto only = q.single();
    ASSERT_TRUE(only);
    // Element 0 of a query's result is the entity; the components follow it.
    EXPECT_EQ(std::get<0>(*only), b);
    fw::Query<const Position> all(&world, 0, world.change_tick());
    EXPECT_FALSE(all.single());  // three of them
    EXPECT_EQ(all.count(), 3u);
    fw::Query<const Position, fw::With<Marker>> marked(&world, 0, world.change_tick());
    EXPECT_TRUE(marked.get(a));
    // This entity is alive but has no Marker, so get applies the filters as well and gives
    // nothing.
    EXPECT_FALSE(marked.get(c));
    world.despawn(a);
    EXPECT_FALSE(marked.single());
    EXPECT_FALSE(world.alive(a));
    // The table slot freed by the despawn is used again, so the index is equal and only the
    // generation tells the two entities apart.
    const auto reused = world.spawn(Position{9});
    EXPECT_EQ(reused.index, a.index);
    EXPECT_FALSE(marked.get(a));  // a stale handle never reaches the new entity
    // The new entity at this index does have a Position, so a check by index alone would wrongly
    // answer yes.
    EXPECT_FALSE(world.has<Position>(a));
}

// Runs the same filters before and after the fetched component, to show that their place in the
// argument list changes nothing.
TEST(Queries, FiltersMatchTheSameEntitiesWhereverTheyStand) {
    fw::World world;
    world.spawn(Position{1}, Speed{10}, Marker{});
    world.spawn(Position{2}, Speed{20});
    world.spawn(Position{3});
    const fw::Tick now = world.change_tick();
    // Sorts the values, so the comparisons do not depend on the order in which a query visits
    // entities.
    auto xs = [](auto query) {
        std::vector<int> out;
        query.each([&](const Position& p) { out.push_back(p.x); });
        std::sort(out.begin(), out.end());
        return out;
    };
    const std::vector<int> without_marker{2, 3};
    EXPECT_EQ(xs(fw::Query<const Position, fw::Without<Marker>>(&world, 0, now)), without_marker);
    EXPECT_EQ(xs(fw::Query<fw::Without<Marker>, const Position>(&world, 0, now)), without_marker);
    const std::vector<int> with_speed{1, 2};
    EXPECT_EQ(xs(fw::Query<fw::With<Speed>, const Position>(&world, 0, now)), with_speed);
    // With a last run at tick 0, spawning counts both as a change and as an addition, so both
    // entities with Speed match here and in the next check.
    EXPECT_EQ(xs(fw::Query<fw::Changed<Speed>, const Position>(&world, 0, now)), with_speed);
    EXPECT_EQ(xs(fw::Query<fw::Added<Speed>, const Position>(&world, 0, now)), with_speed);
    // Changed<Speed> alone would give 1 and 2; the Marker filter then takes away 1.
    EXPECT_EQ(xs(fw::Query<fw::Without<Marker>, fw::Changed<Speed>, const Position>(&world, 0, now)),
              std::vector<int>{2});
    // The last run is set to the current tick, and nothing was written after it, so nothing counts
    // as changed. The extra parentheses keep the commas of the template arguments from splitting
    // the macro's arguments.
    EXPECT_EQ((fw::Query<fw::Changed<Position>, const Position>(&world, now, now).count()), 0u);
}

TEST(Commands, OrderedSystemsSeeEarlierSpawnsAndDespawns) {
    fw::App app;
        prepare(app);
    fw::Entity spawned;
    // Starts at -1 so that a reader that never ran differs from one that ran and found no entity,
    // which would leave 0.
    int seen = -1;
    // Commands are queued, so the reader finds the entity only if the spawner's queue is applied
    // before it runs. The handle is available at once, which lets the despawner name the entity
    // later in the chain.
    app.add_systems(fw::Stage::Update,
                    fw::chain(fw::system("spawner", [&](fw::Commands c) { spawned = c.spawn(Position{7}); }),
                              fw::system("reader", [&](fw::Query<const Position> q) {
                                  seen = 0;
                                  q.each([&](const Position& p) { seen += p.x; });
                              }),
                              fw::system("despawner", [&](fw::Commands c) { c.despawn(spawned); })));
    app.update();
    EXPECT_EQ(seen, 7);
    // The despawn is applied before update returns, although no later system in the chain needed
    // it.
    EXPECT_EQ(app.world().entity_count(), 0u);
}

TEST(CommandsDeathTest, DespawnOfAMissingEntityIsAnInternalFailure) {
    fw::World world;
    const auto e = world.spawn(Position{});
    world.despawn(e);
    // Queuing a despawn of a dead entity does not fail; the failure comes when the queue is
    // applied, which is why only that call is wrapped below.
    fw::Commands(&world).despawn(e);
    EXPECT_EXIT(world.apply_commands(), testing::ExitedWithCode(101), "does not exist");
}

TEST(Commands, ResourceFromTheWorldUnlessPresentAndItsErrors) {
    struct Made {
        int value;
    };
    fw::World world;
    std::vector<std::string> errors;
    // Collects the errors of failing commands, so that the test can go on and compare them.
    world.set_command_error_handler([&](fw::World&, std::string e) { errors.push_back(std::move(e)); });
    fw::Commands commands(&world);
    commands.init_resource_with<Made>([](fw::World&) -> fw::Result<Made> { return Made{1}; });
    // The resource exists by the time this command is applied, so its value 2 must not replace the
    // 1.
    commands.init_resource_with<Made>([](fw::World&) -> fw::Result<Made> { return Made{2}; });
    struct Other {};
    // A factory that fails leaves no resource behind, and its error text reaches the handler
    // unchanged.
    commands.init_resource_with<Other>([](fw::World&) -> fw::Result<Other> { return fw::fail("no such lump"); });
    world.apply_commands();
    EXPECT_EQ(world.resource<Made>().value, 1);
    EXPECT_FALSE(world.contains_resource<Other>());
    EXPECT_EQ(errors, (std::vector<std::string>{"no such lump"}));
}

struct ChangeLog {
    // One entry for each run of change_watcher: the number of entities it found changed.
    std::vector<int> seen;
    // Overwritten by each run of reader_only_system, so it holds the sum of the latest run only.
    int read_sum = 0;
};
void writer_system(fw::Query<Speed> q) {
    // Access through write is what marks the component as changed.
    q.each([](fw::Mut<Speed> s) { s.write().v += 1; });
}
// Every way of reading through Mut<T>: none of them counts as a write.
void reader_only_system(fw::Query<Speed> q, fw::ResMut<ChangeLog> log) {
    int sum = 0;
    // Reads the value in three ways, and the single query below adds a fourth, so with one entity
    // the sum is four times its value.
    q.each([&](fw::Mut<Speed> s) { sum += s.read().v + s->v + (*s).v; });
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

// The value goes 0, 1, 101 in the first update, stays at 101 in the second and goes to 102 and
// then 202 in the third. The reader runs between writer and watcher and so last sees 102, hence
// the sum of 4 * 102. Any read counted as a write would turn the middle entry of seen into 1.
TEST(ChangeDetection, WrittenSinceLastRunByOthersOnly) {
    fw::App app;
        prepare(app);
    app.init_resource<ChangeLog>();
    app.world().spawn(Speed{0});
    bool write = true;
    app.add_systems(fw::Stage::Update,
                    fw::chain(fw::system("maybe writer",
                                         [&write](fw::Query<Speed> q) {
                                             // With the flag off, the system still takes a query
                                             // with write access but writes nothing; holding such
                                             // access must not count as a change.
                                             if (write) writer_system(q);
                                         }),
                              fw::system<&reader_only_system>(), fw::system<&change_watcher>()));
    app.update();  // written by the writer: seen
    write = false;
    app.update();  // only the watcher's own write of its last run, and a read: not seen
    write = true;
    app.update();
    EXPECT_EQ(app.world().resource<ChangeLog>().seen, (std::vector<int>{1, 0, 1}));
    EXPECT_EQ(app.world().resource<ChangeLog>().read_sum, 4 * 102);  // the reader saw the entity
}

// ---------------------------------------------------------------------------------------------
// Resources and the internal failure

struct FromWorld {
    int log_lines;
    // Notes how many log lines existed at the time of creation, which shows which of two
    // init_resource calls made the value.
    static FromWorld from_world(fw::World& w) { return FromWorld{static_cast<int>(w.resource<Log>().lines.size())}; }
};

TEST(Resources, InitUnlessPresentFromTheWorld) {
    fw::App app;
        prepare(app);
    log_of(app).push_back("x");
    app.init_resource<FromWorld>();
    log_of(app).push_back("y");
    app.init_resource<FromWorld>();
    // The second init_resource ran with two lines in the log; the value is still 1, so it kept the
    // resource already there.
    EXPECT_EQ(app.world().resource<FromWorld>().log_lines, 1);
    app.insert_main_thread_resource(Speed{3});
    EXPECT_TRUE(app.world().is_main_thread_resource<Speed>());
    EXPECT_FALSE(app.world().is_main_thread_resource<Log>());
}

TEST(ResourcesDeathTest, MissingResourceIsAnInternalFailure) {
    fw::World world;
    // The message is expected to contain the name of the missing type.
    EXPECT_EXIT(world.resource<Speed>(), testing::ExitedWithCode(101), "Speed");
}

// ---------------------------------------------------------------------------------------------
// Stages, fixed step, states, schedules, pipes

TEST(Stages, StartUpOnceThenFrameStagesInOrder) {
    fw::App app;
        prepare(app);
    // The stages are listed from last to first, so the expected order cannot come from the order
    // in which the systems were added.
    for (fw::Stage s : {fw::Stage::Last, fw::Stage::PostUpdate, fw::Stage::Update, fw::Stage::StateTransition,
                        fw::Stage::PreUpdate, fw::Stage::First, fw::Stage::PostStartup, fw::Stage::Startup})
        app.add_systems(s, fw::system("stage", [s](fw::ResMut<Log> l) { l->lines.emplace_back(fw::name_of(s)); }));
    // Two updates give 8 and then 6 lines, since the two start-up stages do not run again.
    app.update();
    app.update();
    EXPECT_EQ(log_of(app),
              (std::vector<std::string>{"Startup", "PostStartup", "First", "PreUpdate", "StateTransition", "Update",
                                        "PostUpdate", "Last", "First", "PreUpdate", "StateTransition", "Update",
                                        "PostUpdate", "Last"}));
}

TEST(FixedStep, StepsFromVirtualTime) {
    struct Case {
        std::vector<std::chrono::nanoseconds> frames;
        std::uint64_t steps;
    };
    // About 28.57 ms. The cases are built from it so that one nanosecond less than a step can be
    // told from a whole step.
    const auto step = fw::FixedTime::step_of_hz(35.0);
    // A 250 ms frame holds 8.75 steps, so 8 run and 0.75 is carried. A second stalled frame then
    // has 9.5 steps and runs 9, and a third has 9.25 and runs 9, giving totals of 8, 17 and 26.
    const std::vector<Case> cases = {
        {{0ns}, 0},
        {{step - 1ns}, 0},
        {{step}, 1},
        {{step / 2, step / 2, step / 2}, 1},
        {{step * 3}, 3},
        {{250ms}, 8},
        {{10s}, 8},           // a stall counts as 250 ms
        {{10s, 10s}, 17},     // the remainder carries over
        {{10s, 10s, 10s}, 26},
    };
    for (const auto& c : cases) {
        fw::ManualClock clock;
        fw::App app;
        app.set_clock(clock.clock());
        app.set_fixed_step_hz(35.0);
        std::uint32_t most = 0;
        // The first update passes no time; running it before the loop makes every duration below
        // count in full.
        app.update();
        for (auto d : c.frames) {
            clock.advance(d);
            app.update();
            most = std::max(most, app.world().resource<fw::FixedTime>().steps_this_frame);
        }
        EXPECT_EQ(app.world().resource<fw::FixedTime>().steps_run, c.steps);
        // Carried time can add one step to the 8 of a capped frame, so 9 is the most that may run
        // in one.
        EXPECT_LE(most, 9u);
    }
}

void request_busy(fw::NextState<Mode> next) { next.set(Mode::Busy); }
// Asks for the next state while a transition is being carried out; the request must wait for the
// following update instead of being applied in the same one.
void on_enter_busy(fw::ResMut<Log> log, fw::NextState<Mode> next) {
    log->lines.push_back("enter busy");
    next.set(Mode::Done);
}
void on_enter_done(fw::ResMut<Log> log) { log->lines.push_back("enter done"); }

TEST(States, PendingAppliedInTransitionWithEntrySchedules) {
    fw::App app;
        prepare(app);
    app.init_state(Mode::Idle);
    app.add_systems(fw::OnEnter<Mode>{Mode::Busy}, fw::system<&on_enter_busy>());
    app.add_systems(fw::OnEnter<Mode>{Mode::Done}, fw::system<&on_enter_done>());
    // The condition stops the requests once Idle has been left; otherwise this system would ask
    // for Busy again while Done is pending.
    app.add_systems(fw::Stage::Update,
                    fw::system<&request_busy>().run_if(fw::in_state(Mode::Idle)));
    std::vector<Mode> seen;
    app.add_systems(fw::Stage::Last, fw::system("watch", [&](fw::State<Mode> s) { seen.push_back(s.get()); }));
    app.update();  // requests Busy
    app.update();  // Busy entered; it asks for Done, applied in the next transition
    app.update();
    app.update();
    // The first update still shows Idle, because the request is made after that frame's transition
    // stage has passed. The fourth shows Done again without a second "enter done" line in the log.
    EXPECT_EQ(seen, (std::vector<Mode>{Mode::Idle, Mode::Busy, Mode::Done, Mode::Done}));
    EXPECT_EQ(log_of(app), (std::vector<std::string>{"enter busy", "enter done"}));
    EXPECT_EQ(fmt::format("{} {}", Mode::Busy, Phase::Gamma), "Busy Gamma");
}

// An empty type that serves as the label of a schedule.
struct Inner {};
// Takes the whole world because it runs another schedule from inside a system. It sends one event
// before each run, so each run has exactly one new event to read.
void runs_inner(fw::World& world) {
    for (int i = 0; i < 3; ++i) {
        world.send_event(Ping{i});
        world.run_schedule(Inner{});
    }
}

TEST(Schedules, NamedScheduleRunsOnDemandWithItsOwnConditions) {
    fw::App app;
        prepare(app);
    app.add_event<Ping>();
    app.add_schedule(Inner{});
    std::vector<int> got;
    app.add_systems(Inner{}, fw::system("inner reader", [&got](fw::EventReader<Ping> r) {
                                 for (const Ping& p : r.read()) got.push_back(p.n);
                             }).run_if(fw::event_pending<Ping>()));
    app.add_systems(fw::Stage::PostUpdate, fw::system<&runs_inner>());
    app.update();
    // Cursors of the inner system and its condition last from one run to the next, even within a
    // frame. Starting afresh each time would read 0, 0, 1, 0, 1, 2 from the events sent so far.
    EXPECT_EQ(got, (std::vector<int>{0, 1, 2}));
}

fw::Result<void> may_fail(fw::Res<Speed> s) {
    if (s->v < 0) return fw::fail("negative speed");
    return {};
}
// The In parameter receives what the first system of the pipe returned; a successful result logs
// nothing.
void collect_error(fw::In<fw::Result<void>> result, fw::ResMut<Log> log) {
    if (!result.value) log->lines.push_back(result.value.error());
}

TEST(Pipes, ResultReachesTheSecondSystemAndThePairOrdersAsOne) {
    fw::App app;
        prepare(app);
    app.insert_resource(Speed{-1});
    // Names only the first half of the pipe but must wait for both halves, so "negative speed"
    // comes before "b". sys_b is added first and sys_a last, so insertion order would give the
    // reverse of what is expected.
    app.add_systems(fw::Stage::Update, fw::system<&sys_b>().after(&may_fail));
    app.add_systems(fw::Stage::Update,
                    fw::pipe(fw::system<&may_fail>(), fw::system<&collect_error>())
                        .run_if(fw::in_state(Mode::Idle)));
    app.add_systems(fw::Stage::Update, fw::system<&sys_a>().before(&may_fail));
    // Comes after the condition on this state was added, which works because the state is not
    // looked up until the schedule runs.
    app.init_state(Mode::Idle);
    app.update();
    EXPECT_EQ(log_of(app), (std::vector<std::string>{"a", "negative speed", "b"}));
    // The pipe takes one place in the list, between sys_a and sys_b, under the name of its first
    // system.
    EXPECT_EQ(app.world().schedule(fw::schedule_id(fw::Stage::Update)).system_names(app.world())[1], "may_fail");
}

TEST(SystemNames, TheFunctionsQualifiedNameWithoutAnonymousNamespaces) {
    fw::App app;
    app.add_systems(fw::Stage::Update,
                    fw::chain(fw::system<&named_module::inner::probe>(),
                              fw::system<&named_module::inner::hidden_probe>(),
                              fw::system<&sys_a>(), fw::system("by hand", &sys_b)));
    prepare(app);
    app.update();
    // The anonymous part disappears from the middle of a path as well as from its start, and a
    // name given by hand replaces that of the function.
    EXPECT_EQ(app.world().schedule(fw::schedule_id(fw::Stage::Update)).system_names(app.world()),
              (std::vector<std::string>{"named_module::inner::probe",
                                        "named_module::inner::hidden_probe", "sys_a", "by hand"}));
}

TEST(SystemNames, BothCompilersSpellingsGiveTheSameName) {
    struct Case {
        const char* pretty;
        const char* expected;
    };
    // The texts are literals, so a build with either compiler checks both forms. One form ends the
    // name at a semicolon and writes {anonymous}; the other puts & before the name, ends it at the
    // bracket and writes (anonymous namespace).
    const Case cases[] = {
        {"constexpr std::string_view f() [with auto F = a::b::run; std::string_view = "
         "std::basic_string_view<char>]",
         "a::b::run"},
        {"std::string_view f() [F = &a::b::run]", "a::b::run"},
        {"constexpr std::string_view f() [with auto F = a::{anonymous}::b::{anonymous}::run; "
         "std::string_view = x]",
         "a::b::run"},
        {"std::string_view f() [F = &a::(anonymous namespace)::run]", "a::run"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fw::detail::function_name_from(c.pretty), c.expected) << c.pretty;
}

// The counter starts at 0, so the first run logs "1".
void counter_system(fw::Local<int> calls, fw::ResMut<Log> log) {
    ++*calls;
    log->lines.push_back(std::to_string(*calls));
}

TEST(Locals, KeptBetweenRunsAndSeparatePerSystem) {
    fw::App app;
        prepare(app);
        app.add_systems(fw::Stage::Update,
                        fw::chain(fw::system<&counter_system>(), fw::system<&counter_system>()));
        app.update();
        app.update();
        EXPECT_EQ(log_of(app), (std::vector<std::string>{"1", "1", "2", "2"}));
}

// ---------------------------------------------------------------------------------------------
// Keyboard

TEST(Keyboard, KeyStateFromEvents) {
    fw::App app;
    app.add_plugins(fw::InputPlugin{});
    // Only the key and its state matter here, so the other two fields are left value-initialized.
    auto send = [&](fw::KeyCode k, fw::ButtonState s) { app.world().send_event(fw::KeyboardInput{k, {}, s, {}}); };
    // Taken once and read after each update, so the test relies on the resource staying at the
    // same address.
    auto& keys = app.world().resource<fw::ButtonInput<fw::KeyCode>>();
    send(fw::KeyCode::Numpad1, fw::ButtonState::Pressed);
    app.update();
    EXPECT_TRUE(keys.pressed(fw::KeyCode::Numpad1));
    EXPECT_TRUE(keys.just_pressed(fw::KeyCode::Numpad1));
    send(fw::KeyCode::Numpad1, fw::ButtonState::Pressed);  // key repeat
    app.update();
    EXPECT_TRUE(keys.pressed(fw::KeyCode::Numpad1));
    // A repeated press of a key that is already down keeps it pressed but is not a new press.
    EXPECT_FALSE(keys.just_pressed(fw::KeyCode::Numpad1));
    send(fw::KeyCode::Numpad1, fw::ButtonState::Released);
    app.update();
    EXPECT_FALSE(keys.pressed(fw::KeyCode::Numpad1));
    EXPECT_TRUE(keys.just_released(fw::KeyCode::Numpad1));
    // No event is sent before this update; it shows that just_released lasts for one update only.
    app.update();
    EXPECT_FALSE(keys.just_released(fw::KeyCode::Numpad1));
    EXPECT_EQ(fmt::format("{}", fw::KeyCode::NumpadEqual), "NumpadEqual");
}

}  // namespace
