/*
 * Flushes standard output before printing, then leaves through _Exit, which runs no destructors or
 * atexit handlers.
 */
#include "framework/fatal.hpp"

#include <cstdio>
#include <cstdlib>

namespace framework {

void fatal(std::string_view message) {
    std::fflush(stdout);
    std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
    std::fflush(stderr);
    std::_Exit(internal_failure_status);
}

}  // namespace framework
