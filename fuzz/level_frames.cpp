// Frames of the 3D view on arbitrary map lumps: the input becomes the ten lumps of E1M1 (framing
// in level_input.hpp) in a lump directory that also holds the sample's textures and flats. After
// a load without errors the view draws four frames: from the player's start (or, when the level
// has none, from the low corner of its vertex bounds, by a player made there that the next load
// despawns) and from three points inside the level's vertex bounds, at heights and angles that
// the input's last bytes pick. Drawing must not fail and any error it reports has a text. One
// application serves every input.
#include <algorithm>
#include <array>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine_core/video_system/video_system.hpp"
#include "level_input.hpp"
#include "testing/sample_art.hpp"
#include "zarn/level/level_render/player/three_d/level_arrays.hpp"
#include "zarn/level/level_render/player/three_d/render_flats/render_flats.hpp"
#include "zarn/level/level_render/player/three_d/three_d.hpp"
#include "zarn/level/level_render/player/view_mode.hpp"

namespace {

using namespace fuzz_level;
using zarn::level::level_render::player::PlayerViewMode;
namespace level_arrays = zarn::level::level_render::player::three_d::level_arrays;
namespace render_flats = zarn::level::level_render::player::three_d::render_flats;
using zarn::level::map_object::PlayerAngle;
using zarn::level::map_object::Position;

void set_view_mode(framework::World& world, PlayerViewMode mode) {
    world.resource<framework::CurrentState<PlayerViewMode>>().value = mode;
}

void draw_frames(testing_support::LevelApp& app, std::span<const std::uint8_t> input) {
    auto& world = app.world();
    const LevelMap& map = world.resource<LevelMap>();
    geometry::Fixed x0 = INT32_MAX, y0 = INT32_MAX, x1 = INT32_MIN, y1 = INT32_MIN;
    for (const framework::Entity e : map.vertexes) {
        const auto* v = world.get<geometry::Vertex>(e);
        x0 = std::min(x0, v->x), x1 = std::max(x1, v->x);
        y0 = std::min(y0, v->y), y1 = std::max(y1, v->y);
    }
    if (map.vertexes.empty()) x0 = y0 = x1 = y1 = 0;
    auto* players = world.try_store<zarn::level::map_object::Player>();
    const bool has_player = players && !players->entities.empty();
    // Without a start the view stands on the floor at the first corner of the vertex bounds.
    const framework::Entity player = a_player(app, x0, y0);
    if (!has_player) world.insert(player, Position{x0, y0, 0});
    const auto pick = [](std::uint8_t a, geometry::Fixed low, geometry::Fixed high) {
        const std::int64_t span = std::int64_t{high} - low;
        return static_cast<geometry::Fixed>(low + span * a / 255);
    };
    // The last bytes of the input, each view taking three of them for its place and angle.
    std::array<std::uint8_t, 9> b{};
    for (std::size_t i = 0; i < b.size() && i < input.size(); ++i)
        b[i] = input[input.size() - 1 - i];
    set_view_mode(world, PlayerViewMode::ThreeD);
    app.frame();  // from the start
    constexpr std::array<geometry::Fixed, 3> heights = {41 * 65536, -41 * 65536, 4000 * 65536};
    for (std::size_t view = 0; view < 3; ++view) {
        const std::uint8_t* v = &b[3 * view];
        world.insert(player, Position{pick(v[0], x0, x1), pick(v[1], y0, y1), heights[view]});
        world.insert(player, PlayerAngle{std::uint32_t{v[2]} << 24 | v[0]});
        app.frame();
    }
    set_view_mode(world, PlayerViewMode::AutoMap);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static MemoryFile art{"art"};
    static ReusedLevel level{[] {
        art.write(testing_support::write_wad(testing_support::WadKind::Iwad,
                                             testing_support::sample_texture_lumps()));
        return std::vector{art.path};
    }()};
    static std::vector<TestLump> lumps;
    lumps_of(std::span(data, size), lumps);
    const bool first_input = level.app == nullptr;
    testing_support::LevelApp& app = level.with_level(lumps, [](const auto& path) {
        auto made = std::make_unique<testing_support::LevelApp>(path);
        made->app.add_plugins(zarn::level::load_level::LoadLevelPlugin{});
        // The 3D view, drawing into a screen without a window.
        made->app.insert_main_thread_resource(engine_core::video_system::VideoSystem{
            engine_core::video_system::ScreenBuffer(200, 320), nullptr});
        // The automap mode keeps the view out of the loads; frames are drawn after a load.
        made->app.init_state(PlayerViewMode::AutoMap);
        made->app.add_plugins(zarn::level::level_render::player::three_d::ThreeDPlugin{});
        return made;
    });
    if (load(app).empty()) {
        draw_frames(app, std::span(data, size));
        for (const std::string& text : app.errors()) check(!text.empty());
    }
    // The viewer stays for the next load to despawn, and from the second input on a level that
    // did not load leaves one too.
    if (!first_input) a_player(app, 0, 0);
    release_input(app);
    // The arrays laid out for the level and its plane keys, which the next load would replace.
    app.world().resource<level_arrays::LevelArrays>() = {};
    auto& planes = app.world().resource<render_flats::VisPlanes>();
    planes.keys = std::vector<render_flats::PlaneKey>();
    return 0;
}
