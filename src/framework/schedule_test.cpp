/*
 * Drives schedules through a whole App or its World and judges them by what their systems leave
 * behind. Many of the systems append lines to a shared Log resource, so one comparison of its
 * lines checks which systems ran, in what order and with which values. Cases that must stop the
 * program run in a child process, where exit code 101 and the text on stderr are the result. The
 * tests around the Chain schedule repeat runs of event-conditioned stages, because a later run
 * takes the inline path in Schedule::run while the first goes through run_other.
 */
#include "framework/schedule.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "framework/app.hpp"
#include "testing/framework_fixtures.hpp"

namespace fw = framework;
using namespace std::chrono_literals;

namespace named_module::inner {
// The named namespaces have to stay in the reported system name, while the anonymous one around
// hidden_probe has to vanish from it.
void probe(fw::Commands) {}
namespace {
void hidden_probe(fw::Commands) {}
}  // namespace
}  // namespace named_module::inner

// Types and systems with names of their own, for the failure texts.
namespace registration {
// The same types serve both sides: the death tests leave them unregistered and expect a stop, and
// RegisteredBeforeTheFirstUpdateIsEnough registers them and expects none.
FRAMEWORK_ENUM(Unset, std::uint8_t, On, Off)
struct Missing {};
struct Unsent {};
// The bodies of these systems are empty because the parameter types alone decide the outcome: each
// names one resource, event or state that the world must be able to supply.
void reads_resource(fw::Res<Missing>) {}
void writes_resource(fw::ResMut<Missing>) {}
void reads_event(fw::EventReader<Unsent>) {}
void sends_event(fw::EventWriter<Unsent>) {}
void reads_state(fw::State<Unset>) {}
void asks_state(fw::NextState<Unset>) {}
// Returns true without touching its reader, so a failure can come only from resolving the
// parameter, not from the condition's answer.
bool event_condition(fw::EventReader<Unsent>) {
    return true;
}
}  // namespace registration

