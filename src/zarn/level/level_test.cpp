// The whole program in the test process, driven frame by frame on virtual time: the first level
// loads in the first fixed step, and nothing is presented before it has.

#include "zarn/level/level.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "engine_core/app/app.hpp"
#include "engine_core/video_system/video_system.hpp"
#include "testing/graphics_lumps.hpp"
#include "testing/sample_art.hpp"
#include "testing/scratch_folder.hpp"
#include "testing/wad_writer.hpp"
#include "zarn/level/load_level/load_level.hpp"
#include "zarn/zarn.hpp"

namespace {

using engine_core::video_system::VideoSystem;
using testing_support::CurrentFolderGuard;
using testing_support::ScratchFolder;
using zarn::GameState;

// The program on the given main data file, in a working folder of its own.
struct Program {
    ScratchFolder work;
    CurrentFolderGuard in_work{work.path};
    framework::App app;
    framework::ManualClock clock;

    explicit Program(const std::filesystem::path& iwad) {
        zarn::build_app(app, {"brem-zarn", "--nogui", "--iwad", iwad.string()});
        app.set_clock(clock.clock());
        app.finish_plugins();
        app.cleanup_plugins();
    }

    framework::World& world() { return app.world(); }
    GameState game_state() { return world().resource<framework::CurrentState<GameState>>().value; }
    // The text of the pending error, or nothing.
    std::optional<std::string> error() {
        const auto* e = engine_core::app::pending_exit_error(world());
        return e ? std::optional<std::string>(e->text) : std::nullopt;
    }
    // Runs one frame (with one fixed step, or none) over a marked screen; true when the frame was
    // presented, which clears the screen.
    bool presented_frame(bool fixed_step) {
        if (fixed_step) clock.advance(std::chrono::nanoseconds(1'000'000'000 / 35 + 1));
        auto& screen = world().resource<VideoSystem>().screen;
        screen.set_pixel(10, 10, 99);
        app.update();
        return screen.pixels[10 * screen.width + 10] == 0;
    }
};

TEST(RealProgram, OnTheSampleDataFileTheFirstFramePresentedIsTheOneAfterTheLevelLoaded) {
    Program program(BZ_SAMPLE_WAD);
    EXPECT_FALSE(
        program.presented_frame(false));  // start-up: the request is sent, no fixed step yet
    EXPECT_FALSE(program.presented_frame(false));  // still waiting for a fixed step
    EXPECT_EQ(program.game_state(), GameState::Setup);
    EXPECT_FALSE(program.presented_frame(true));  // the level loads
    EXPECT_EQ(program.game_state(), GameState::Setup);
    for (int frame = 0; frame < 4; ++frame) {
        EXPECT_TRUE(program.presented_frame(frame % 2 == 0)) << frame;
        EXPECT_EQ(program.game_state(), GameState::Level);
    }
    EXPECT_EQ(program.error(), std::nullopt);
}

TEST(RealProgram, WithLevelsNumberedOnlyTheFirstLoadEndsTheProgram) {
    const ScratchFolder data;
    // A map-series main data file: its demo lump tells the version.
    std::vector<testing_support::TestLump> lumps{{"DEMO1", {109}}, {"MAP01", {}}};
    for (const char* name : {"THINGS", "LINEDEFS", "SIDEDEFS", "VERTEXES", "SEGS", "SSECTORS",
                             "NODES", "SECTORS", "REJECT", "BLOCKMAP"})
        lumps.push_back({name, {}});
    // The pictures every start-up loads, so that only the level fails.
    for (testing_support::TestLump& lump : testing_support::sample_status_bar_lumps())
        lumps.push_back(std::move(lump));
    for (testing_support::TestLump& lump : testing_support::empty_graphics_lumps())
        lumps.push_back(std::move(lump));
    const std::filesystem::path iwad = data.path / "zarn2.wad";
    testing_support::write_file(iwad,
                                testing_support::write_wad(testing_support::WadKind::Iwad, lumps));

    Program program(iwad);
    EXPECT_FALSE(program.presented_frame(false));
    EXPECT_EQ(program.error(), std::nullopt);
    EXPECT_FALSE(program.presented_frame(true));
    EXPECT_EQ(program.error(), "Could not find lump index for E1M1!");
    EXPECT_EQ(program.game_state(), GameState::Setup);
}

}  // namespace
