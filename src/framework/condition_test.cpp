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

}  // namespace
