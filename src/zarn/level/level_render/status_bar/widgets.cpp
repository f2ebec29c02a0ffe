/*
 * Loads the status bar's pictures from the lump directory and draws numbers with them. Each
 * picture passes through load_status_patch, and StatusBarAssets::try_from_world stops at the first
 * one that fails, so the row layouts are built only from a complete set. Both draw_number
 * overloads hand a drawing callback to place_number, which alone chooses the digits and their
 * columns; that keeps the patch form and the row form in step. No state is kept here between
 * calls.
 */
#include "zarn/level/level_render/status_bar/widgets.hpp"

#include <fmt/format.h>

#include <string>

#include "framework/fatal.hpp"

namespace zarn::level::level_render::status_bar::widgets {

namespace {

// Loads the pictures named `prefix` followed by each digit of 0 to count - 1.
framework::Result<void> load_numbered(engine_core::wad_system::WadSystem& wad,
                                      std::string_view prefix, int count,
                                      std::vector<Patch>& into) {
    // count must not be negative: the cast would turn it into a size too large to reserve.
    into.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        FRAMEWORK_TRY_ASSIGN(auto patch, load_status_patch(wad, fmt::format("{}{}", prefix, i)));
        into.push_back(std::move(patch));
    }
    return {};
}

// Lists the names first, eight for each t, then loads them in that order, so a face's index is 8 *
// t plus its place in the group. STFTL30 has t = 3 and place 4, hence index 28; the two single
// faces follow at 40 and 41.
framework::Result<void> load_faces(engine_core::wad_system::WadSystem& wad,
                                   std::vector<Patch>& into) {
    std::vector<std::string> names;
    names.reserve(42);
    for (int t = 0; t < 5; ++t) {
        for (int look = 0; look < 3; ++look) names.push_back(fmt::format("STFST{}{}", t, look));
        names.push_back(fmt::format("STFTR{}0", t));
        names.push_back(fmt::format("STFTL{}0", t));
        names.push_back(fmt::format("STFOUCH{}", t));
        names.push_back(fmt::format("STFEVL{}", t));
        names.push_back(fmt::format("STFKILL{}", t));
    }
    names.emplace_back("STFGOD0");
    names.emplace_back("STFDEAD0");

    into.reserve(names.size());
    for (const std::string& name : names) {
        FRAMEWORK_TRY_ASSIGN(auto patch, load_status_patch(wad, name));
        into.push_back(std::move(patch));
    }
    return {};
}

// Assigns only after a successful load, so on an error `into` keeps what it held.
framework::Result<void> load_one(engine_core::wad_system::WadSystem& wad, std::string_view name,
                                 Patch& into) {
    FRAMEWORK_TRY_ASSIGN(auto patch, load_status_patch(wad, name));
    into = std::move(patch);
    return {};
}

// The digits come from n % 10 with n not negative, so this stops the program only when the list
// has fewer than ten pictures and the number needs one beyond its end.
template <class Picture>
const Picture& digit_picture(std::span<const Picture> digits, std::int64_t digit) {
    if (digit < 0 || static_cast<std::size_t>(digit) >= digits.size()) {
        framework::fatal(
            fmt::format("draw_number: no picture for the digit {} among {}", digit, digits.size()));
    }
    return digits[static_cast<std::size_t>(digit)];
}

}  // namespace

framework::Result<Patch> load_status_patch(engine_core::wad_system::WadSystem& wad,
                                           std::string_view name) {
    // Asked before the read so that an absent lump gets this text and not the read's own.
    if (!wad.lump_exists(name)) return framework::fail(fmt::format("Not found {}", name));
    // A lump the directory lists but whose file no longer gives its bytes: the read's own text,
    // which names the lump.
    FRAMEWORK_TRY_ASSIGN(auto bytes, wad.lump_by_name(name));
    // Whatever the decoder reports is replaced by a text that names the lump.
    auto patch = Patch::try_from(*bytes);
    if (!patch) return framework::fail(fmt::format("Failed to convert {} lump data", name));
    return std::move(*patch);
}

