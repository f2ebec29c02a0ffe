/*
 * Paints the status bar onto the screen in layers: a full background first, then numbers, panel,
 * face and keys on top of it. The background is also kept in a separate buffer, from which later
 * drawers copy back small rectangles before they put a picture there, so that transparent pixels
 * show the bar. The order of the drawers therefore matters, and the plugin chains them. The values
 * shown are constants; the state that changes from frame to frame is the face's countdown and
 * index and the shared random sequence.
 */
#include "zarn/level/level_render/status_bar/status_bar.hpp"

#include <fmt/format.h>

#include <array>
#include <vector>

#include "framework/app.hpp"
#include "framework/fatal.hpp"
#include "zarn/game_state.hpp"

namespace zarn::level::level_render::status_bar {

namespace {

using engine_core::video_system::ScreenBuffer;
using engine_core::video_system::SourceRect;
using widgets::NumberWidget;
using widgets::Patch;

template <class Picture>
const Picture& at(const std::vector<Picture>& list, std::size_t index, const char* what) {
    // The check comes before the access, so an empty or short list ends in a readable message,
    // such as "no key picture 0 among 0", instead of a read past the end.
    if (index >= list.size()) {
        framework::fatal(
            fmt::format("status bar: no {} picture {} among {}", what, index, list.size()));
    }
    return list[index];
}

// Copies back from the bar buffer the rectangle that `reference` covers when drawn at (x, y).
// The corners go to the copy as wrapping unsigned values, so a rectangle that starts left of
// column 0 or above the bar copies nothing.
void erase(ScreenBuffer& screen, const ScreenBuffer& bar, const Patch& reference, std::int32_t x,
           std::int32_t y) {
    // The subtraction is done in 64 bits so that it cannot overflow. With y 172 and a top offset
    // of 5, top is 167 and the source row 167 - 168 = -1, which wraps to 4294967295, far below the
    // buffer's last row.
    const std::int64_t left = std::int64_t{x} - reference.header.left_offset;
    const std::int64_t top = std::int64_t{y} - reference.header.top_offset;
    const auto as_unsigned = [](std::int64_t v) { return static_cast<std::uint32_t>(v); };
    // The bar spans the screen from column 0, so source and target share their column and differ
    // in their row by BAR_TOP.
    screen.draw_buffer(as_unsigned(left), as_unsigned(top), bar,
                       SourceRect{as_unsigned(left), as_unsigned(top - BAR_TOP),
                                  reference.header.width, reference.header.height});
}

// Digit 0's width, which every digit is placed by (0 without digits: drawing them stops the
// program).
std::uint32_t digit_width(const std::vector<Patch>& digits) {
    return digits.empty() ? 0 : digits[0].header.width;
}

// x is the column just right of the number, which grows leftwards: with digits 14 wide, 50 at x 44
// covers columns 16 to 43.
void draw_tall(const widgets::StatusBarAssets& assets, ScreenBuffer& screen, std::uint32_t x,
               std::int32_t value) {
    widgets::draw_number(NumberWidget{.x = x, .y = 171, .digits = 3, .value = value}, screen,
                         assets.tall_digit_rows, assets.minus_rows,
                         digit_width(assets.tall_digits));
}

// Where a weapon number goes and which grey digit it shows; digit is the index into the picture
// list as well as the number itself.
struct WeaponSlot {
    std::int32_t x;
    std::int32_t y;
    std::size_t digit;
};
// Two rows of three, 12 columns and 10 rows apart.
constexpr std::array<WeaponSlot, 6> WEAPON_SLOTS{{
    {111, 172, 2},
    {123, 172, 3},
    {135, 172, 4},
    {111, 182, 5},
    {123, 182, 6},
    {135, 182, 7},
}};

// The erase and the drawing of the face share this position, so they must move together.
constexpr std::int32_t FACE_X = 143;
constexpr std::int32_t FACE_Y = 168;
// A face is shown for this many drawn frames after the one in which it was chosen.
constexpr std::uint32_t FACE_HOLD = 67;

}  // namespace

// Passes the loader as a function, for the queued command to call with the world.
void setup_status_bar(framework::Commands commands) {
    commands.init_resource_with<widgets::StatusBarAssets>(
        &widgets::StatusBarAssets::try_from_world);
}

// Has to run before the other drawers, since it covers all 32 rows; that also removes what they
// drew in the frame before.
void background_drawer(AssetsRes assets, framework::ResMut<StatusBar> bar, VideoRes video) {
    bar->buffer.draw_rows(0, 0, assets->bar_rows);
    video->screen.draw_buffer(0, BAR_TOP, bar->buffer);
}

void ready_drawer(AssetsRes assets, VideoRes video) {
    draw_tall(*assets, video->screen, 44, 50);
}

// The rows start at 173, 179, 185 and 191, and the two numbers end just left of columns 288 and
// 314.
void ammo_drawer(AssetsRes assets, VideoRes video) {
    const std::uint32_t width = digit_width(assets->yellow_digits);
    for (std::uint32_t i = 0; i < 4; ++i) {
        const std::uint32_t y = 173 + 6 * i;
        widgets::draw_number(NumberWidget{.x = 288, .y = y, .digits = 3, .value = 50},
                             video->screen, assets->yellow_digit_rows, assets->minus_rows, width);
        widgets::draw_number(NumberWidget{.x = 314, .y = y, .digits = 3, .value = 200},
                             video->screen, assets->yellow_digit_rows, assets->minus_rows, width);
    }
}

// The sign and the number share column 90: the sign extends right from it, the number left.
void health_drawer(AssetsRes assets, VideoRes video) {
    video->screen.draw_rows(90, 171, assets->percent_rows);
    draw_tall(*assets, video->screen, 90, 100);
}

// A value of 0 still shows one digit, directly left of the sign at column 221.
void armor_drawer(AssetsRes assets, VideoRes video) {
    video->screen.draw_rows(221, 171, assets->percent_rows);
    draw_tall(*assets, video->screen, 221, 0);
}

// Must come before arms_drawer, whose numbers lie on this panel and would be hidden by it.
void frags_drawer(AssetsRes assets, VideoRes video) {
    video->screen.draw_rows(104, BAR_TOP, assets->arms_background_rows);
}

void arms_drawer(AssetsRes assets, framework::Res<StatusBar> bar, VideoRes video) {
    // The erasing restores "STBAR" from the bar buffer, not the arms panel drawn over it.
    const Patch& reference = at(assets->grey_digits, 0, "grey digit");
    // Digit 0 gives the size and offsets of the erased rectangle for all six slots, whichever
    // digit is then drawn.
    for (const WeaponSlot& slot : WEAPON_SLOTS) {
        erase(video->screen, bar->buffer, reference, slot.x, slot.y);
        video->screen.draw_rows(slot.x, slot.y,
                                at(assets->grey_digit_rows, slot.digit, "grey digit"));
    }
}

void face_drawer(framework::Local<FaceState> state,
                 framework::ResMut<engine_core::random::Rand> rand, AssetsRes assets,
                 framework::Res<StatusBar> bar, VideoRes video) {
    // The countdown starts at 0, so the first drawn frame chooses a face. The next 67 frames count
    // from 67 down to 0, and the one after them chooses again.
    if (state->countdown > 0) {
        --state->countdown;
    } else {
        // The remainder keeps the index within the three faces: a random value of 8 gives face 2.
        state->index = engine_core::random::next_random(*rand) % 3;
        state->countdown = FACE_HOLD;
    }
    // With no faces there is no reference to erase by; the checked lookup below deals with a
    // missing picture.
    if (!assets->faces.empty()) {
        erase(video->screen, bar->buffer, assets->faces[0], FACE_X, FACE_Y);
    }
    video->screen.draw_rows(FACE_X, FACE_Y, at(assets->face_rows, state->index, "face"));
}

// Key 0 is the erase reference for all three places, at rows 171, 181 and 191.
void cards_drawer(AssetsRes assets, framework::Res<StatusBar> bar, VideoRes video) {
    const Patch& reference = at(assets->keys, 0, "key");
    for (std::size_t k = 0; k < 3; ++k) {
        const std::int32_t y = 171 + 10 * static_cast<std::int32_t>(k);
        erase(video->screen, bar->buffer, reference, 239, y);
        video->screen.draw_rows(239, y, at(assets->key_rows, k, "key"));
    }
}

// Creates just the bar buffer here; the video system and the random state that the drawers use
// have to be in the world already when they run.
void StatusBarPlugin::build(framework::App& app) const {
    app.init_resource<StatusBar>();
    app.add_systems(framework::Stage::PostStartup,
                    framework::system<&zarn::level::level_render::status_bar::setup_status_bar>());
    // One condition covers the chain, so outside Level the face's countdown and the random index
    // stand still too.
    app.add_systems(
        framework::Stage::PostUpdate,
        framework::chain(
            framework::system<&zarn::level::level_render::status_bar::background_drawer>(),
            framework::system<&zarn::level::level_render::status_bar::ready_drawer>(),
            framework::system<&zarn::level::level_render::status_bar::ammo_drawer>(),
            framework::system<&zarn::level::level_render::status_bar::health_drawer>(),
            framework::system<&zarn::level::level_render::status_bar::armor_drawer>(),
            framework::system<&zarn::level::level_render::status_bar::frags_drawer>(),
            framework::system<&zarn::level::level_render::status_bar::arms_drawer>(),
            framework::system<&zarn::level::level_render::status_bar::face_drawer>(),
            framework::system<&zarn::level::level_render::status_bar::cards_drawer>())
            .run_if(framework::in_state(GameState::Level)));
}

}  // namespace zarn::level::level_render::status_bar
