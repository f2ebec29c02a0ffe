#pragma once
// Frames as data: the whole program on a data file, without a window, driven frame by frame on
// a manual clock, with the 3D view of each frame kept after it is drawn (the screen itself is
// cleared when it is shown). Tests, tools and benchmarks place the player and read the pixels.

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine_core/geometry/fixed.hpp"
#include "framework/app.hpp"
#include "framework/result.hpp"

namespace testing_support {

inline constexpr std::uint32_t VIEW_WIDTH = 320;
inline constexpr std::uint32_t VIEW_HEIGHT = 168;

// Resource: the 3D view's rows of the screen as the last frame drew them.
struct CapturedView {
    std::vector<std::uint8_t> pixels;  // 320 x 168, row-major palette indices
    std::uint64_t frames = 0;          // frames captured so far
};

// "E2M3" -> episode 2, map 3; nothing for any other form.
std::optional<std::pair<std::uint32_t, std::uint32_t>> parse_level_name(const std::string& name);

class FrameHarness {
  public:
    // Starts the program on the data file and loads the level; the error text of the start-up
    // or of the level load when either fails. Without `capture_view` the program runs as it is,
    // with nothing added (render then returns no pixels): for timing whole frames.
    static framework::Result<std::unique_ptr<FrameHarness>> open(
        const std::filesystem::path& data_file, const std::string& level = "E1M1",
        bool capture_view = true);

    framework::App& app() { return *app_; }
    framework::World& world() { return app_->world(); }

    // Loads another level of the same data file.
    framework::Result<void> load(const std::string& level);

    // Puts the player at (x, y) (16.16), eyes 41 units above the floor there, facing `angle`,
    // then runs one frame; the view it drew. On a level without a player start, a player is made
    // there first.
    const std::vector<std::uint8_t>& render(engine_core::geometry::Fixed x,
                                            engine_core::geometry::Fixed y,
                                            engine_core::geometry::Angle angle);

    // Moves the program's clock on (one tick of 1/35 s runs one fixed step in the next frame).
    void advance_clock(std::chrono::nanoseconds by) { clock_.advance(by); }

    // Puts the player there without running a frame (making one, as render does).
    void place(engine_core::geometry::Fixed x, engine_core::geometry::Fixed y,
               engine_core::geometry::Angle angle);

    // Only the drawing stage, as the frame runs it, with the events swapped after it: what the
    // benchmarks time. The player must have been placed (by render) before.
    void draw_only();

    // Whether the loaded level has a player: a level without a player start has none.
    bool has_player();

    // The player's start on the loaded level (which must have one), and points spread over it
    // (sub-sector centres inside the level where a player fits, at most `count`, evenly picked), in
    // 16.16.
    std::pair<engine_core::geometry::Fixed, engine_core::geometry::Fixed> player_start();
    engine_core::geometry::Angle player_angle();
    std::vector<std::pair<engine_core::geometry::Fixed, engine_core::geometry::Fixed>>
    spread_points(std::size_t count);

    // The error of the last frame, when it reported one.
    std::optional<std::string> error();

  private:
    FrameHarness() = default;
    framework::Result<void> run_until_loaded();

    std::unique_ptr<framework::App> app_;
    framework::ManualClock clock_;
};

}  // namespace testing_support