framework::Result<StatusBarAssets> StatusBarAssets::try_from_world(framework::World& world) {
    auto& wad = world.resource<engine_core::wad_system::WadSystem>();
    StatusBarAssets assets;
    // The order of the loads decides which error is returned when several pictures are bad: with
    // STKEYS5 absent and STBAR undecodable, the caller hears of STKEYS5.
    if (auto r = load_numbered(wad, "STKEYS", 6, assets.keys); !r)
        return framework::fail(r.error());
    if (auto r = load_faces(wad, assets.faces); !r) return framework::fail(r.error());
    if (auto r = load_one(wad, "STTMINUS", assets.minus); !r) return framework::fail(r.error());
    if (auto r = load_one(wad, "STTPRCNT", assets.percent); !r) return framework::fail(r.error());
    if (auto r = load_numbered(wad, "STGNUM", 10, assets.grey_digits); !r)
        return framework::fail(r.error());
    if (auto r = load_numbered(wad, "STYSNUM", 10, assets.yellow_digits); !r)
        return framework::fail(r.error());
    if (auto r = load_one(wad, "STBAR", assets.bar); !r) return framework::fail(r.error());
    if (auto r = load_numbered(wad, "STTNUM", 10, assets.tall_digits); !r)
        return framework::fail(r.error());
    if (auto r = load_one(wad, "STARMS", assets.arms_background); !r)
        return framework::fail(r.error());
    using engine_core::video_system::PictureRows;
    assets.bar_rows = PictureRows::of(assets.bar);
    assets.arms_background_rows = PictureRows::of(assets.arms_background);
    assets.minus_rows = PictureRows::of(assets.minus);
    assets.percent_rows = PictureRows::of(assets.percent);
    // Keeps the order of the patch list, so one index finds the same picture in both forms.
    const auto rows_of = [](const std::vector<Patch>& pictures) {
        std::vector<PictureRows> rows;
        rows.reserve(pictures.size());
        for (const Patch& picture : pictures) rows.push_back(PictureRows::of(picture));
        return rows;
    };
    assets.grey_digit_rows = rows_of(assets.grey_digits);
    assets.yellow_digit_rows = rows_of(assets.yellow_digits);
    assets.tall_digit_rows = rows_of(assets.tall_digits);
    assets.key_rows = rows_of(assets.keys);
    assets.face_rows = rows_of(assets.faces);
    return assets;
}

namespace {

// Places the widget's digits `w` apart, calling draw_at(column, picture) for each digit's picture
// and for the minus sign.
template <class Picture, class Draw>
void place_number(const NumberWidget& widget, std::span<const Picture> digits, const Picture& minus,
                  std::uint32_t w, Draw&& draw_at) {
    // Comes before the check for an empty list, so an invisible widget may have no digits.
    if (!widget.visible) return;
    if (digits.empty()) framework::fatal("draw_number: the digit list is empty");

    // 64 bits: the magnitude of the lowest 32-bit value does not fit in 32.
    std::int64_t n = widget.value;
    // Only widths 2 and 3 limit a negative value: -150 becomes 99 in 3 digits, while in 4 it stays
    // 150. The sign is dropped here and read again from widget.value at the end.
    if (n < 0) {
        if (widget.digits == 2 && n < -9) n = -9;
        if (widget.digits == 3 && n < -99) n = -99;
        n = -n;
    }

    // Every digit is placed as wide as digit 0. Columns are wrapping 32-bit values, handed to
    // the picture drawer as signed ones, so a number running off the left edge is clipped.
    if (n == 0) {
        // Does not look at widget.digits, so a 0 is drawn even with digits = 0, where the loop
        // below would draw nothing.
        draw_at(widget.x - w, digits[0]);
        return;
    }
    // Compares the magnitude after the limits above: -1994 in 4 digits is hidden too, but in 3
    // digits it has already become 99 and is drawn.
    if (n == 1994) return;

    // Works leftwards from the lowest digit, stepping before each draw because x is the right
    // edge. For 50 at x = 100 and w = 4, the 0 goes to 96 and the 5 to 92; the break then leaves
    // the third place blank instead of drawing a leading zero.
    std::uint32_t left = widget.x;
    for (std::int32_t i = 0; i < widget.digits; ++i) {
        left -= w;
        draw_at(left, digit_picture(digits, n % 10));
        if (n <= 9) break;
        n /= 10;
    }
    // The 8 is fixed, whatever the width of the digits or of the sign: -5 at x = 100 with w = 4
    // has its digit at 96 and its minus at 88.
    if (widget.value < 0) draw_at(left - 8, minus);
}

}  // namespace

void draw_number(const NumberWidget& widget, engine_core::video_system::ScreenBuffer& screen,
                 std::span<const Patch> digits, const Patch& minus) {
    // The 0 merely avoids reading digits[0] of an empty list; place_number decides what an empty
    // list means.
    const std::uint32_t w = digits.empty() ? 0 : digits[0].header.width;
    place_number(widget, digits, minus, w, [&](std::uint32_t column, const Patch& patch) {
        // The cast brings a wrapped column back below zero: 4 - 8 is 4294967292 unsigned and -4
        // signed.
        screen.draw_patch(static_cast<std::int32_t>(column), static_cast<std::int32_t>(widget.y),
                          patch);
    });
}

void draw_number(const NumberWidget& widget, engine_core::video_system::ScreenBuffer& screen,
                 std::span<const engine_core::video_system::PictureRows> digits,
                 const engine_core::video_system::PictureRows& minus, std::uint32_t digit_width) {
    place_number(widget, digits, minus, digit_width,
                 [&](std::uint32_t column, const engine_core::video_system::PictureRows& rows) {
                     screen.draw_rows(static_cast<std::int32_t>(column),
                                      static_cast<std::int32_t>(widget.y), rows);
                 });
}

}  // namespace zarn::level::level_render::status_bar::widgets
