#include "zarn/level/level_render/player/auto_map/auto_map.hpp"

#include <fmt/format.h>

#include <cstdint>

#include "engine_core/video_system/video_system.hpp"
#include "framework/app.hpp"
#include "framework/fatal.hpp"
#include "zarn/game_state.hpp"
#include "zarn/level/level_render/player/auto_map/player_drawer.hpp"
#include "zarn/level/level_render/player/auto_map/walls_drawer.hpp"

namespace zarn::level::level_render::player::auto_map {

namespace {

using engine_core::geometry::Fixed;
using engine_core::geometry::fixed_mul;
using engine_core::geometry::wrapping_add;
using engine_core::geometry::wrapping_sub;

// 2^32 / scale in 64 bits, its low 32 bits; the scale is never 0 here.
Fixed inverse(Fixed scale) {
    return static_cast<Fixed>((std::int64_t{1} << 32) / scale);
}

// (pixels × 2^32) / extent in 64 bits, its low 32 bits.
Fixed fit(std::int64_t pixels, Fixed extent) {
    return static_cast<Fixed>((pixels << 32) / extent);
}

Fixed times(std::uint32_t pixels, Fixed screen_to_map) {
    return static_cast<Fixed>(pixels * static_cast<std::uint32_t>(screen_to_map));
}

// The map coordinate, on one axis, of a window edge that puts `coordinate` at its centre.
Fixed edge_for_centre(Fixed coordinate, Fixed map_to_screen, Fixed screen_to_map, Fixed extent) {
    // The player's pixel, whole; back to map units with the inverse scale taken as unsigned.
    const auto pixel = static_cast<Fixed>(
        static_cast<std::uint32_t>(fixed_mul(coordinate, map_to_screen)) & 0xFFFF0000u);
    const auto back = static_cast<Fixed>(
        (std::int64_t{pixel} * std::int64_t{static_cast<std::uint32_t>(screen_to_map)}) >> 16);
    return wrapping_sub(back, extent / 2);
}

}  // namespace

input_actions::InputMap<AutoMapAction> auto_map_input_map() {
    return {{AutoMapAction::Toggle, framework::KeyCode::Tab},
            {AutoMapAction::ZoomIn, framework::KeyCode::Equal},
            {AutoMapAction::ZoomOut, framework::KeyCode::Minus}};
}

void MapBounds::add(const engine_core::geometry::Vertex& vertex) {
    if (vertex.x < min_x) min_x = vertex.x;
    if (vertex.x > max_x) max_x = vertex.x;
    if (vertex.y < min_y) min_y = vertex.y;
    if (vertex.y > max_y) max_y = vertex.y;
}

bool fit_level(AutoMap& map, const MapBounds& bounds) {
    const Fixed width = wrapping_sub(bounds.max_x, bounds.min_x);
    const Fixed height = wrapping_sub(bounds.max_y, bounds.min_y);
    if (width == 0 || height == 0) return false;
    const Fixed by_height = fit(WINDOW_HEIGHT, height);
    const Fixed by_width = fit(WINDOW_WIDTH, width);
    const Fixed min_scale = by_height < by_width ? by_height : by_width;
    // No vertexes leave an extent of 1/65,536 each way, whose quotients have no low bits; an
    // extent past the 32-bit range wraps negative. Neither gives a scale to draw at.
    if (min_scale <= 0) return false;
    map.min_map_to_screen = min_scale;
    map.max_map_to_screen = MAX_MAP_TO_SCREEN;
    // The minimum divided by 0.7, unless that passes the largest scale.
    const auto start = static_cast<Fixed>((std::int64_t{min_scale} * 65536) / 45875);
    map.map_to_screen = start > MAX_MAP_TO_SCREEN ? min_scale : start;
    map.screen_to_map = inverse(map.map_to_screen);
    return true;
}

Fixed zoom_factor(bool zoom_in, bool zoom_out) {
    if (zoom_in) return ZOOM_IN_FACTOR;
    if (zoom_out) return ZOOM_OUT_FACTOR;
    return NO_ZOOM;
}

void setup(framework::ResMut<AutoMap> map, framework::Res<load_level::LevelMap> level_map,
           framework::Query<const engine_core::geometry::Vertex> vertexes) {
    MapBounds bounds;
    for (const framework::Entity entity : level_map->vertexes) {
        const auto found = vertexes.get(entity);
        if (!found) {
            framework::fatal(
                fmt::format("automap: listed vertex entity {}:{} has no Vertex component",
                            entity.index, entity.generation));
        }
        bounds.add(std::get<0>(*found));
    }
    // A level without extent keeps the limits of the one before.
    fit_level(*map, bounds);
}

void toggle_auto_map(framework::Res<input_actions::ActionState<AutoMapAction>> actions,
                     framework::State<PlayerViewMode> mode,
                     framework::NextState<PlayerViewMode> next) {
    if (!actions->just_pressed(AutoMapAction::Toggle)) return;
    next.set(mode.get() == PlayerViewMode::AutoMap ? PlayerViewMode::ThreeD
                                                   : PlayerViewMode::AutoMap);
}

void update_map_scale(framework::ResMut<AutoMap> map,
                      framework::Res<input_actions::ActionState<AutoMapAction>> actions) {
    map->map_to_screen_zoom = zoom_factor(actions->pressed(AutoMapAction::ZoomIn),
                                          actions->pressed(AutoMapAction::ZoomOut));
}

void scale_map(framework::ResMut<AutoMap> map) {
    AutoMap& m = *map;
    Fixed scale = fixed_mul(m.map_to_screen, m.map_to_screen_zoom);
    if (scale < m.min_map_to_screen) {
        scale = m.min_map_to_screen;
    } else if (scale > m.max_map_to_screen) {
        scale = m.max_map_to_screen;
    }
    // The inverse of the limited scale: the limits are never below 1, so this never divides by
    // 0, where a zoomed scale of 0 before the limits would.
    m.map_to_screen = scale;
    m.screen_to_map = inverse(scale);
    const Fixed centre_x = wrapping_add(m.window_x, m.window_width / 2);
    const Fixed centre_y = wrapping_add(m.window_y, m.window_height / 2);
    m.window_width = times(WINDOW_WIDTH, m.screen_to_map);
    m.window_height = times(WINDOW_HEIGHT, m.screen_to_map);
    m.window_x = wrapping_sub(centre_x, m.window_width >> 1);
    m.window_y = wrapping_sub(centre_y, m.window_height >> 1);
    m.window_x2 = wrapping_add(m.window_x, m.window_width);
    m.window_y2 = wrapping_add(m.window_y, m.window_height);
}

void follow_player(
    framework::ResMut<AutoMap> map,
    framework::Query<const map_object::Position, framework::With<map_object::Player>> player) {
    const auto found = player.single();
    if (!found) return;
    const map_object::Position& position = std::get<1>(*found);
    AutoMap& m = *map;
    m.window_x = edge_for_centre(position.x, m.map_to_screen, m.screen_to_map, m.window_width);
    m.window_x2 = wrapping_add(m.window_x, m.window_width);
    m.window_y = edge_for_centre(position.y, m.map_to_screen, m.screen_to_map, m.window_height);
    m.window_y2 = wrapping_add(m.window_y, m.window_height);
}

namespace background_drawer {
void draw(framework::ResMut<AutoMap> map) {
    map->screen.fill(BACKGROUND_COLOUR);
}
}  // namespace background_drawer

namespace cross_hair_drawer {
void draw(framework::ResMut<AutoMap> map) {
    map->screen.set_pixel(WINDOW_WIDTH / 2, WINDOW_HEIGHT / 2, CROSS_HAIR_COLOUR);
}
}  // namespace cross_hair_drawer

void update_video(framework::Res<AutoMap> map,
                  framework::ResMut<engine_core::video_system::VideoSystem> video) {
    video->screen.draw_buffer(0, 0, map->screen);
}

void AutoMapPlugin::build(framework::App& app) const {
    app.add_plugins(input_actions::InputActionPlugin<AutoMapAction>{});
    app.init_resource<input_actions::ActionState<AutoMapAction>>();
    app.insert_resource(auto_map_input_map());
    app.init_resource<AutoMap>();
    // The set-up's condition reads the event, wherever the loaders are.
    app.add_event<load_level::LoadLevelDone>();

    // Not ordered against the loaders: LoadLevelDone is sent once they have all run.
    app.add_systems(
        framework::Stage::FixedPreUpdate,
        framework::system<&setup>().run_if(framework::event_pending<load_level::LoadLevelDone>()));
    // In both view modes, so that zooming in the 3D view sets the scale the automap shows next.
    app.add_systems(framework::Stage::FixedUpdate,
                    framework::group(framework::system<&toggle_auto_map>(),
                                     framework::system<&update_map_scale>())
                        .run_if(framework::in_state(GameState::Level)));
    app.add_systems(
        framework::Stage::FixedPostUpdate,
        framework::group(framework::system<&follow_player>(), framework::system<&scale_map>())
            .run_if(framework::in_state(GameState::Level)));
    app.add_systems(framework::Stage::PostUpdate,
                    framework::chain(framework::system<&background_drawer::draw>(),
                                     framework::system<&walls_drawer::draw>(),
                                     framework::system<&player_drawer::draw>(),
                                     framework::system<&cross_hair_drawer::draw>(),
                                     framework::system<&update_video>())
                        .run_if(framework::in_state(GameState::Level))
                        .run_if(framework::in_state(PlayerViewMode::AutoMap)));
}

}  // namespace zarn::level::level_render::player::auto_map
