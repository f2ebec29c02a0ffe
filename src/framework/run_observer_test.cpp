/*
 * Tests what a run observer is told while schedules run and plugins are built. Most tests install
 * logging_observer, which turns callbacks into text lines, run a small app and compare the lines
 * with the expected order. The lines carry the program's log at the moment of the callback, so one
 * comparison checks both which systems were reported and what they had done by then. Other cases
 * cover observers set, swapped or removed between runs, by a system, by a queued command and by a
 * run condition. The Log resource also shows that unreported systems still ran.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/app.hpp"
#include "testing/framework_fixtures.hpp"

namespace fw = framework;

namespace {

// The last part of a qualified name: "(anonymous namespace)::sys_a" -> "sys_a".
std::string short_name(std::string_view name) {
    // A name without "::" is returned whole; otherwise the 2 skips both colons.
    const auto colon = name.rfind("::");
    return std::string(colon == std::string_view::npos ? name : name.substr(colon + 2));
}

// An observer that writes "start <schedule> <system>" and "end ..." lines, with the program's
// log as the system saw it ("start Update sys_a []", "end Update sys_a [a]").
fw::RunObserver logging_observer(fw::App& app, std::vector<std::string>& out) {
    // Reads the log when a callback fires, not when the observer is made. A world without a Log
    // gives "[]", the same text as an empty log.
    const auto seen = [&app] {
        std::string text = "[";
        if (auto* log = app.world().try_resource<Log>())
            for (const auto& line : log->lines) text += line;
        return text + "]";
    };
    // The callbacks hold references to out and app, so both must be alive whenever the observer is
    // called. seen is copied into the two system callbacks; the plugin callbacks do not read the
    // log.
    return fw::RunObserver{
        [&out, seen](std::string_view schedule, std::string_view system) {
            out.push_back("start " + std::string(schedule) + " " + short_name(system) + " " +
                          seen());
        },
        [&out, seen](std::string_view schedule, std::string_view system) {
            out.push_back("end " + std::string(schedule) + " " + short_name(system) + " " + seen());
        },
        [&out](std::string_view plugin) { out.push_back("build " + short_name(plugin)); },
        [&out](std::string_view plugin) { out.push_back("built " + short_name(plugin)); },
    };
}

// Labels a schedule that runs only when something calls run_schedule with it, here from inside a
// PostUpdate system or directly from a test.
struct Nested {};
void runs_nested(fw::World& world) {
    world.run_schedule(Nested{});
}
bool never() {
    return false;
}
// The spawn is queued, so the Marker exists only once the commands have been applied, which is
// what the test of queued commands measures.
void spawns(fw::Commands commands) {
    commands.spawn(Marker{});
}

TEST(RunObserver, SeesEachSystemThatRunsAroundItsRunNestedAsSchedulesAre) {
    fw::App app;
    prepare(app);
    std::vector<std::string> out;
    app.add_schedule(Nested{});
    // sys_b's condition is false, so it must leave neither observer lines nor a "b" in the log.
    app.add_systems(fw::Stage::Update,
                    fw::chain(fw::system<&sys_a>(), fw::system<&sys_b>().run_if(fw::condition(
                                                        "never", &never))));  // skipped: not seen
    app.add_systems(fw::Stage::PostUpdate, fw::system<&runs_nested>());
    app.add_systems(Nested{}, fw::system<&sys_c>());
    app.world().set_run_observer(logging_observer(app, out));
    app.update();
    // The Nested lines fall between the start and end of runs_nested because that system runs the
    // inner schedule to its end before returning. Its end line therefore already shows sys_c's
    // "c".
    EXPECT_EQ(out, (std::vector<std::string>{
                       "start Update sys_a []",
                       "end Update sys_a [a]",
                       "start PostUpdate runs_nested [a]",
                       "start Nested sys_c [a]",
                       "end Nested sys_c [ac]",
                       "end PostUpdate runs_nested [ac]",
                   }));
    EXPECT_EQ(log_of(app), (std::vector<std::string>{"a", "c"}));
}

struct Staged {};
// Sends one Staged for each Ping read, so a single Ping{2} logs "a2" and leaves one event for
// second_stage.
void first_stage(fw::EventReader<Ping> pings, fw::EventWriter<Staged> out, fw::ResMut<Log> log) {
    for (const Ping& ping : pings.read()) {
        log->lines.push_back("a" + std::to_string(ping.n));
        out.send({});
    }
}
// Logs how many Staged events it has not yet read, then clears them. The tests expect "b1" after
// every run, so events from earlier runs must not be counted again.
void second_stage(fw::EventReader<Staged> staged, fw::ResMut<Log> log) {
    log->lines.push_back("b" + std::to_string(staged.len()));
    staged.clear();
}

TEST(RunObserver, SeesTheStagesOfAnEventChainWhoseSystemsReachNothing) {
    // Stages that run on their events alone and can neither queue commands nor set an
    // observer: an observer set between runs sees the next run whole, one removed sees nothing
    // more, and a stage added between runs runs in its place.
    fw::App app;
    prepare(app);
    app.add_event<Ping>();
    app.add_event<Staged>();
    std::vector<std::string> out;
    app.add_schedule(Nested{});
    app.add_systems(Nested{},
                    fw::chain(fw::system<&first_stage>().run_if(fw::event_pending<Ping>()),
                              fw::system<&second_stage>().run_if(fw::event_pending<Staged>())));
    fw::World& world = app.world();
    world.initialize_schedules();
    world.send_event(Ping{1});
    // Runs before an observer is set: "a1" and "b1" reach the log but no line reaches out.
    world.run_schedule(Nested{});
    world.set_run_observer(logging_observer(app, out));
    world.send_event(Ping{2});
    world.run_schedule(Nested{});
    world.set_run_observer(std::nullopt);
    world.send_event(Ping{3});
    world.run_schedule(Nested{});
    // Adding a system makes the schedule rebuild its layout at the next run. The new system must
    // come after second_stage, and its own condition must still see the Staged event that
    // second_stage has cleared for itself, hence the final "c".
    app.add_systems(Nested{},
                    fw::system<&sys_c>().after(&second_stage).run_if(fw::event_pending<Staged>()));
    world.send_event(Ping{4});
    world.run_schedule(Nested{});
    EXPECT_EQ(out, (std::vector<std::string>{
                       "start Nested first_stage [a1b1]",
                       "end Nested first_stage [a1b1a2]",
                       "start Nested second_stage [a1b1a2]",
                       "end Nested second_stage [a1b1a2b1]",
                   }));
    EXPECT_EQ(log_of(app),
              (std::vector<std::string>{"a1", "b1", "a2", "b1", "a3", "b1", "a4", "b1", "c"}));
}

TEST(RunObserver, ASystemEndsWhenItsQueuedCommandsHaveBeenApplied) {
    fw::App app;
    std::vector<std::size_t> markers_seen;
    app.add_systems(fw::Stage::Startup, fw::system<&spawns>());
    // Serves as both the start and the end callback, so one run of spawns gives two counts: 0
    // before it and 1 after its commands are applied. An end reported before applying them would
    // give 0 twice.
    const auto count = [&](std::string_view, std::string_view) {
        // There may be no Marker store before the first spawn, which counts as 0.
        const auto* markers = app.world().try_store<Marker>();
        markers_seen.push_back(markers ? markers->values.size() : 0);
    };
    app.world().set_run_observer(fw::RunObserver{count, count, {}, {}});
    app.update();
    EXPECT_EQ(markers_seen, (std::vector<std::size_t>{0, 1}));
}

struct InnerPlugin {
    void build(fw::App& app) const { app.init_resource<Log>(); }
};
struct OuterPlugin {
    void build(fw::App& app) const { app.add_plugins(InnerPlugin{}); }
};
struct SiblingPlugin {
    void build(fw::App&) const {}
};

// The lines are checked without an update, since plugins are built during add_plugins.
// InnerPlugin's pair lies inside OuterPlugin's because it is added from OuterPlugin's build, while
// SiblingPlugin starts after both are done.
TEST(RunObserver, SeesEachPluginBuildNestedAsPluginsAddEachOther) {
    fw::App app;
    std::vector<std::string> out;
    app.world().set_run_observer(logging_observer(app, out));
    app.add_plugins(OuterPlugin{}, SiblingPlugin{});
    EXPECT_EQ(out, (std::vector<std::string>{"build OuterPlugin", "build InnerPlugin",
                                             "built InnerPlugin", "built OuterPlugin",
                                             "build SiblingPlugin", "built SiblingPlugin"}));
}

TEST(RunObserver, ReplacedOrRemovedWhileWorkIsUnderWay) {
    fw::App app;
    prepare(app);
    std::vector<std::string> first, second;
    fw::RunObserver replacement = logging_observer(app, second);
    // A system that replaces the observer (in the first frame): the new one sees its end, the old
    // one only its start; a later system removes it.
    app.add_systems(
        fw::Stage::Update,
        fw::chain(
            fw::system("swaps",
                       [&replacement](fw::World& world) {
                           // A filled system_started serves as the flag that the swap is still to
                           // be done. Clearing replacement afterwards leaves the installed
                           // observer working, as the lines in second show.
                           if (replacement.system_started) world.set_run_observer(replacement);
                           replacement = {};  // the next frames change nothing
                       }),
            fw::system<&sys_a>(),
            fw::system("removes", [](fw::World& world) { world.set_run_observer(std::nullopt); }),
            fw::system<&sys_b>()));
    app.world().set_run_observer(logging_observer(app, first));
    app.update();
    EXPECT_EQ(first, (std::vector<std::string>{"start Update swaps []"}));
    // Ends with the start of "removes": by the time that system returns there is no observer to
    // tell of its end, and sys_b runs unreported.
    EXPECT_EQ(second,
              (std::vector<std::string>{"end Update swaps []", "start Update sys_a []",
                                        "end Update sys_a [a]", "start Update removes [a]"}));
    app.update();  // nothing observes any more
    EXPECT_EQ(second.size(), 4u);
    // Both frames ran sys_a and sys_b in full, so removing the observer changes the reporting and
    // not the running.
    EXPECT_EQ(log_of(app), (std::vector<std::string>{"a", "b", "a", "b"}));
}

// The observer that a system or a condition installs; they hold nothing of their own, so they
// reach the world through their parameters alone.
struct Installing {
    fw::RunObserver observer;
};
// The lambda runs when the commands are applied, after the system has returned. The observer
// therefore misses this system's start but hears its end.
void queues_install(fw::Commands commands) {
    commands.add(
        [](fw::World& world) { world.set_run_observer(world.resource<Installing>().observer); });
}
// Returns true so that its system runs. The observer is in place before that system starts, so
// both its start and its end are reported.
bool installs(fw::World& world) {
    world.set_run_observer(world.resource<Installing>().observer);
    return true;
}

TEST(RunObserver, SetByACommandOrARunConditionSeesTheRestOfTheRun) {
    struct Case {
        const char* how;
        void (*add)(fw::App&);
        std::vector<std::string> seen;
    };
    // The cases take different paths through Schedule::run_other: a run with unconditional
    // systems, a run decided by events alone, and a step whose gate calls a condition function.
    const Case cases[] = {
        {"a command queued by a system",
         [](fw::App& app) {
             app.add_systems(fw::Stage::Update,
                             fw::chain(fw::system<&sys_a>(), fw::system<&queues_install>(),
                                       fw::system<&sys_b>(), fw::system<&sys_c>()));
         },
         {"end Update queues_install [a]", "start Update sys_b [a]", "end Update sys_b [ab]",
          "start Update sys_c [ab]", "end Update sys_c [abc]"}},
        {"a command queued by a system of a chain run on events alone",
         [](fw::App& app) {
             app.add_event<Ping>();
             app.world().send_event(Ping{});
             app.add_systems(
                 fw::Stage::Update,
                 fw::chain(fw::system<&sys_a>().run_if(fw::event_pending<Ping>()),
                           fw::system<&queues_install>().run_if(fw::event_pending<Ping>()),
                           fw::system<&sys_b>().run_if(fw::event_pending<Ping>()),
                           fw::system<&sys_c>().run_if(fw::event_pending<Ping>())));
         },
         {"end Update queues_install [a]", "start Update sys_b [a]", "end Update sys_b [ab]",
          "start Update sys_c [ab]", "end Update sys_c [abc]"}},
        {"the run condition of a system",
         [](fw::App& app) {
             app.add_systems(
                 fw::Stage::Update,
                 fw::chain(fw::system<&sys_a>(),
                           fw::system<&sys_b>().run_if(fw::condition("installs", &installs)),
                           fw::system<&sys_c>()));
         },
         {"start Update sys_b [a]", "end Update sys_b [ab]", "start Update sys_c [ab]",
          "end Update sys_c [abc]"}},
    };
    // A fresh app for each case keeps observers and logs apart. The log must read a, b, c every
    // time, which shows that switching to the reporting path midway neither skips a system nor
    // runs one twice.
    for (const Case& c : cases) {
        fw::App app;
        prepare(app);
        std::vector<std::string> out;
        app.insert_resource(Installing{logging_observer(app, out)});
        c.add(app);
        app.update();
        EXPECT_EQ(out, c.seen) << c.how;
        EXPECT_EQ(log_of(app), (std::vector<std::string>{"a", "b", "c"})) << c.how;
    }
}

}  // namespace
