#pragma once
// A headless application for loading levels by hand: a WAD file of the given lumps in the lump
// directory, the error event, the game state and a clock that runs exactly one fixed step (at
// 35 a second) per frame. The caller adds the plugins it needs (at least the level loading).

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "framework/app.hpp"
#include "testing/wad_writer.hpp"

namespace testing_support {

class LevelApp {
  public:
    // Writes the lumps to a WAD file of its own (removed with the application) and adds it.
    explicit LevelApp(std::span<const TestLump> lumps);
    // Adds a WAD file that the caller owns.
    explicit LevelApp(const std::filesystem::path& wad_file);
    ~LevelApp();
    LevelApp(const LevelApp&) = delete;
    LevelApp& operator=(const LevelApp&) = delete;

    framework::World& world() { return app.world(); }

    // One frame in which exactly one fixed step runs (after a first update for the start-up).
    void frame();
    // Asks for the level and runs one frame; returns the error texts reported in that frame.
    std::vector<std::string> load(std::uint32_t episode, std::uint32_t map);
    // Every error text reported so far, in order.
    const std::vector<std::string>& errors();
    // Drops the error texts reported so far (an application kept for many loads).
    void forget_errors();

    framework::App app;
    framework::ManualClock clock;

  private:
    void add_wad(const std::filesystem::path& wad_file);

    std::filesystem::path path_;  // the file written here, if any
    bool started_ = false;
};

}  // namespace testing_support
