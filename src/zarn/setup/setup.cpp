/*
 * Registers the start-up steps as systems of the startup stage, each in its own set of one chain.
 * The options are therefore applied before the main data file is added, and the version is
 * identified only after that, from what was loaded.
 */
#include "zarn/setup/setup.hpp"

#include "engine_core/app/app.hpp"
#include "framework/app.hpp"
#include "zarn/setup/file_system.hpp"
#include "zarn/setup/game_mechanics.hpp"
#include "zarn/setup/game_params.hpp"

namespace zarn::setup {

void SetupPlugin::build(framework::App& app) const {
    using framework::Stage;
    app.init_resource<Zarn>();
    app.configure_sets(
        Stage::Startup,
        framework::sets(SetupSet::GameParams, SetupSet::GameMechanics, SetupSet::FileSystem,
                        SetupSet::GameVersion, SetupSet::SaveDir)
            .chain());
    app.add_systems(Stage::Startup,
                    framework::system<&game_params::setup>().in_set(SetupSet::GameParams));
    app.add_systems(Stage::Startup,
                    framework::system<&game_mechanics::setup>().in_set(SetupSet::GameMechanics));
    // This step and the version step return a result, which the pipe hands to exit_error; a
    // failure becomes an event there, and the later sets still run.
    app.add_systems(Stage::Startup,
                    framework::pipe(framework::system<&file_system::setup>(),
                                    framework::system<&engine_core::app::exit_error>())
                        .in_set(SetupSet::FileSystem));
    app.add_systems(Stage::Startup,
                    framework::pipe(framework::system<&game_version::setup>(),
                                    framework::system<&engine_core::app::exit_error>())
                        .in_set(SetupSet::GameVersion));
}

}  // namespace zarn::setup
