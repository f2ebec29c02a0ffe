#pragma once
// The player's movement, once per fixed step while a level is shown: turning, momentum from the
// held actions, the move itself (no collision), friction, the sub-sector ahead, eye height,
// stepping up and falling. Every system works on the one entity marked Player and does nothing
// while there is none.

#include <cstdint>

#include "engine_core/geometry/components.hpp"
#include "engine_core/geometry/fixed.hpp"
#include "framework/forward.hpp"
#include "input_actions/action_state.hpp"
#include "zarn/level/load_level/load_level.hpp"
#include "zarn/level/map_object/controls.hpp"
#include "zarn/level/map_object/player.hpp"

namespace zarn::level::map_object::movement {

using engine_core::geometry::Angle;
using engine_core::geometry::Fixed;
using Actions = input_actions::ActionState<controls::PlayerAction>;

// Turning: slow for the first steps of a turn, then normal or fast.
inline constexpr std::uint32_t SLOW_TURN_STEPS = 5;
inline constexpr Angle SLOW_TURN = 0x1400000;
inline constexpr Angle NORMAL_TURN = 0x2800000;
inline constexpr Angle FAST_TURN = 0x5000000;
// Move amounts; the push is the amount times 2,048 (as a 16.16 factor) along the direction.
inline constexpr std::int32_t WALK = 25;
inline constexpr std::int32_t RUN = 50;
inline constexpr std::int32_t STRAFE = 24;
inline constexpr std::int32_t FAST_STRAFE = 40;
inline constexpr std::int32_t PUSH_SCALE = 2048;
inline constexpr Fixed MOMENTUM_LIMIT = 0x1E0000;  // 30.0, either sign
inline constexpr Fixed SPLIT_MOVE = 0xF0000;       // 15.0
// Momentum inside [-STOP_RANGE, STOP_RANGE) stops on a step nothing else pushed it.
inline constexpr Fixed STOP_RANGE = 0x1000;
inline constexpr Fixed FRICTION = 0xE800;  // 29/32
inline constexpr std::int32_t LOOK_AHEAD = 13;
inline constexpr Fixed FULL_EYE_HEIGHT = VIEW_HEIGHT;  // 41.0
inline constexpr Fixed LEAST_EYE_HEIGHT = 0x148000;    // 20.5
inline constexpr Fixed EYE_RECOVERY = 0x4000;          // 0.25 more per step
inline constexpr Fixed GRAVITY = engine_core::geometry::FRACUNIT;

// Turns the view by the held turn actions; `turn_steps` counts the consecutive steps with a turn
// held and lives as long as the program.
void update_angle(framework::Local<std::uint32_t> turn_steps,
                  framework::Query<const Actions, PlayerAngle, framework::With<Player>> player);

// Pushes along the view for the held forward and backward actions.
void update_forward_momentum(
    framework::Query<const Actions, const PlayerAngle, Momentum, framework::With<Player>> player);

// Pushes a quarter turn to the right of the view for the held strafe actions.
void update_side_momentum(
    framework::Query<const Actions, const PlayerAngle, Momentum, framework::With<Player>> player);

// Moves by the momentum, in halves while a component is above 15.0.
void try_move_player(framework::Query<const Momentum, Position, framework::With<Player>> player);

// Slows x and y by 29/32; stops them once all three components are tiny, unless another system
// wrote the momentum since this one last ran.
void apply_friction(
    framework::Query<Momentum, framework::With<Player>> player,
    framework::Query<const Momentum, framework::With<Player>, framework::Changed<Momentum>> pushed);

// When the player moved: the sub-sector under the point 13 units ahead, from the BSP tree.
void update_player_sector(
    framework::Res<load_level::LevelMap> level_map,
    framework::Query<const Position, const PlayerAngle, PlayerSubSector, framework::With<Player>>
        player,
    framework::Query<const Position, framework::With<Player>, framework::Changed<Position>> moved,
    framework::Query<const engine_core::geometry::BranchNode> nodes);

// Eye height recovery, stepping up onto the floor ahead, falling and landing.
void z_movement(
    framework::Query<const PlayerSubSector, Position, Momentum, PlayerView, framework::With<Player>>
        player,
    framework::Query<const engine_core::geometry::SubSector> sub_sectors,
    framework::Query<const engine_core::geometry::Sector> sectors);

// The seven systems, chained in the fixed update stage, while the game state is Level.
struct PlayerMovementPlugin {
    void build(framework::App& app) const;
};

}  // namespace zarn::level::map_object::movement
