#pragma once
// What the status bar is drawn from: every status-bar picture, decoded once from the lump
// directory, and the number widget that draws each number on the bar.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "engine_core/video_system/screen_buffer.hpp"
#include "engine_core/wad_system/defs/patch.hpp"
#include "engine_core/wad_system/wad_system.hpp"
#include "framework/result.hpp"
#include "framework/world.hpp"

namespace zarn::level::level_render::status_bar::widgets {

using engine_core::wad_system::defs::patch::Patch;

// Every status-bar picture, in the order the lumps are loaded. It does not depend on the level
// and never changes once made.
struct StatusBarAssets {
    std::vector<Patch> keys;           // "STKEYS0" to "STKEYS5"
    std::vector<Patch> faces;          // 42: five groups of eight, then the god and dead faces
    Patch minus;                       // "STTMINUS"
    Patch percent;                     // "STTPRCNT"
    std::vector<Patch> grey_digits;    // "STGNUM0" to "STGNUM9", index = digit
    std::vector<Patch> yellow_digits;  // "STYSNUM0" to "STYSNUM9"
    Patch bar;                         // "STBAR"
    std::vector<Patch> tall_digits;    // "STTNUM0" to "STTNUM9"
    Patch arms_background;             // "STARMS"
    // The pictures drawn in every frame, also laid out by rows (digits by digit, keys and faces
    // by their place in the lists above).
    engine_core::video_system::PictureRows bar_rows;
    engine_core::video_system::PictureRows arms_background_rows;
    engine_core::video_system::PictureRows minus_rows;
    engine_core::video_system::PictureRows percent_rows;
    std::vector<engine_core::video_system::PictureRows> grey_digit_rows;
    std::vector<engine_core::video_system::PictureRows> yellow_digit_rows;
    std::vector<engine_core::video_system::PictureRows> tall_digit_rows;
    std::vector<engine_core::video_system::PictureRows> key_rows;
    std::vector<engine_core::video_system::PictureRows> face_rows;

    // Loads every picture from the world's lump directory, keys first and "STARMS" last; the
    // first picture that is missing or does not decode ends the loading with its error. A world
    // without a lump directory is an internal failure.
    static framework::Result<StatusBarAssets> try_from_world(framework::World& world);
};

// The picture in the named lump: "Not found {name}" when the directory lacks it, "Failed to
// convert {name} lump data" when its bytes are not a picture.
framework::Result<Patch> load_status_patch(engine_core::wad_system::WadSystem& wad,
                                           std::string_view name);

// One number on the bar, built for one call of draw_number.
struct NumberWidget {
    std::uint32_t x = 0;      // the column at which the last digit ends
    std::uint32_t y = 0;      // the row at which each digit is drawn
    std::int32_t digits = 0;  // the most digits drawn; the lowest ones are kept
    std::int32_t value = 0;
    bool visible = true;
};

// Draws the widget's number right-aligned at x with the given digit pictures (index = digit, all
// as wide as digit 0) and the minus sign left of the leftmost digit for a negative value. A value
// below -9 shows as -9 with 2 digits and below -99 as -99 with 3; the value 1994 draws nothing.
// An empty digit list is an internal failure.
void draw_number(const NumberWidget& widget, engine_core::video_system::ScreenBuffer& screen,
                 std::span<const Patch> digits, const Patch& minus);
// The same with the pictures laid out by rows; `digit_width` is digit 0's width.
void draw_number(const NumberWidget& widget, engine_core::video_system::ScreenBuffer& screen,
                 std::span<const engine_core::video_system::PictureRows> digits,
                 const engine_core::video_system::PictureRows& minus, std::uint32_t digit_width);

}  // namespace zarn::level::level_render::status_bar::widgets
