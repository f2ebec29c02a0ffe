#pragma once
// Small components, resources, labels and systems shared by the framework's tests.

#include <cstdint>
#include <string>
#include <vector>

#include "framework/app.hpp"

namespace {

namespace fw = framework;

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
struct Marker {};
struct Ping {
    int n = 0;
};

inline void prepare(fw::App& app) {
    app.init_resource<Log>();
}

inline std::vector<std::string>& log_of(fw::App& app) {
    return app.world().resource<Log>().lines;
}

// Systems named after what they log.
inline void sys_a(fw::ResMut<Log> log) {
    log->lines.push_back("a");
}
inline void sys_b(fw::ResMut<Log> log) {
    log->lines.push_back("b");
}
inline void sys_c(fw::ResMut<Log> log) {
    log->lines.push_back("c");
}
inline void sys_d(fw::ResMut<Log> log) {
    log->lines.push_back("d");
}

}  // namespace
