#pragma once
// The automap: a top-down line drawing of the level that takes the place of the 3D view while
// the view mode is AutoMap. Its scale limits follow from each loaded level; the zoom keys scale
// it while held, the window stays centred on the player, and Tab switches views.

#include "engine_core/geometry/components.hpp"
#include "engine_core/geometry/fixed.hpp"
#include "framework/forward.hpp"
#include "framework/label.hpp"
#include "framework/system.hpp"
#include "input_actions/input_actions.hpp"
#include "zarn/level/level_render/player/auto_map/auto_map_resource.hpp"
#include "zarn/level/level_render/player/view_mode.hpp"
#include "zarn/level/load_level/load_level.hpp"
#include "zarn/level/map_object/player.hpp"

namespace engine_core::video_system {
struct VideoSystem;
}

namespace zarn::level::level_render::player::auto_map {

// Toggle switches between the 3D view and the automap; ZoomIn and ZoomOut scale the map while
// held. Its input map and action state are global resources.
FRAMEWORK_ENUM(AutoMapAction, std::uint8_t, Toggle, ZoomIn, ZoomOut)

// One key each: Tab, Equal and Minus, in the order Toggle, ZoomIn, ZoomOut.
input_actions::InputMap<AutoMapAction> auto_map_input_map();

// The level's extent: the smallest and largest x and y of its vertexes.
struct MapBounds {
    engine_core::geometry::Fixed min_x = 0x7FFFFFFF;
    engine_core::geometry::Fixed max_x = static_cast<engine_core::geometry::Fixed>(0x80000000u);
    engine_core::geometry::Fixed min_y = 0x7FFFFFFF;
    engine_core::geometry::Fixed max_y = static_cast<engine_core::geometry::Fixed>(0x80000000u);

    void add(const engine_core::geometry::Vertex& vertex);
};

// Sets the scale limits and the starting scale for a level of these bounds: the smallest scale
// shows the whole level in the window, the start is that divided by 0.7 unless it would pass the
// largest. A level without extent in x or y (no vertexes, or all on one line) has no scale that
// fits it: the map is left as it was and the result is false.
bool fit_level(AutoMap& map, const MapBounds& bounds);

// The zoom factor for the held keys; zooming in wins when both are held.
engine_core::geometry::Fixed zoom_factor(bool zoom_in, bool zoom_out);

// When a level has loaded: the scale limits and the start scale from its vertexes.
void setup(framework::ResMut<AutoMap> map, framework::Res<load_level::LevelMap> level_map,
           framework::Query<const engine_core::geometry::Vertex> vertexes);

// Every fixed step: a new press of Toggle asks for the other view mode, from the next frame.
void toggle_auto_map(framework::Res<input_actions::ActionState<AutoMapAction>> actions,
                     framework::State<PlayerViewMode> mode,
                     framework::NextState<PlayerViewMode> next);

// Every fixed step: the zoom factor from the zoom keys held.
void update_map_scale(framework::ResMut<AutoMap> map,
                      framework::Res<input_actions::ActionState<AutoMapAction>> actions);

// Every fixed step: applies the zoom factor within the limits and resizes the window about its
// centre.
void scale_map(framework::ResMut<AutoMap> map);

// Every fixed step: puts the window's centre on the player, to within one pixel. Without a
// player the window stays where it is.
void follow_player(
    framework::ResMut<AutoMap> map,
    framework::Query<const map_object::Position, framework::With<map_object::Player>> player);

namespace background_drawer {
inline constexpr std::uint8_t BACKGROUND_COLOUR = 0;
// Clears the automap's picture.
void draw(framework::ResMut<AutoMap> map);
}  // namespace background_drawer

namespace cross_hair_drawer {
inline constexpr std::uint8_t CROSS_HAIR_COLOUR = 96;
// One pixel at the window's centre, over everything drawn before it.
void draw(framework::ResMut<AutoMap> map);
}  // namespace cross_hair_drawer

// Copies the automap's picture into rows 0 to 167 of the screen.
void update_video(framework::Res<AutoMap> map,
                  framework::ResMut<engine_core::video_system::VideoSystem> video);

// The automap's actions, its state and its systems: the set-up when a level has loaded; the
// toggle, zoom, scale and follow steps while a level is shown, in both view modes; and the
// drawers, one chain in the drawing stage while the automap is shown.
struct AutoMapPlugin {
    void build(framework::App& app) const;
};

}  // namespace zarn::level::level_render::player::auto_map