namespace {

// Each case fills a fresh App, updates it once and compares the log, so the expected letters are
// the run order of the systems.
TEST(Ordering, InsertionOrderChainsAndConstraints) {
    struct Case {
        const char* name;
        std::function<void(fw::App&)> add;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"insertion order",
         [](fw::App& a) {
             a.add_systems(fw::Stage::Update, fw::group(fw::system<&sys_c>(), fw::system<&sys_a>(),
                                                        fw::system<&sys_b>()));
         },
         {"c", "a", "b"}},
        {"after a later system",
         [](fw::App& a) {
             // The constraint names a system that is added only two lines later, so it has to be
             // resolved when the order is computed, not here. sys_a has to wait, sys_b is the
             // first free system in insertion order, then sys_c and at last sys_a: b, c, a.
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
             // The chain lists the sets in the reverse of the order in which their systems are
             // added, so insertion order a, b, c must turn into c, b, a.
             a.configure_sets(fw::Stage::Update,
                              fw::sets(Phase::Gamma, Phase::Beta, Phase::Alpha).chain());
             a.add_systems(fw::Stage::Update, fw::system<&sys_a>().in_set(Phase::Alpha));
             a.add_systems(fw::Stage::Update, fw::system<&sys_b>().in_set(Phase::Beta));
             a.add_systems(fw::Stage::Update, fw::system<&sys_c>().in_set(Phase::Gamma));
         },
         {"c", "b", "a"}},
        {"set after a system",
         [](fw::App& a) {
             // A constraint on a set binds its members: sys_a waits for sys_d through
             // Phase::Alpha. sys_b has no constraint and keeps its place ahead of sys_d, which
             // gives b, d, a.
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
             // sys_b is only in Mode::Idle, so the chain of Alpha before Beta can reach it only
             // through the parent set. Without that step insertion order would give b, a.
             a.configure_sets(fw::Stage::Update, fw::sets(Mode::Idle).in_set(Phase::Beta));
             a.configure_sets(fw::Stage::Update, fw::sets(Phase::Alpha, Phase::Beta).chain());
             a.add_systems(fw::Stage::Update, fw::system<&sys_b>().in_set(Mode::Idle));
             a.add_systems(fw::Stage::Update, fw::system<&sys_a>().in_set(Phase::Alpha));
         },
         {"a", "b"}},
    };
    for (const auto& c : cases) {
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
    // Registration has to accept the cycle, since this call stands outside the death statement.
    // The failure belongs to the update, which computes the order.
    app.add_systems(fw::Stage::Update, fw::group(fw::system<&sys_a>().after(&sys_b),
                                                 fw::system<&sys_b>().after(&sys_a)));
    EXPECT_EXIT(app.update(), testing::ExitedWithCode(101), "ordering cycle");
}

// An empty struct is enough of a label: schedule_id tells such schedules apart by type and gives
// them all the value 0.
struct Inner {};
void runs_inner(fw::World& world) {
    // Each round sends one event and runs the schedule at once, inside this system, so the reader
    // has to see exactly the new Ping each time. Reading an old one again would give more than the
    // three numbers 0, 1, 2.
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
    // The lambda holds got by reference, so got has to stay alive until the last run of the
    // schedule.
    app.add_systems(Inner{}, fw::system("inner reader", [&got](fw::EventReader<Ping> r) {
                                 for (const Ping& p : r.read()) got.push_back(p.n);
                             }).run_if(fw::event_pending<Ping>()));
    app.add_systems(fw::Stage::PostUpdate, fw::system<&runs_inner>());
    app.update();
    EXPECT_EQ(got, (std::vector<int>{0, 1, 2}));
}

// The error is a return value, not a stop: the pipe hands the whole Result to collect_error, which
// logs the text of a failure and stays silent on success.
fw::Result<void> may_fail(fw::Res<Speed> s) {
    if (s->v < 0) return fw::fail("negative speed");
    return {};
}
void collect_error(fw::In<fw::Result<void>> result, fw::ResMut<Log> log) {
    if (!result.value) log->lines.push_back(result.value.error());
}

// The systems are added as b, pair, a, and both constraints name only may_fail, the first half.
// The expected order a, pair, b therefore shows that the pair moves as one. Its name at index 1 is
// that of may_fail, so it also takes a single place in the schedule.
TEST(Pipes, ResultReachesTheSecondSystemAndThePairOrdersAsOne) {
    fw::App app;
    prepare(app);
    app.insert_resource(Speed{-1});
    app.add_systems(fw::Stage::Update, fw::system<&sys_b>().after(&may_fail));
    app.add_systems(fw::Stage::Update,
                    fw::pipe(fw::system<&may_fail>(), fw::system<&collect_error>())
                        .run_if(fw::in_state(Mode::Idle)));
    app.add_systems(fw::Stage::Update, fw::system<&sys_a>().before(&may_fail));
    app.init_state(Mode::Idle);
    app.update();
    EXPECT_EQ(log_of(app), (std::vector<std::string>{"a", "negative speed", "b"}));
    EXPECT_EQ(app.world().schedule(fw::schedule_id(fw::Stage::Update)).system_names(app.world())[1],
              "may_fail");
}

TEST(SystemNames, TheFunctionsQualifiedNameWithoutAnonymousNamespaces) {
    fw::App app;
    app.add_systems(fw::Stage::Update,
                    fw::chain(fw::system<&named_module::inner::probe>(),
                              fw::system<&named_module::inner::hidden_probe>(),
                              fw::system<&sys_a>(), fw::system("by hand", &sys_b)));
    prepare(app);
    app.update();
    EXPECT_EQ(app.world().schedule(fw::schedule_id(fw::Stage::Update)).system_names(app.world()),
              (std::vector<std::string>{"named_module::inner::probe",
                                        "named_module::inner::hidden_probe", "sys_a", "by hand"}));
}

// The spellings of GCC and Clang are given as literal strings, so both are checked whichever
// compiler builds the test. In the first form the name ends at a semicolon and anonymous
// namespaces stand in braces; in the second it follows an ampersand, ends at the bracket and has
// them in parentheses. In either form they are dropped, so a::{anonymous}::b::{anonymous}::run
// becomes a::b::run.
TEST(SystemNames, BothCompilersSpellingsGiveTheSameName) {
    struct Case {
        const char* pretty;
        const char* expected;
    };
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

void counter_system(fw::Local<int> calls, fw::ResMut<Log> log) {
    ++*calls;
    log->lines.push_back(std::to_string(*calls));
}

// One function is added twice and updated twice. Separate, lasting counters give 1, 1, 2, 2; a
// counter shared by both would give 1, 2, 3, 4, and one reset on each run 1, 1, 1, 1.
TEST(Locals, KeptBetweenRunsAndSeparatePerSystem) {
    fw::App app;
    prepare(app);
    app.add_systems(fw::Stage::Update,
                    fw::chain(fw::system<&counter_system>(), fw::system<&counter_system>()));
    app.update();
    app.update();
    EXPECT_EQ(log_of(app), (std::vector<std::string>{"1", "1", "2", "2"}));
}

TEST(RegistrationDeathTest, EventsAndStatesNobodyRegisteredStopTheFirstUpdateNamingSystemAndType) {
    struct Case {
        const char* name;
        std::function<fw::SystemConfigs()> system;
        const char* message;
    };
    // Keeps the system under test from running, so the stop has to come from the check made when
    // the schedule is initialized and not from a run of the system.
    auto never = [] { return fw::condition("never", [] { return false; }); };
    // The messages are regular expressions. The dots around the condition texts each match one
    // character, which spares escaping the punctuation printed there.
    const Case cases[] = {
        {"EventReader", [&] { return fw::system<&registration::reads_event>().run_if(never()); },
         "the system registration::reads_event uses the event registration::Unsent"},
        {"EventWriter", [&] { return fw::system<&registration::sends_event>().run_if(never()); },
         "the system registration::sends_event uses the event registration::Unsent"},
        {"State", [&] { return fw::system<&registration::reads_state>().run_if(never()); },
         "the system registration::reads_state uses the state registration::Unset"},
        {"NextState", [&] { return fw::system<&registration::asks_state>().run_if(never()); },
         "the system registration::asks_state uses the state registration::Unset"},
        {"condition of a system",
         [&] {
             return fw::system<&sys_a>().run_if(
                 fw::condition("needs an event", &registration::event_condition));
         },
         "the system sys_a .its condition needs an event. uses the event registration::Unsent"},
        {"event-pending condition",
         [&] { return fw::system<&sys_a>().run_if(fw::event_pending<registration::Unsent>()); },
         "the system sys_a .its condition event_pending<registration::Unsent>. uses the event "
         "registration::Unsent"},
        {"condition of a set", [&] { return fw::system<&sys_a>().in_set(Phase::Beta); },
         "needs an event .a condition of the set Phase::Beta. uses the event registration::Unsent"},
    };
    // The condition of Phase::Beta needs the unregistered event in every case, but only the last
    // case puts a system into that set. The others expect the message about their own system, so
    // that has to be the failure that stops the program.
    for (const Case& c : cases) {
        EXPECT_EXIT(
            {
                fw::App app;
                prepare(app);
                app.configure_sets(
                    fw::Stage::Last,
                    fw::sets(Phase::Beta)
                        .run_if(fw::condition("needs an event", &registration::event_condition)));
                app.add_systems(fw::Stage::Last, c.system());
                app.update();
            },
            testing::ExitedWithCode(101), c.message)
            << c.name;
    }
}

// A missing resource is reported when its system is due, not at initialization as for events and
// states, because an earlier system may still create it. These systems therefore carry no
// condition that would hold them back.
TEST(RegistrationDeathTest, AResourceMissingWhenItsSystemRunsNamesSystemAndType) {
    struct Case {
        const char* name;
        std::function<fw::SystemConfigs()> system;
        const char* message;
    };
    const Case cases[] = {
        {"Res", [] { return fw::SystemConfigs(fw::system<&registration::reads_resource>()); },
         "the system registration::reads_resource uses the resource registration::Missing, which "
         "does not exist"},
        {"ResMut", [] { return fw::SystemConfigs(fw::system<&registration::writes_resource>()); },
         "the system registration::writes_resource uses the resource registration::Missing, which "
         "does not exist"},
    };
    for (const Case& c : cases) {
        EXPECT_EXIT(
            {
                fw::App app;
                app.add_systems(fw::Stage::Update, c.system());
                app.update();
            },
            testing::ExitedWithCode(101), c.message)
            << c.name;
    }
}

void logs_speed(fw::Res<Speed> speed, fw::ResMut<Log> log) {
    log->lines.push_back(std::to_string(speed->v));
}
// The optional parameter turns absence into a value to test, where the plain Res in logs_speed
// stops the program.
void logs_optional_speed(fw::OptionalRes<Speed> speed, fw::ResMut<Log> log) {
    log->lines.push_back(speed ? "optional " + std::to_string(speed->v) : "optional none");
}

// Neither system has an event condition, so these runs are not the inline ones that the Chain
// tests cover. Each update adds one line per system, and both must follow the swap from 1 to 2 as
// well as the change in place to 3.
TEST(Registration, AResourceRemovedAndInsertedAgainBetweenRunsIsTheNewOne) {
    fw::App app;
    prepare(app);
    app.insert_resource(Speed{1});
    app.add_systems(fw::Stage::Update,
                    fw::chain(fw::system<&logs_speed>(), fw::system<&logs_optional_speed>()));
    app.update();
    fw::World& world = app.world();
    world.remove_resource<Speed>();
    world.insert_resource(Position{7});  // takes memory the old value may have held
    world.insert_resource(Speed{2});
    app.update();
    world.resource<Speed>().v = 3;  // replaced in place
    app.update();
    EXPECT_EQ(log_of(app),
              (std::vector<std::string>{"1", "optional 1", "2", "optional 2", "3", "optional 3"}));
}

// The first update has to succeed, so that the system has already found both resources once. The
// second must notice that one is gone and not go on with what it found before.
TEST(RegistrationDeathTest, AResourceRemovedAfterItsSystemRanStopsItsNextRun) {
    // Either of the system's two resources.
    struct Case {
        void (*remove)(fw::World&);
        const char* message;
    };
    const Case cases[] = {
        {[](fw::World& w) { w.remove_resource<Speed>(); },
         "the system logs_speed uses the resource .*Speed, which does not exist"},
        {[](fw::World& w) { w.remove_resource<Log>(); },
         "the system logs_speed uses the resource .*Log, which does not exist"},
    };
    for (const Case& c : cases) {
        EXPECT_EXIT(
            {
                fw::App app;
                prepare(app);
                app.insert_resource(Speed{1});
                app.add_systems(fw::Stage::Update, fw::system<&logs_speed>());
                app.update();
                c.remove(app.world());
                app.update();
            },
            testing::ExitedWithCode(101), c.message)
            << c.message;
    }
}

// Two stages of an event chain that can neither queue commands nor reach the world, as the 3D
// view's pipeline is: the first notes the speed on each Ping and passes it on, the second notes
// the position when passed one.
struct Chain {};
// Carries no data; its arrival alone makes the second stage due.
struct Passed {};
// Sends Passed only for a positive number, so Ping{0} runs this stage alone and Ping{1} runs both.
// The speed is optional, so the chain also works without one.
void notes_speed(fw::EventReader<Ping> pings, fw::OptionalRes<Speed> speed, fw::ResMut<Log> log,
                 fw::EventWriter<Passed> out) {
    for (const Ping& ping : pings.read()) {
        log->lines.push_back("speed " + (speed ? std::to_string(speed->v) : std::string("none")));
        if (ping.n > 0) out.send({});
    }
}
// Logs once per run however many events are waiting, as it needs only the fact that some came. The
// position is required, so this is the stage that stops the program when it is missing.
void notes_position(fw::EventReader<Passed> passed, fw::Res<Position> position,
                    fw::ResMut<Log> log) {
    passed.clear();
    log->lines.push_back("position " + std::to_string(position->x));
}
// Each step has exactly one event condition and takes no Commands, which is what makes the
// schedule eligible for inline runs. The schedules are initialized here because the tests run the
// chain directly through the world and not through an update of the app.
void add_chain(fw::App& app) {
    prepare(app);
    app.add_event<Ping>();
    app.add_event<Passed>();
    app.add_schedule(Chain{});
    app.add_systems(Chain{},
                    fw::chain(fw::system<&notes_speed>().run_if(fw::event_pending<Ping>()),
                              fw::system<&notes_position>().run_if(fw::event_pending<Passed>())));
    app.world().initialize_schedules();
}
// One event and one run per call, so each call with a positive number adds two lines to the log,
// speed and then position.
void ping_chain(fw::World& world, int n) {
    world.send_event(Ping{n});
    world.run_schedule(Chain{});
}

// Six pings give six pairs of lines, with one change of resources before each ping after the
// first. The step from "speed none" to "speed 1" matters as much as a removal: a run that once
// found no speed must not keep that answer.
TEST(Registration, AResourceAddedRemovedOrReplacedBetweenRunsOfAnEventChainIsSeenByItsNextRun) {
    fw::App app;
    add_chain(app);
    fw::World& world = app.world();
    world.insert_resource(Position{5});
    ping_chain(world, 1);
    world.insert_resource(Speed{1});
    ping_chain(world, 1);
    world.remove_resource<Speed>();
    ping_chain(world, 1);
    world.insert_resource(Marker{});  // takes memory the old value may have held
    world.insert_resource(Speed{2});
    ping_chain(world, 1);
    world.remove_resource<Position>();
    world.insert_resource(Position{6});
    ping_chain(world, 1);
    world.resource<Speed>().v = 3;  // replaced in place
    ping_chain(world, 1);
    EXPECT_EQ(log_of(app),
              (std::vector<std::string>{"speed none", "position 5", "speed 1", "position 5",
                                        "speed none", "position 5", "speed 2", "position 5",
                                        "speed 2", "position 6", "speed 3", "position 6"}));
}

// Ping{0} sends no Passed, so notes_position is not due and its missing Position does no harm;
// Ping{1} makes it due and stops the program. The log dies with the child process, so it is
// printed to stderr first, which lets the expected text prove that the harmless run took place.
TEST(RegistrationDeathTest, InAnEventChainAMissingResourceStopsTheRunOfTheSystemThatUsesIt) {
    // Missing from the start, or removed after the system ran; a run in which the system does
    // not run goes on either way.
    struct Case {
        const char* name;
        bool inserted_first;
    };
    const Case cases[] = {{"never there", false}, {"removed", true}};
    for (const Case& c : cases) {
        EXPECT_EXIT(
            {
                fw::App app;
                add_chain(app);
                fw::World& world = app.world();
                if (c.inserted_first) {
                    world.insert_resource(Position{5});
                    // The number is 1 so that notes_position really runs and finds its Position
                    // before it is taken away.
                    ping_chain(world, 1);
                    world.remove_resource<Position>();
                }
                ping_chain(world, 0);
                std::string seen = "ran:";
                for (const std::string& line : log_of(app)) seen += " " + line + ";";
                std::fprintf(stderr, "%s\n", seen.c_str());
                ping_chain(world, 1);
            },
            testing::ExitedWithCode(101),
            std::string(c.inserted_first ? "ran: speed none; position 5; speed none;"
                                         : "ran: speed none;") +
                // The log and the message are on lines of their own: "\s" matches the line's end
                // in every dialect of regular expressions the tests are built with, "." not.
                "\\s+the system notes_position uses the resource .*Position, which does not exist")
            << c.name;
    }
}

// A stage of the chain that runs the chain again through a world it was handed in a resource,
// from the given ping on: its parameters declare no way to the world.
struct Reentry {
    // A plain pointer that owns nothing. The tests store it inside the very world it points to.
    fw::World* world = nullptr;
    // runs_chain_again acts from this ping number on, replaces_position only on exactly this one.
    int from = 0;
};
// Since the parameters show neither Commands nor a World, the schedule still counts as one that
// may run inline, and this is how a nested run can begin inside an inline one.
void runs_chain_again(fw::EventReader<Ping> pings, fw::Res<Reentry> reentry) {
    for (const Ping& ping : pings.read())
        if (ping.n >= reentry->from) reentry->world->run_schedule(Chain{});
}

// A last stage that replaces the position through a world it was handed in a resource, on the
// given ping: the stage before it has read the old one in the same run.
void replaces_position(fw::EventReader<Ping> pings, fw::Res<Reentry> reentry) {
    for (const Ping& ping : pings.read()) {
        if (ping.n != reentry->from) continue;
        reentry->world->remove_resource<Position>();
        reentry->world->insert_resource(Marker{});  // takes memory the old value may have held
        reentry->world->insert_resource(Position{7});
    }
}

// Each of the three pings logs a speed line and a position line, so the position of ping n is at
// index 2n - 1. With the replacement on ping 1, index 1 still reads 5 and index 3 reads 7; on ping
// 2 those are indexes 3 and 5.
TEST(Registration, AResourceReplacedDuringARunOfAnEventChainIsSeenByItsNextRun) {
    // The first run is the one that finds the resources; the later ones run inline.
    for (const int on : {1, 2}) {
        fw::App app;
        add_chain(app);
        // Added after add_chain initialized the schedule, so the first run has to order the
        // systems again. Running after notes_position lets the replacing run still log the old
        // value.
        app.add_systems(Chain{}, fw::system<&replaces_position>()
                                     .after(&notes_position)
                                     .run_if(fw::event_pending<Ping>()));
        fw::World& world = app.world();
        world.insert_resource(Position{5});
        world.insert_resource(Reentry{&world, on});
        for (int n = 1; n <= 3; ++n) ping_chain(world, n);
        const std::vector<std::string> log = log_of(app);
        // Asserted, not just expected, because the lines below index into the log.
        ASSERT_EQ(log.size(), 6u) << "replaced on ping " << on;
        EXPECT_EQ(log[2 * on - 1], "position 5") << "replaced on ping " << on;
        EXPECT_EQ(log[2 * on + 1], "position 7") << "replaced on ping " << on;
        EXPECT_EQ(log[5], "position 7") << "replaced on ping " << on;
    }
}

// With 1 the nested call comes within the first run, which goes through run_other. With 2 it comes
// within an inline run, where inline_generation_ holds RUNNING_INLINE; the comparison in run then
// fails and leads the nested call to run_other, which stops the program. The message says plain
// Chain because schedule_name cuts everything up to the last "::".
TEST(ScheduleDeathTest, ARunFromInsideItselfStopsTheProgramInTheFirstRunAndInALaterOne) {
    for (const int from : {1, 2}) {
        EXPECT_EXIT(
            {
                fw::App app;
                add_chain(app);
                app.add_systems(Chain{},
                                fw::system<&runs_chain_again>().run_if(fw::event_pending<Ping>()));
                fw::World& world = app.world();
                world.insert_resource(Position{5});
                world.insert_resource(Reentry{&world, from});
                for (int n = 1; n <= 3; ++n) ping_chain(world, n);
            },
            testing::ExitedWithCode(101), "the schedule Chain was run from inside itself")
            << "from ping " << from;
    }
}

// The resource does not exist when the schedules are set up. The command queued in Startup creates
// it, and queued commands are applied after their system, so it is there when the Update system
// looks for it.
TEST(Registration, AResourceMadeByACommandBeforeItsSystemRunsIsEnough) {
    fw::App app;
    app.add_systems(fw::Stage::Startup, fw::system("make it", [](fw::Commands commands) {
                        commands.init_resource_with<registration::Missing>(
                            [](fw::World&) -> fw::Result<registration::Missing> {
                                return registration::Missing{};
                            });
                    }));
    app.add_systems(fw::Stage::Update, fw::system<&registration::writes_resource>());
    app.update();
    EXPECT_TRUE(app.world().contains_resource<registration::Missing>());
}

// The counterpart of the death tests: the systems are added before the things they use, and that
// order is fine as long as everything is there by the first update.
TEST(Registration, RegisteredBeforeTheFirstUpdateIsEnough) {
    fw::App app;
    app.add_systems(fw::Stage::Update, fw::group(fw::system<&registration::reads_resource>(),
                                                 fw::system<&registration::sends_event>(),
                                                 fw::system<&registration::reads_state>()));
    app.insert_resource(registration::Missing{});
    app.add_event<registration::Unsent>();
    app.init_state(registration::Unset::On);
    app.update();
    EXPECT_EQ(
        app.world().schedule(fw::schedule_id(fw::Stage::Update)).system_names(app.world()).size(),
        3u);
}

// No update takes place, so describe has to work out the order by itself. sys_a is added last but
// comes before all of Phase::Alpha, and the chain puts sys_b ahead of sys_c.
TEST(Describe, SystemsInRunOrderWithTheirSetsAndConditions) {
    fw::App app;
    prepare(app);
    app.init_state(Mode::Idle);
    app.configure_sets(fw::Stage::Update, fw::sets(Phase::Alpha, Phase::Beta).chain());
    // A second call for the same set adds to the first: Phase::Beta keeps its place in the chain
    // and gains a condition.
    app.configure_sets(fw::Stage::Update, fw::sets(Phase::Beta).run_if(fw::in_state(Mode::Busy)));
    app.add_systems(
        fw::Stage::Update,
        fw::group(fw::system<&sys_c>().in_set(Phase::Beta).run_if(fw::event_pending<Ping>()),
                  fw::system<&sys_b>().in_set(Phase::Alpha))
            .run_if(fw::not_(fw::in_state(Mode::Done))));
    app.add_systems(fw::Stage::Update, fw::system<&sys_a>().before(Phase::Alpha));
    app.add_event<Ping>();
    using View = fw::Schedule::SystemView;
    const auto views =
        app.world().schedule(fw::schedule_id(fw::Stage::Update)).describe(app.world());
    ASSERT_EQ(views.size(), 3u);
    const std::vector<std::string> names{views[0].name, views[1].name, views[2].name};
    EXPECT_EQ(names, (std::vector<std::string>{"sys_a", "sys_b", "sys_c"}));
    EXPECT_TRUE(views[0].sets.empty() && views[0].conditions.empty());
    EXPECT_EQ(views[1].sets, (std::vector<std::string>{"Phase::Alpha"}));
    // The condition given to the group reaches each of its members, and the group itself does not
    // appear among the sets.
    EXPECT_EQ(views[1].conditions, (std::vector<std::string>{"not(in_state(Done))"}));
    const View& c = views[2];
    EXPECT_EQ(c.sets, (std::vector<std::string>{"Phase::Beta"}));
    // One condition is its own, one comes from the group and one from Phase::Beta. Their order is
    // left open, and they are matched by part of the name because the event's type may be printed
    // with its namespace.
    EXPECT_EQ(c.conditions.size(), 3u);
    for (const char* expected : {"in_state(Busy)", "not(in_state(Done))", "Ping>"}) {
        EXPECT_TRUE(std::any_of(
            c.conditions.begin(), c.conditions.end(),
            [&](const std::string& n) { return n.find(expected) != std::string::npos; }))
            << expected;
    }
}

}  // namespace
