/*
 * Checks that init_resource builds a missing resource from the world and leaves a present one
 * alone, that a main-thread resource is told apart from an ordinary one, and that reading a
 * missing resource ends the process.
 */
#include "framework/world.hpp"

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

struct FromWorld {
    int log_lines;
    static FromWorld from_world(fw::World& w) {
        return FromWorld{static_cast<int>(w.resource<Log>().lines.size())};
    }
};

TEST(Resources, InitUnlessPresentFromTheWorld) {
    fw::App app;
    prepare(app);
    log_of(app).push_back("x");
    app.init_resource<FromWorld>();
    log_of(app).push_back("y");
    // The log has two lines by now, so building again would give 2.
    app.init_resource<FromWorld>();
    EXPECT_EQ(app.world().resource<FromWorld>().log_lines, 1);
    app.insert_main_thread_resource(Speed{3});
    EXPECT_TRUE(app.world().is_main_thread_resource<Speed>());
    EXPECT_FALSE(app.world().is_main_thread_resource<Log>());
}

TEST(ResourcesDeathTest, MissingResourceIsAnInternalFailure) {
    fw::World world;
    EXPECT_EXIT(world.resource<Speed>(), testing::ExitedWithCode(101), "Speed");
}

}  // namespace
