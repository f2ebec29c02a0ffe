#include "framework/condition.hpp"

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

struct Counter {
    int evaluations = 0;
    bool answer = true;
};
bool counted_condition(fw::ResMut<Counter> c) {
    ++c->evaluations;
    return c->answer;
}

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
    EXPECT_EQ(log_of(app), (std::vector<std::string>{"d", "a", "b", "c"}));
    EXPECT_EQ(app.world().resource<Counter>().evaluations, 1);
    app.world().resource<Counter>().answer = false;
    app.update();
    EXPECT_EQ(log_of(app).size(), 5u);  // only d ran
    EXPECT_EQ(app.world().resource<Counter>().evaluations, 2);
}

TEST(Conditions, StateEventNotAndCombinations) {
    struct Case {
        const char* name;
        fw::Condition condition;
        bool send;
        Mode mode;
        bool expect_run;
    };
    const std::vector<Case> cases = {
        {"event pending, sent", fw::event_pending<Ping>(), true, Mode::Idle, true},
        {"event pending, none", fw::event_pending<Ping>(), false, Mode::Idle, false},
        {"in state, equal", fw::in_state(Mode::Busy), false, Mode::Busy, true},
        {"in state, other", fw::in_state(Mode::Busy), false, Mode::Idle, false},
        {"not in state", fw::not_(fw::in_state(Mode::Busy)), false, Mode::Idle, true},
        {"and, both", fw::and_(fw::in_state(Mode::Done), fw::event_pending<Ping>()), true,
         Mode::Done, true},
        {"and, one", fw::and_(fw::in_state(Mode::Done), fw::event_pending<Ping>()), false,
         Mode::Done, false},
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

TEST(Conditions, EventConditionConsumesForItselfOnly) {
    fw::App app;
    prepare(app);
    app.add_event<Ping>();
    int seen_by_system = 0;
    app.add_systems(fw::Stage::Update,
                    fw::system("reader", [&seen_by_system](fw::EventReader<Ping> r) {
                        seen_by_system += static_cast<int>(r.read().size());
                    }).run_if(fw::event_pending<Ping>()));
    app.world().send_event(Ping{1});
    app.world().send_event(Ping{2});
    app.update();
    EXPECT_EQ(seen_by_system, 2);
    app.update();  // the events are still held, but both readers have read them
    EXPECT_EQ(seen_by_system, 2);
}

TEST(Conditions, EventPendingOnASetLetsEverySystemOfTheSetRunOnTheSameEvent) {
    fw::App app;
    prepare(app);
    app.add_event<Ping>();
    app.configure_sets(fw::Stage::Update, fw::sets(Phase::Alpha).run_if(fw::event_pending<Ping>()));
    app.add_systems(fw::Stage::Update,
                    fw::chain(fw::system<&sys_a>().in_set(Phase::Alpha),
                              fw::system<&sys_b>().in_set(Phase::Alpha), fw::system<&sys_c>()));
    app.world().send_event(Ping{});
    app.update();  // evaluated once, at sys_a: sys_b runs on the same outcome
    app.update();  // the event is still held, but the set's condition has seen it
    app.world().send_event(Ping{});
    app.update();
    EXPECT_EQ(log_of(app), (std::vector<std::string>{"a", "b", "c", "c", "a", "b", "c"}));
}

struct OnDemand {};

TEST(Conditions, EventPendingSeesAnEventOnlyWhileItIsHeld) {
    // The event is sent, the buffers swap `swaps` times, then the schedule runs: an event lives
    // through two swaps' worth of frames, not three. The schedule runs there for the first time,
    // or after a run with nothing pending (which makes the next run take its shortest way).
    struct Case {
        int swaps;
        bool expect_run;
        bool ran_before;
    };
    for (const Case c :
         {Case{0, true, false}, Case{1, true, false}, Case{2, false, false}, Case{3, false, false},
          Case{0, true, true}, Case{1, true, true}, Case{2, false, true}, Case{3, false, true}}) {
        fw::App app;
        prepare(app);
        app.add_event<Ping>();
        app.add_schedule(OnDemand{});
        app.add_systems(OnDemand{}, fw::system<&sys_a>().run_if(fw::event_pending<Ping>()));
        fw::World& world = app.world();
        world.initialize_schedules();
        if (c.ran_before) world.run_schedule(OnDemand{});
        world.send_event(Ping{});
        for (int i = 0; i < c.swaps; ++i) world.update_events(true);
        world.run_schedule(OnDemand{});
        EXPECT_EQ(log_of(app).size(), c.expect_run ? 1u : 0u)
            << c.swaps << " swaps, ran before: " << c.ran_before;
        world.send_event(Ping{});  // a later event is seen again, whatever expired before it
        world.run_schedule(OnDemand{});
        EXPECT_EQ(log_of(app).size(), c.expect_run ? 2u : 1u)
            << c.swaps << " swaps, ran before: " << c.ran_before;
    }
}

// A pipeline of stages, each run only while its own event is pending and sending the next one.
struct Extracted {};
struct Culled {};
struct Drawn {};
void extract_stage(fw::EventReader<Ping> pings, fw::EventWriter<Extracted> out,
                   fw::ResMut<Log> log) {
    for (const Ping& ping : pings.read()) {
        log->lines.push_back("extract " + std::to_string(ping.n));
        out.send({});
    }
}
void spawn_stage(fw::Commands commands, fw::ResMut<Log> log) {
    commands.spawn(Marker{});
    log->lines.push_back("spawn");
}
void count_stage(fw::Query<const Marker> markers, fw::EventWriter<Culled> out,
                 fw::ResMut<Log> log) {
    log->lines.push_back("count " + std::to_string(markers.count()));
    out.send({});
    out.send({});
}
void cull_stage(fw::EventReader<Culled> culled, fw::ResMut<Log> log) {
    log->lines.push_back("cull " + std::to_string(culled.len()));
    culled.clear();
}
void draw_stage(fw::ResMut<Log> log) {
    log->lines.push_back("draw");
}

TEST(Conditions, EventStagesRunEachWhileItsEventIsPendingAndSeeTheStagesBefore) {
    fw::App app;
    prepare(app);
    app.add_event<Ping>();
    app.add_event<Extracted>();
    app.add_event<Culled>();
    app.add_event<Drawn>();
    app.add_schedule(OnDemand{});
    app.add_systems(OnDemand{},
                    fw::chain(fw::system<&extract_stage>().run_if(fw::event_pending<Ping>()),
                              fw::system<&spawn_stage>().run_if(fw::event_pending<Extracted>()),
                              fw::system<&count_stage>().run_if(fw::event_pending<Extracted>()),
                              fw::system<&cull_stage>().run_if(fw::event_pending<Culled>()),
                              fw::system<&draw_stage>().run_if(fw::event_pending<Drawn>())));
    fw::World& world = app.world();
    world.initialize_schedules();
    world.send_event(Ping{1});
    world.run_schedule(OnDemand{});
    world.run_schedule(OnDemand{});  // nothing pending: no stage runs
    world.send_event(Ping{2});
    world.send_event(Ping{3});
    world.run_schedule(OnDemand{});
    // The spawn is applied before the next stage counts; nobody sends Drawn.
    EXPECT_EQ(log_of(app),
              (std::vector<std::string>{"extract 1", "spawn", "count 1", "cull 2", "extract 2",
                                        "extract 3", "spawn", "count 2", "cull 2"}));
}

void sys_e(fw::ResMut<Log> log) {
    log->lines.push_back("e");
}

TEST(Conditions, EventPendingKeepsWhatItHasSeenWhenSystemsAreAddedLater) {
    // A system's own condition, that of a set of one system and that of a set of two: after a
    // system is added to the schedule, none of them sees the event it has already seen again.
    fw::App app;
    prepare(app);
    app.add_event<Ping>();
    app.add_schedule(OnDemand{});
    app.configure_sets(OnDemand{}, fw::sets(Phase::Alpha).run_if(fw::event_pending<Ping>()));
    app.configure_sets(OnDemand{}, fw::sets(Phase::Beta).run_if(fw::event_pending<Ping>()));
    app.add_systems(OnDemand{}, fw::chain(fw::system<&sys_a>().run_if(fw::event_pending<Ping>()),
                                          fw::system<&sys_b>().in_set(Phase::Alpha),
                                          fw::system<&sys_c>().in_set(Phase::Beta),
                                          fw::system<&sys_d>().in_set(Phase::Beta)));
    fw::World& world = app.world();
    world.initialize_schedules();
    world.send_event(Ping{});
    world.run_schedule(OnDemand{});
    app.add_systems(OnDemand{}, fw::system<&sys_e>().after(&sys_d));
    world.run_schedule(OnDemand{});  // the event is still held
    world.send_event(Ping{});
    world.run_schedule(OnDemand{});
    EXPECT_EQ(log_of(app),
              (std::vector<std::string>{"a", "b", "c", "d", "e", "a", "b", "c", "d", "e"}));
}

TEST(Conditions, EventPendingInTheFixedStepKeepsTheEventUntilAFixedStepRuns) {
    // The system reads nothing itself: the condition alone must keep the event type's buffers
    // from swapping in frames without a fixed step.
    struct Tick {};
    fw::ManualClock clock;
    fw::App app;
    prepare(app);
    app.set_clock(clock.clock());
    app.set_fixed_step_hz(35.0);
    app.add_event<Tick>();
    app.add_systems(fw::Stage::FixedUpdate, fw::system<&sys_a>().run_if(fw::event_pending<Tick>()));
    app.update();
    app.world().send_event(Tick{});
    for (int frame = 0; frame < 5; ++frame) app.update();  // no time passes: no fixed step
    EXPECT_TRUE(log_of(app).empty());
    clock.advance(app.world().resource<fw::FixedTime>().step);
    app.update();
    clock.advance(app.world().resource<fw::FixedTime>().step);
    app.update();
    EXPECT_EQ(log_of(app), (std::vector<std::string>{"a"}));
}

struct Changes {
    std::vector<int> seen;  // per run of the watcher: how many changed entities it saw
};

TEST(Conditions, ASystemSkippedByItsConditionSeesTheChangesSinceItLastRan) {
    fw::App app;
    prepare(app);
    app.add_event<Ping>();
    app.init_resource<Changes>();
    app.world().spawn(Speed{0});
    bool write = false;
    app.add_systems(fw::Stage::Update,
                    fw::chain(fw::system("writer",
                                         [&write](fw::Query<Speed> q) {
                                             if (write)
                                                 q.each([](fw::Mut<Speed> s) { s.write().v += 1; });
                                         }),
                              fw::system("watcher", [](fw::Query<const Speed, fw::Changed<Speed>> q,
                                                       fw::ResMut<Changes> changes) {
                                  changes->seen.push_back(static_cast<int>(q.count()));
                              }).run_if(fw::event_pending<Ping>())));
    // Per frame: whether the writer writes and whether the watcher is due.
    const std::vector<std::pair<bool, bool>> frames = {{true, true},  {true, false}, {false, true},
                                                       {false, true}, {true, false}, {false, false},
                                                       {false, true}};
    for (const auto& [writes, ping] : frames) {
        write = writes;
        if (ping) app.world().send_event(Ping{});
        app.update();
    }
    EXPECT_EQ(app.world().resource<Changes>().seen, (std::vector<int>{1, 1, 0, 1}));
}

}  // namespace
