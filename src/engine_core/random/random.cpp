/*
 * Hooks the random-number state into the app when the plugin is built.
 */
#include "engine_core/random/random.hpp"

#include "framework/app.hpp"

namespace engine_core::random {

void RandomNumberPlugin::build(framework::App& app) const {
    app.init_resource<Rand>();
}

}  // namespace engine_core::random
