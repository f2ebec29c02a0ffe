/*
 * Checks plugin order, stage order and the number of fixed steps by letting small plugins and
 * systems record what ran. The plugins write to a vector owned by the test, through a pointer that
 * survives copying the plugin, and the stage systems write to a log in the world. The fixed-step
 * test moves its clock by hand, so its counts do not depend on the machine's speed.
 */
#include "framework/app.hpp"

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

struct Recorder {
    std::vector<std::string>* out;
};
struct InnerPlugin {
    std::vector<std::string>* out;
    void build(fw::App&) const { out->push_back("inner"); }
};
// Adds a plugin from inside its own build, so the recorded words show whether the nested build
// completes before the outer one goes on.
struct OuterPlugin {
    std::vector<std::string>* out;
    void build(fw::App& app) const {
        out->push_back("outer begin");
        app.add_plugins(InnerPlugin{out});
        out->push_back("outer end");
    }
    void finish(fw::App&) const { out->push_back("outer finish"); }
    void cleanup(fw::App&) const { out->push_back("outer cleanup"); }
};
struct SiblingPlugin {
    std::vector<std::string>* out;
    // A pointer, because the app keeps a copy of the plugin for this question and the test changes
    // the answer later.
    bool* is_ready;
    void build(fw::App&) const { out->push_back("sibling"); }
    bool ready(fw::App&) const { return *is_ready; }
};

TEST(Plugins, BuildDepthFirstBeforeTheNextSiblingAndReportReadiness) {
    std::vector<std::string> out;
    bool ready = false;
    fw::App app;
    app.add_plugins(OuterPlugin{&out}, SiblingPlugin{&out, &ready});
    EXPECT_EQ(out, (std::vector<std::string>{"outer begin", "inner", "outer end", "sibling"}));
    // The other two plugins have no ready step, so the answer hangs on the sibling alone.
    EXPECT_FALSE(app.plugins_ready());
    ready = true;
    EXPECT_TRUE(app.plugins_ready());
    app.finish_plugins();
    app.cleanup_plugins();
    EXPECT_EQ(out.back(), "outer cleanup");
    EXPECT_EQ(out[out.size() - 2], "outer finish");
    // The outer name comes first although the inner build ends earlier, because a name is recorded
    // before its plugin is built.
    EXPECT_TRUE(app.plugin_names()[0].ends_with("::OuterPlugin"));
}

TEST(Stages, StartUpOnceThenFrameStagesInOrder) {
    fw::App app;
    prepare(app);
    // Added in the reverse of the running order, so the expected order cannot come from the order
    // of adding.
    for (fw::Stage s :
         {fw::Stage::Last, fw::Stage::PostUpdate, fw::Stage::Update, fw::Stage::StateTransition,
          fw::Stage::PreUpdate, fw::Stage::First, fw::Stage::PostStartup, fw::Stage::Startup})
        app.add_systems(s, fw::system("stage", [s](fw::ResMut<Log> l) {
                            l->lines.emplace_back(fw::name_of(s));
                        }));
    app.update();
    app.update();
    EXPECT_EQ(log_of(app), (std::vector<std::string>{
                               "Startup", "PostStartup", "First", "PreUpdate", "StateTransition",
                               "Update", "PostUpdate", "Last", "First", "PreUpdate",
                               "StateTransition", "Update", "PostUpdate", "Last"}));
}

TEST(FixedStep, StepsFromVirtualTime) {
    struct Case {
        std::vector<std::chrono::nanoseconds> frames;
        std::uint64_t steps;
    };
    const auto step = fw::FixedTime::step_of_hz(35.0);
    // At 35 Hz a step is about 28.57 ms. The first stalled frame gives 8 steps and leaves about
    // 21.4 ms; the second has 271.4 ms for 9 steps and leaves 14.3; the third has 264.3 ms for 9
    // more, which makes 26.
    const std::vector<Case> cases = {
        {{0ns}, 0},
        {{step - 1ns}, 0},
        {{step}, 1},
        {{step / 2, step / 2, step / 2}, 1},
        {{step * 3}, 3},
        {{250ms}, 8},
        {{10s}, 8},        // a stall counts as 250 ms
        {{10s, 10s}, 17},  // the remainder carries over
        {{10s, 10s, 10s}, 26},
    };
    for (const auto& c : cases) {
        fw::ManualClock clock;
        fw::App app;
        app.set_clock(clock.clock());
        app.set_fixed_step_hz(35.0);
        std::uint32_t most = 0;
        // This update only sets the starting time, with a delta of 0, so the later ones measure
        // exactly the listed advances.
        app.update();
        for (auto d : c.frames) {
            clock.advance(d);
            app.update();
            most = std::max(most, app.world().resource<fw::FixedTime>().steps_this_frame);
        }
        EXPECT_EQ(app.world().resource<fw::FixedTime>().steps_run, c.steps);
        // A frame has at most 250 ms plus a remainder below one step, under 278.6 ms, and a tenth
        // step would need 285.7.
        EXPECT_LE(most, 9u);
    }
}

}  // namespace
