#include "testing/frame_harness.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>

#include "engine_core/app/app.hpp"
#include "engine_core/geometry/components.hpp"
#include "engine_core/video_system/video_system.hpp"
#include "testing/environment.hpp"
#include "zarn/level/level_render/player/three_d/three_d_set.hpp"
#include "zarn/level/load_level/load_level.hpp"
#include "zarn/level/map_object/player.hpp"
#include "zarn/zarn.hpp"

namespace testing_support {

namespace {

using engine_core::geometry::Angle;
using engine_core::geometry::BranchNode;
using engine_core::geometry::BspChild;
using engine_core::geometry::Fixed;
using engine_core::geometry::Sector;
using engine_core::geometry::Segment;
using engine_core::geometry::SubSector;
using engine_core::geometry::Vertex;
using zarn::level::load_level::LevelMap;
using zarn::level::load_level::LoadLevel;
using zarn::level::load_level::LoadLevelDone;
using zarn::level::map_object::Player;
using zarn::level::map_object::PlayerAngle;
using zarn::level::map_object::Position;

constexpr auto TICK = std::chrono::nanoseconds(1'000'000'000 / 35 + 1);

void capture_view(framework::Res<engine_core::video_system::VideoSystem> video,
                  framework::ResMut<CapturedView> view) {
    const auto& pixels = video->screen.pixels;
    view->pixels.assign(pixels.begin(), pixels.begin() + VIEW_WIDTH * VIEW_HEIGHT);
    ++view->frames;
}

// The sub-sector that holds the point, walking the tree as the view does.
framework::Entity sub_sector_at(framework::World& world, Fixed x, Fixed y) {
    const auto root = world.resource<LevelMap>().root_bsp_node();
    if (!root) return framework::Entity::placeholder();
    BspChild child = *root;
    while (child.is_node()) {
        const BranchNode* node = world.get<BranchNode>(child.entity);
        if (!node) return framework::Entity::placeholder();
        child = engine_core::geometry::point_on_back_side(*node, x, y) ? node->left : node->right;
    }
    return child.entity;
}

std::optional<framework::Entity> find_player(framework::World& world) {
    auto found = framework::Query<framework::With<Player>, const Position>(&world, 0, 0).single();
    if (!found) return std::nullopt;
    return std::get<0>(*found);
}

framework::Entity the_player(framework::World& world) {
    const auto player = find_player(world);
    if (!player) framework::fatal("FrameHarness: the level has no player");
    return *player;
}

}  // namespace

std::optional<std::pair<std::uint32_t, std::uint32_t>> parse_level_name(const std::string& name) {
    if (name.size() != 4 || (name[0] != 'E' && name[0] != 'e') ||
        (name[2] != 'M' && name[2] != 'm') || name[1] < '1' || name[1] > '9' || name[3] < '1' ||
        name[3] > '9')
        return std::nullopt;
    return std::pair<std::uint32_t, std::uint32_t>(name[1] - '0', name[3] - '0');
}

framework::Result<std::unique_ptr<FrameHarness>> FrameHarness::open(
    const std::filesystem::path& data_file, const std::string& level, bool capture) {
    set_environment("SDL_VIDEODRIVER", "dummy", false);
    set_environment("SDL_AUDIODRIVER", "dummy", false);
    std::unique_ptr<FrameHarness> harness(new FrameHarness());
    harness->app_ = std::make_unique<framework::App>();
    framework::App& app = *harness->app_;
    zarn::build_app(app, {"brem-zarn", "--iwad", data_file.string()});
    app.set_clock(harness->clock_.clock());
    app.init_resource<CapturedView>();
    if (capture)
        app.add_systems(framework::Stage::PostUpdate,
                        framework::system<&capture_view>().after(
                            zarn::level::level_render::player::three_d::ThreeDSet::Flats));
    FRAMEWORK_TRY(harness->run_until_loaded());
    if (level != "E1M1") FRAMEWORK_TRY(harness->load(level));
    return harness;
}

std::optional<std::string> FrameHarness::error() {
    if (const auto* e = engine_core::app::pending_exit_error(world())) return e->text;
    return std::nullopt;
}

framework::Result<void> FrameHarness::run_until_loaded() {
    auto& done = world().add_event<LoadLevelDone>();
    const std::uint64_t before = done.sent;
    for (int frame = 0; frame < 200; ++frame) {
        clock_.advance(TICK);
        app_->update();
        if (auto e = error()) return framework::fail(*e);
        const bool in_level = world().resource<framework::CurrentState<zarn::GameState>>().value ==
                              zarn::GameState::Level;
        if (done.sent > before && in_level) {
            app_->update();  // the state is applied; one frame in the level
            if (auto e = error()) return framework::fail(*e);
            return {};
        }
    }
    return framework::fail("FrameHarness: the level did not load within 200 frames");
}

framework::Result<void> FrameHarness::load(const std::string& level) {
    const auto numbers = parse_level_name(level);
    if (!numbers) return framework::fail(fmt::format("FrameHarness: no level name: {}", level));
    world().send_event(LoadLevel{numbers->first, numbers->second});
    return run_until_loaded();
}

const std::vector<std::uint8_t>& FrameHarness::render(Fixed x, Fixed y, Angle angle) {
    place(x, y, angle);
    app_->update();  // the clock stands still: no fixed step moves the player
    return world().resource<CapturedView>().pixels;
}

void FrameHarness::place(Fixed x, Fixed y, Angle angle) {
    if (!has_player()) zarn::level::map_object::spawn_player(x, y, angle)(world());
    const framework::Entity player = the_player(world());
    Fixed floor = 0;
    if (const SubSector* sub = world().get<SubSector>(sub_sector_at(world(), x, y)))
        if (const Sector* sector = world().get<Sector>(sub->sector)) floor = sector->floor_height;
    world().insert(player, Position{x, y, floor + zarn::level::map_object::VIEW_HEIGHT});
    world().insert(player, PlayerAngle{angle});
}

void FrameHarness::draw_only() {
    world().run_schedule(framework::Stage::PostUpdate);
    world().update_events(false);
}

bool FrameHarness::has_player() {
    return find_player(world()).has_value();
}

std::pair<Fixed, Fixed> FrameHarness::player_start() {
    const Position* p = world().get<Position>(the_player(world()));
    return {p->x, p->y};
}

Angle FrameHarness::player_angle() {
    return world().get<PlayerAngle>(the_player(world()))->angle;
}

std::vector<std::pair<Fixed, Fixed>> FrameHarness::spread_points(std::size_t count) {
    const LevelMap& map = world().resource<LevelMap>();
    std::vector<std::pair<Fixed, Fixed>> centres;
    for (const framework::Entity sub_sector : map.sub_sectors) {
        const SubSector* sub = world().get<SubSector>(sub_sector);
        if (!sub || sub->segment_count == 0) continue;
        std::int64_t sx = 0, sy = 0, n = 0;
        for (std::size_t i = sub->first_segment;
             i <
             std::min<std::size_t>(map.segments.size(), sub->first_segment + sub->segment_count);
             ++i) {
            const Segment* segment = world().get<Segment>(map.segments[i]);
            const Vertex* v = segment ? world().get<Vertex>(segment->start_vertex) : nullptr;
            if (!v) continue;
            sx += v->x;
            sy += v->y;
            ++n;
        }
        if (n == 0) continue;
        const auto x = static_cast<Fixed>(sx / n), y = static_cast<Fixed>(sy / n);
        // Only where a player fits: not inside a shut door.
        const Sector* sector = world().get<Sector>(sub->sector);
        if (sub_sector_at(world(), x, y) == sub_sector && sector &&
            sector->ceiling_height - sector->floor_height > zarn::level::map_object::VIEW_HEIGHT)
            centres.emplace_back(x, y);
    }
    std::vector<std::pair<Fixed, Fixed>> picked;
    if (centres.empty() || count == 0) return picked;
    const std::size_t step = std::max<std::size_t>(1, centres.size() / count);
    for (std::size_t i = 0; i < centres.size() && picked.size() < count; i += step)
        picked.push_back(centres[i]);
    return picked;
}

}  // namespace testing_support
