#include "zarn/setup/game_mechanics.hpp"

#include <fmt/format.h>

namespace zarn::setup::game_mechanics {

void setup(framework::Res<engine_core::command_line::SharedCommandLine> command_line,
           framework::ResMut<Zarn> zarn) {
    const std::optional<std::uint16_t> turbo = (*command_line)->turbo;
    if (!turbo) return;
    fmt::print("turbo scale: {}%\n", *turbo);
    // Speeds and percentages are small (at most 50 and 400), so the products cannot overflow.
    const std::int32_t percent = *turbo;
    for (std::int32_t& speed : zarn->forward_speeds) speed = speed * percent / 100;
    for (std::int32_t& speed : zarn->strafe_speeds) speed = speed * percent / 100;
}

}  // namespace zarn::setup::game_mechanics
