/*
 * Formats the two fatal messages of parameter resolution, so the header's templates need only
 * declarations.
 */
#include "framework/function_system.hpp"

#include <fmt/format.h>

#include "framework/fatal.hpp"

namespace framework {

// Reached from Param init, before the system's first run.
void detail::unregistered(std::string_view system, std::string_view kind, std::string_view type) {
    fatal(fmt::format("the system {} uses the {} {}, which nobody registered", system, kind, type));
}

// Reached from a run's resolve step, so the name comes from SystemMeta.
void detail::missing_resource(std::string_view system, std::string_view type) {
    fatal(fmt::format("the system {} uses the resource {}, which does not exist", system, type));
}

}  // namespace framework
