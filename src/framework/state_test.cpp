/*
 * Drives one state through two transitions in a row and records what a system in the last stage
 * sees in each frame. A request made in Update leaves that frame's value alone, so the four frames
 * read Idle, Busy, Done, Done.
 */
#include "framework/state.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "framework/app.hpp"
#include "framework/label_format.hpp"
#include "testing/framework_fixtures.hpp"

namespace fw = framework;
using namespace std::chrono_literals;

namespace {

void request_busy(fw::NextState<Mode> next) {
    next.set(Mode::Busy);
}
void on_enter_busy(fw::ResMut<Log> log, fw::NextState<Mode> next) {
    log->lines.push_back("enter busy");
    // Requested while Busy is being entered, this waits for the next frame's transition, so Busy
    // stays visible for one whole frame.
    next.set(Mode::Done);
}
void on_enter_done(fw::ResMut<Log> log) {
    log->lines.push_back("enter done");
}

TEST(States, PendingAppliedInTransitionWithEntrySchedules) {
    fw::App app;
    prepare(app);
    app.init_state(Mode::Idle);
    app.add_systems(fw::OnEnter<Mode>{Mode::Busy}, fw::system<&on_enter_busy>());
    app.add_systems(fw::OnEnter<Mode>{Mode::Done}, fw::system<&on_enter_done>());
    // Without the condition this system would also run in the Busy frame and overwrite the pending
    // Done, as the last request wins.
    app.add_systems(fw::Stage::Update,
                    fw::system<&request_busy>().run_if(fw::in_state(Mode::Idle)));
    std::vector<Mode> seen;
    app.add_systems(fw::Stage::Last,
                    fw::system("watch", [&](fw::State<Mode> s) { seen.push_back(s.get()); }));
    app.update();  // requests Busy
    app.update();  // Busy entered; it asks for Done, applied in the next transition
    app.update();
    app.update();
    EXPECT_EQ(seen, (std::vector<Mode>{Mode::Idle, Mode::Busy, Mode::Done, Mode::Done}));
    EXPECT_EQ(log_of(app), (std::vector<std::string>{"enter busy", "enter done"}));
    EXPECT_EQ(fmt::format("{} {}", Mode::Busy, Phase::Gamma), "Busy Gamma");
}

}  // namespace
