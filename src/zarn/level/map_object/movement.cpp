/*
 * Moves the player in fixed steps while the game is in the level state. Held actions turn the
 * player and push its momentum along the new angle; the momentum moves the position and is then
 * reduced by friction. The BSP tree is searched for the sub-sector near the new position, whose
 * sector gives the floor for the height and the eye level. The systems hand their results on
 * through the player's components, so they run as one chain, and each returns early when the query
 * yields no single player.
 */
#include "zarn/level/map_object/movement.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "engine_core/geometry/tables.hpp"
#include "framework/app.hpp"
#include "framework/fatal.hpp"
#include "zarn/game_state.hpp"

namespace zarn::level::map_object::movement {

using controls::PlayerAction;
using engine_core::geometry::BranchNode;
using engine_core::geometry::BspChild;
using engine_core::geometry::cosine_lookup;
using engine_core::geometry::fixed_mul;
using engine_core::geometry::Sector;
using engine_core::geometry::sine_lookup;
using engine_core::geometry::SubSector;
using engine_core::geometry::wrapping_add;
using engine_core::geometry::wrapping_sub;

namespace {

// A push of `amount` along `angle`, added to the momentum and kept within the limit.
void push(framework::Mut<Momentum>& momentum, std::int32_t amount, Angle angle) {
    const Fixed thrust = amount * PUSH_SCALE;
    auto limited = [](Fixed m, Fixed add) {
        // Summed in 64 bits, so the sum cannot overflow before it is clamped. The limit holds for
        // each axis by itself, not for the length of the diagonal.
        const std::int64_t sum = std::int64_t{m} + add;
        return static_cast<Fixed>(std::clamp<std::int64_t>(sum, -MOMENTUM_LIMIT, MOMENTUM_LIMIT));
    };
    const Momentum before = momentum.read();
    Momentum& m = momentum.write();
    m.x = limited(before.x, fixed_mul(thrust, cosine_lookup(angle)));
    m.y = limited(before.y, fixed_mul(thrust, sine_lookup(angle)));
}

bool in_stop_range(Fixed v) {
    // Half open: -STOP_RANGE counts as stopped, STOP_RANGE does not.
    return v >= -STOP_RANGE && v < STOP_RANGE;
}

// A 32-bit product that wraps instead of overflowing.
Fixed wrapping_mul(std::int32_t a, Fixed b) {
    // Unsigned multiplication wraps by definition, where signed overflow would be undefined
    // behaviour.
    return static_cast<Fixed>(static_cast<std::uint32_t>(a) * static_cast<std::uint32_t>(b));
}

}  // namespace

void update_angle(framework::Local<std::uint32_t> turn_steps,
                  framework::Query<const Actions, PlayerAngle, framework::With<Player>> player) {
    auto found = player.single();
    if (!found) return;
    auto& [entity, actions, angle] = *found;
    const bool left = actions.pressed(PlayerAction::TurnLeft);
    const bool right = actions.pressed(PlayerAction::TurnRight);
    const bool fast_left = actions.pressed(PlayerAction::FastLeftTurn);
    const bool fast_right = actions.pressed(PlayerAction::FastRightTurn);

    *turn_steps = (left || right || fast_left || fast_right) ? *turn_steps + 1 : 0;
    // Angles are unsigned and wrap at a full circle, so a right turn is written as 0 minus its
    // size.
    Angle turn = 0;
    // The counter already includes this step, so the first SLOW_TURN_STEPS steps of a turn are
    // slow. A step without a turn key resets it, while changing direction without a gap keeps the
    // full speed. Right is tested before left, so even a plain right turn beats a fast left one.
    if (*turn_steps > SLOW_TURN_STEPS) {
        if (fast_right) {
            turn = 0u - FAST_TURN;
        } else if (right) {
            turn = 0u - NORMAL_TURN;
        } else if (fast_left) {
            turn = FAST_TURN;
        } else if (left) {
            turn = NORMAL_TURN;
        }
    } else {
        // Right is assigned last, so it wins over left here as well.
        if (left || fast_left) turn = SLOW_TURN;
        if (right || fast_right) turn = 0u - SLOW_TURN;
    }
    if (turn != 0) angle.write().angle = angle.read().angle + turn;
}

void update_forward_momentum(
    framework::Query<const Actions, const PlayerAngle, Momentum, framework::With<Player>> player) {
    auto found = player.single();
    if (!found) return;
    auto& [entity, actions, angle, momentum] = *found;
    // In each direction the fast action replaces the slow one, then the opposites are subtracted:
    // RunForward with MoveBackward gives RUN - WALK, and equal ones cancel to 0, which leaves the
    // momentum unwritten.
    std::int32_t amount = actions.pressed(PlayerAction::RunForward)    ? RUN
                          : actions.pressed(PlayerAction::MoveForward) ? WALK
                                                                       : 0;
    amount -= actions.pressed(PlayerAction::RunBackward)    ? RUN
              : actions.pressed(PlayerAction::MoveBackward) ? WALK
                                                            : 0;
    if (amount != 0) push(momentum, amount, angle.angle);
}

void update_side_momentum(
    framework::Query<const Actions, const PlayerAngle, Momentum, framework::With<Player>> player) {
    auto found = player.single();
    if (!found) return;
    auto& [entity, actions, angle, momentum] = *found;
    // Right is positive and left negative, so opposite strafes of equal speed cancel out.
    std::int32_t amount = actions.pressed(PlayerAction::FastStrafeLeft) ? -FAST_STRAFE
                          : actions.pressed(PlayerAction::StrafeLeft)   ? -STRAFE
                                                                        : 0;
    amount += actions.pressed(PlayerAction::FastStrafeRight) ? FAST_STRAFE
              : actions.pressed(PlayerAction::StrafeRight)   ? STRAFE
                                                             : 0;
    // 0x40000000 is a quarter of the circle, 90 degrees, so the push goes to the right of the
    // view; at angle 0 it wraps to 0xC0000000, or 270 degrees. A negative amount pushes left.
    if (amount != 0) push(momentum, amount, angle.angle - 0x40000000u);
}

void try_move_player(framework::Query<const Momentum, Position, framework::With<Player>> player) {
    auto found = player.single();
    if (!found) return;
    auto& [entity, momentum, position] = *found;
    Fixed mx = momentum.x;
    Fixed my = momentum.y;
    if (mx == 0 && my == 0) return;
    Position p = position.read();
    do {
        // A long move is halved until the rest fits. With mx at three times SPLIT_MOVE and my at
        // 0, the passes move 1.5, 0.75 and 0.75 times SPLIT_MOVE. Both axes are halved together,
        // which keeps the direction.
        if (mx > SPLIT_MOVE || my > SPLIT_MOVE) {
            p.x = wrapping_add(p.x, mx / 2);
            p.y = wrapping_add(p.y, my / 2);
            mx >>= 1;
            my >>= 1;
        } else {
            p.x = wrapping_add(p.x, mx);
            p.y = wrapping_add(p.y, my);
            mx = 0;
            my = 0;
        }
    } while (mx != 0 || my != 0);
    position.write() = p;
}

void apply_friction(
    framework::Query<Momentum, framework::With<Player>> player,
    framework::Query<const Momentum, framework::With<Player>, framework::Changed<Momentum>>
        pushed) {
    auto found = player.single();
    if (!found) return;
    auto& [entity, momentum] = *found;
    const Momentum m = momentum.read();
    if (m.x == 0 && m.y == 0) return;
    // The player is stopped outright only when all three components are small and the momentum
    // does not count as changed; otherwise friction applies. The z component is tested but left
    // for z_movement to alter.
    if (in_stop_range(m.x) && in_stop_range(m.y) && in_stop_range(m.z) &&
        !pushed.contains(entity)) {
        momentum.write().x = 0;
        momentum.write().y = 0;
        return;
    }
    Momentum& out = momentum.write();
    out.x = fixed_mul(m.x, FRICTION);
    out.y = fixed_mul(m.y, FRICTION);
}

void update_player_sector(
    framework::Res<load_level::LevelMap> level_map,
    framework::Query<const Position, const PlayerAngle, PlayerSubSector, framework::With<Player>>
        player,
    framework::Query<const Position, framework::With<Player>, framework::Changed<Position>> moved,
    framework::Query<const BranchNode> nodes) {
    auto found = player.single();
    if (!found) return;
    auto& [entity, position, angle, sub_sector] = *found;
    if (!moved.contains(entity)) return;
    // Empty only in the step of a reload that failed; the load's own error ends the program.
    const auto root = level_map->root_bsp_node();
    if (!root) return;

    // The point searched for lies LOOK_AHEAD in front of the player along the view angle, not at
    // the position itself.
    const Fixed x = wrapping_add(position.x, wrapping_mul(LOOK_AHEAD, cosine_lookup(angle.angle)));
    const Fixed y = wrapping_add(position.y, wrapping_mul(LOOK_AHEAD, sine_lookup(angle.angle)));
    BspChild child = *root;
    // Walks down from the root, taking one side of each node's line, until the child is a
    // sub-sector. A root that is already a sub-sector skips the loop.
    while (child.is_node()) {
        // A node without its component means a broken tree; the dereference below relies on fatal
        // not returning.
        auto node = nodes.get(child.entity);
        if (!node) {
            framework::fatal(
                fmt::format("update_player_sector: node entity {}v{} has no BranchNode",
                            child.entity.index, child.entity.generation));
        }
        const BranchNode& branch = std::get<0>(*node);
        child = point_on_back_side(branch, x, y) ? branch.left : branch.right;
    }
    if (sub_sector.read().sub_sector != child.entity) sub_sector.write().sub_sector = child.entity;
}

void z_movement(
    framework::Query<const PlayerSubSector, Position, Momentum, PlayerView, framework::With<Player>>
        player,
    framework::Query<const SubSector> sub_sectors, framework::Query<const Sector> sectors) {
    auto found = player.single();
    if (!found) return;
    auto& [entity, sub_sector, position, momentum, view] = *found;
    // Not found yet: only in the step of a reload that failed before the tree was loaded.
    if (sub_sector.sub_sector == framework::Entity::placeholder()) return;
    auto under = sub_sectors.get(sub_sector.sub_sector);
    if (!under) {
        framework::fatal(fmt::format("z_movement: the player's sub-sector {}v{} is no SubSector",
                                     sub_sector.sub_sector.index,
                                     sub_sector.sub_sector.generation));
    }
    const framework::Entity sector_entity = std::get<0>(*under).sector;
    auto sector = sectors.get(sector_entity);
    if (!sector) {
        framework::fatal(fmt::format("z_movement: the sub-sector's sector {}v{} has no Sector",
                                     sector_entity.index, sector_entity.generation));
    }
    const Fixed floor = std::get<0>(*sector).floor_height;

    const PlayerView old_view = view.read();
    // The eye height first moves by the last step's delta, and only then is the delta for the next
    // step worked out.
    Fixed vh = wrapping_add(old_view.eye_height, old_view.eye_height_delta);
    Fixed d = old_view.eye_height_delta;
    if (vh > FULL_EYE_HEIGHT) {
        vh = FULL_EYE_HEIGHT;
        d = 0;
    }
    if (vh < LEAST_EYE_HEIGHT) {
        vh = LEAST_EYE_HEIGHT;
        // At the lowest height the delta has to be positive, or the eye would never rise again.
        if (d <= 0) d = 1;
    }
    // A delta of 0 means the eye is at rest. One that reaches 0 on its way from sinking to rising
    // becomes 1, so that it is not taken for rest.
    if (d != 0) {
        d = wrapping_add(d, EYE_RECOVERY);
        if (d == 0) d = 1;
    }

    Fixed pz = position.read().z;
    // The position's z is at eye level, so the feet are found by taking off the eye height.
    Fixed feet = wrapping_sub(pz, old_view.eye_height);
    pz = wrapping_add(feet, vh);
    // The floor has risen above the feet, as on a stair. For a step of 16 units from full height,
    // vh drops by 16 and d becomes 16 / 8 = 2 units, so the view climbs smoothly. The lower limit
    // on vh is applied again only in the next step.
    if (feet < floor) {
        vh = wrapping_sub(vh, wrapping_sub(floor, feet));
        d = wrapping_sub(FULL_EYE_HEIGHT, vh) >> 3;
    }

    const Fixed mz = momentum.read().z;
    feet = wrapping_sub(pz, vh);
    if (feet != floor || mz != 0) {
        // The height moves by the old momentum and gravity is added for the next step. A fall from
        // rest thus stays level for one step, gets -2 * GRAVITY, drops by that much in the next
        // and then has -3 * GRAVITY.
        const Fixed next = wrapping_add(feet, mz);
        if (next > floor) {
            momentum.write().z = mz == 0 ? -2 * GRAVITY : wrapping_sub(mz, GRAVITY);
            pz = wrapping_add(next, vh);
        } else {
            if (mz < 0) momentum.write().z = 0;
            // Landing puts the feet exactly on the floor, however far the fall would have gone
            // past it.
            pz = wrapping_add(floor, vh);
        }
    }

    position.write().z = pz;
    if (vh != old_view.eye_height || d != old_view.eye_height_delta) view.write() = {vh, d};
}

void PlayerMovementPlugin::build(framework::App& app) const {
    // The order matters: turning comes first so that pushes use the new angle, friction follows
    // the move so that a step travels by its full momentum, and the sub-sector is found before the
    // height that depends on its floor.
    app.add_systems(
        framework::Stage::FixedUpdate,
        framework::chain(
            framework::system<&update_angle>(), framework::system<&update_forward_momentum>(),
            framework::system<&update_side_momentum>(), framework::system<&try_move_player>(),
            framework::system<&apply_friction>(), framework::system<&update_player_sector>(),
            framework::system<&z_movement>())
            .run_if(framework::in_state(GameState::Level)));
}

}  // namespace zarn::level::map_object::movement
