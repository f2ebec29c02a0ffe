#include "framework/events.hpp"

#include <fmt/format.h>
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

TEST(Events, LifetimeWithAndWithoutFixedSteps) {
    // An event sent before an update can be read in that update and the next, not later; an
    // event read in the fixed step waits for frames without fixed steps.
    fw::ManualClock clock;
    fw::App app;
    prepare(app);
    app.set_clock(clock.clock());
    app.set_fixed_step_hz(35.0);
    app.add_event<Ping>();
    struct FixedPing {};
    app.add_event<FixedPing>();
    int fixed_seen = 0;
    app.add_systems(fw::Stage::FixedUpdate,
                    fw::system("fixed reader", [&fixed_seen](fw::EventReader<FixedPing> r) {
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
    clock.advance(app.world().resource<fw::FixedTime>().step);
    app.update();
    EXPECT_EQ(fixed_seen, 1);
    app.update();  // without a fixed step the buffers of FixedPing stay as they are
    app.update();
    EXPECT_FALSE(app.world().events<FixedPing>().empty());
    clock.advance(app.world().resource<fw::FixedTime>().step);
    app.update();
    clock.advance(app.world().resource<fw::FixedTime>().step);
    app.update();
    EXPECT_TRUE(app.world().events<FixedPing>().empty());
    EXPECT_EQ(fixed_seen, 1);
}

TEST(Events, ReadersHaveTheirOwnCursorsAndStorageKeepsCapacity) {
    fw::World world;
    auto& events = world.add_event<Ping>();
    std::uint64_t first_cursor = 0, second_cursor = 0;
    fw::EventReader<Ping> first(&events, &first_cursor), second(&events, &second_cursor);
    events.send(Ping{1});
    EXPECT_EQ(first.read().size(), 1u);
    events.send(Ping{2});
    events.update();
    events.send(Ping{3});
    std::vector<int> got;
    for (const Ping& p : first.read()) got.push_back(p.n);
    EXPECT_EQ(got, (std::vector<int>{2, 3}));
    EXPECT_EQ(second.last()->n, 3);
    EXPECT_TRUE(second.is_empty());
    events.update();
    events.update();
    EXPECT_TRUE(events.empty());
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 100; ++i) events.send(Ping{i});
        events.update();
    }
    const auto capacity = events.older.capacity() + events.newer.capacity();
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 100; ++i) events.send(Ping{i});
        events.update();
    }
    EXPECT_EQ(events.older.capacity() + events.newer.capacity(), capacity);
    EXPECT_EQ(events.first()->n, 0);
}

TEST(Events, UnreadCountAndLastAreWhatAReadReturns) {
    // A reader that last read at each point of a run of sends and swaps (also one that fell two
    // swaps behind, whose first unread events are gone) counts exactly what it would read, and
    // its last unread event is the last of that read, as is its only one when it has one.
    struct Step {
        int sends;
        bool swap_after;
    };
    const std::vector<Step> script = {{2, false}, {0, true}, {3, false}, {1, true}, {0, true},
                                      {4, false}, {0, true}, {0, true},  {2, false}};
    // Read after each part of the script (so the newest events are in either buffer), by a
    // reader that last read at each point before.
    for (std::size_t end = 0; end <= script.size(); ++end) {
        for (std::size_t last_read = 0; last_read <= end; ++last_read) {
            const std::string where = fmt::format("read at {}, last read at {}", end, last_read);
            fw::Events<Ping> events;
            std::uint64_t cursor = 0;
            fw::EventReader<Ping> reader(&events, &cursor);
            for (std::size_t i = 0; i < end; ++i) {
                if (i == last_read) reader.clear();
                for (int n = 0; n < script[i].sends; ++n) events.send(Ping{n});
                if (script[i].swap_after) events.update();
            }
            if (last_read == end) reader.clear();
            const std::size_t counted = reader.len();
            const std::uint64_t unread_from = cursor;
            EXPECT_EQ(reader.is_empty(), counted == 0) << where;
            const auto range = reader.read();
            EXPECT_EQ(counted, range.size()) << where;
            EXPECT_TRUE(reader.is_empty()) << where;
            cursor = unread_from;
            EXPECT_EQ(reader.last(), range.last()) << where;
            EXPECT_TRUE(reader.is_empty()) << where;
            // The only unread event: marks it read, or nothing when there are none or several.
            cursor = unread_from;
            EXPECT_EQ(reader.only(), counted == 1 ? range.last() : nullptr) << where;
            EXPECT_EQ(reader.len(), counted == 1 ? 0u : counted) << where;
        }
    }
}

}  // namespace
