/*
 * Copies the command-line options into Zarn; the deathmatch number must be set before the version
 * step, which may lower it.
 */
#include "zarn/setup/game_params.hpp"

#include <fmt/format.h>

namespace zarn::setup::game_params {

void setup(framework::Res<engine_core::command_line::SharedCommandLine> command_line,
           framework::ResMut<Zarn> zarn) {
    const engine_core::command_line::CommandLine& options = **command_line;
    // death_match wins when both options are given: the result is 1, not 2.
    zarn->deathmatch = options.death_match ? 1 : options.alt_death ? 2 : 0;
    zarn->dev_mode = options.dev_mode;
    zarn->fast = options.fast;
    zarn->disable_monsters = options.disable_monsters;
    zarn->respawn = options.respawn;
    if (zarn->dev_mode) fmt::print("Development mode ON.\n");
}

}  // namespace zarn::setup::game_params
