/*
 * Tests the status bar at two levels. First the plugin runs in a small application on generated
 * pictures of one colour each, so that a single pixel tells which picture was drawn there and
 * whether an erase reached it. Then the whole program runs on the sample data file, where a system
 * copies the bar's rows just before the screen is presented, and their checksums are compared with
 * stored ones. Both parts step the application frame by frame, which makes the random face
 * sequence predictable.
 */
#include "zarn/level/level_render/status_bar/status_bar.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "engine_core/app/app.hpp"
#include "engine_core/wad_system/wad_system.hpp"
#include "framework/label_format.hpp"
#include "testing/graphics_lumps.hpp"
#include "testing/sample_art.hpp"
#include "testing/sample_wad.hpp"
#include "testing/scratch_folder.hpp"
#include "testing/wad_writer.hpp"
#include "zarn/game_state.hpp"
#include "zarn/level/level_render/player/view_mode.hpp"
#include "zarn/level/load_level/load_level.hpp"
#include "zarn/render/render.hpp"
#include "zarn/zarn.hpp"

namespace zarn::level::level_render::status_bar {
namespace {

using engine_core::video_system::ScreenBuffer;
using engine_core::video_system::VideoSystem;
using testing_support::Picture;
using testing_support::ScratchFolder;
using testing_support::TestLump;

// --- the drawers on pictures made to be told apart

// Solid pictures, each of one colour; some have a transparent hole, through which the erased
// background shows.
constexpr std::uint8_t BAR = 1, ARMS = 2, TALL = 20, PERCENT = 30, MINUS = 31, YELLOW = 40,
                       GREY = 50, FACE = 60, KEY = 110;

// The hole is the one pixel at (1, 1), so the picture must be at least 2 by 2 when one is asked
// for. left and top become the offsets in the patch header.
TestLump picture(std::string name, int w, int h, std::uint8_t colour, bool hole = false,
                 std::int16_t left = 0, std::int16_t top = 0) {
    Picture p(w, h, colour);
    if (hole) p.set(1, 1, std::nullopt);
    return {std::move(name),
            testing_support::encode_patch(testing_support::to_patch(p, left, top))};
}

// Changes grey digit 0 alone: the arms drawer measures its erase rectangle by that digit but draws
// digits 2 to 7.
struct PictureSet {
    std::int16_t grey_zero_top_offset = 0;
};

// Builds the lumps of a complete picture set. A colour is its group's base plus the picture's
// index, so tall digit 5 is 25. The groups don't overlap, the 42 faces ending at 101 below KEY,
// and no colour is 0, which the tests take for an untouched pixel.
std::vector<TestLump> probe_lumps(PictureSet set = {}) {
    std::vector<TestLump> lumps;
    const auto num = [](const char* prefix, int i) { return prefix + std::to_string(i); };
    for (int k = 0; k < 6; ++k)
        lumps.push_back(picture(num("STKEYS", k), 7, 5, static_cast<std::uint8_t>(KEY + k), true));
    // The order of these names decides the colours: the three straight faces of the first group
    // come first and get FACE + 0 to FACE + 2, the values the face tests expect.
    const auto faces = [] {
        std::vector<std::string> names;
        for (int t = 0; t < 5; ++t) {
            const std::string g = std::to_string(t);
            for (const std::string& n :
                 {"STFST" + g + "0", "STFST" + g + "1", "STFST" + g + "2", "STFTR" + g + "0",
                  "STFTL" + g + "0", "STFOUCH" + g, "STFEVL" + g, "STFKILL" + g})
                names.push_back(n);
        }
        names.push_back("STFGOD0");
        names.push_back("STFDEAD0");
        return names;
    }();
    // Face 0 is solid; the others have a hole, so that the background restored under a drawn face
    // can be seen.
    for (std::size_t i = 0; i < faces.size(); ++i)
        lumps.push_back(picture(faces[i], 24, 29, static_cast<std::uint8_t>(FACE + i), i > 0));
    lumps.push_back(picture("STTMINUS", 6, 2, MINUS));
    lumps.push_back(picture("STTPRCNT", 14, 16, PERCENT));
    // Digit 0 alone can carry an offset; the others stay at 0, so their own position doesn't move
    // with it.
    for (int d = 0; d < 10; ++d) {
        lumps.push_back(picture(num("STGNUM", d), 4, 6, static_cast<std::uint8_t>(GREY + d), d > 0,
                                0, d == 0 ? set.grey_zero_top_offset : std::int16_t{0}));
    }
    for (int d = 0; d < 10; ++d)
        lumps.push_back(picture(num("STYSNUM", d), 4, 6, static_cast<std::uint8_t>(YELLOW + d)));
    // Exactly the size of the bar buffer, so every pixel of the background has a known colour.
    lumps.push_back(picture("STBAR", 320, 32, BAR));
    for (int d = 0; d < 10; ++d)
        lumps.push_back(picture(num("STTNUM", d), 14, 16, static_cast<std::uint8_t>(TALL + d)));
    lumps.push_back(picture("STARMS", 40, 32, ARMS));
    return lumps;
}

// The status bar by itself: the engine's basic services, a window on the dummy driver, the lump
// directory over the given pictures and the status-bar plugin, in the given game state.
struct BarApp {
    // Declared before the app and so destroyed after it: the folder with the data file outlasts
    // the app that was given it.
    ScratchFolder folder;
    framework::App app;

    // Puts the services that the drawers read into the world, then the state their condition
    // tests, and adds the plugin last. No frame has run when it returns.
    BarApp(const std::vector<TestLump>& lumps, GameState state) {
        const auto path = folder.path / "bar.wad";
        testing_support::write_file(
            path, testing_support::write_wad(testing_support::WadKind::Iwad, lumps));
        // Without the loop runner the tests decide when a frame happens, by calling update.
        app.add_plugins(framework::MinimalPlugins{.loop_runner = false}, framework::StatesPlugin{});
        engine_core::wad_system::WadSystem wad;
        // A fatal assertion returns from its function, which a constructor can't do with gtest's
        // macros, so this one records the failure and goes on.
        EXPECT_TRUE(wad.add_file(path).has_value());
        app.insert_main_thread_resource(std::move(wad));
        auto video = VideoSystem::create();
        if (!video) ADD_FAILURE() << video.error();
        app.insert_main_thread_resource(std::move(*video));
        app.init_resource<engine_core::random::Rand>();
        app.init_state(state);
        app.add_plugins(StatusBarPlugin{});
    }

    ScreenBuffer& screen() { return app.world().resource<VideoSystem>().screen; }
    // Pixels are stored row by row, 320 to a row: (44, 171) is at 171 * 320 + 44 = 54764.
    std::uint8_t at(std::uint32_t x, std::uint32_t y) { return screen().pixels[y * 320 + x]; }
    // Starts at 0 and advances by one with each value drawn, so it tells how many were taken.
    std::uint8_t random_index() { return app.world().resource<engine_core::random::Rand>().index; }
};

// The names of the systems of a stage in run order, those of this module only.
std::vector<std::string> module_systems(framework::World& world, framework::Stage stage) {
    std::vector<std::string> names =
        world.schedule(framework::schedule_id(stage)).system_names(world);
    // Drops the systems of other modules, so that adding one elsewhere doesn't break the
    // comparison.
    std::erase_if(names, [](const std::string& n) {
        return !n.starts_with("zarn::level::level_render::status_bar::");
    });
    return names;
}

TEST(StatusBarPlugin, AddsTheSetUpAfterStartUpAndTheNineDrawersInTheirOrder) {
    BarApp bar(probe_lumps(), GameState::Level);
    bar.app.update();
    const std::string m = "zarn::level::level_render::status_bar::";
    EXPECT_EQ(module_systems(bar.app.world(), framework::Stage::PostStartup),
              std::vector<std::string>{m + "setup_status_bar"});
    // Whole lists are compared, so a missing, extra or reordered drawer fails.
    EXPECT_EQ(
        module_systems(bar.app.world(), framework::Stage::PostUpdate),
        (std::vector<std::string>{m + "background_drawer", m + "ready_drawer", m + "ammo_drawer",
                                  m + "health_drawer", m + "armor_drawer", m + "frags_drawer",
                                  m + "arms_drawer", m + "face_drawer", m + "cards_drawer"}));
    // The bar buffer: 320 wide, 32 high.
    const auto& buffer = bar.app.world().resource<StatusBar>().buffer;
    // The buffer's constructor takes the height first, so exchanged arguments would show here.
    EXPECT_EQ(buffer.width, 320u);
    EXPECT_EQ(buffer.height, 32u);
}

// One pixel and the colour expected there; what names it in a failure.
struct Probe {
    const char* what;
    std::uint32_t x, y;
    std::uint8_t colour;
};

// Probes pictures at their edges, pairing a pixel inside with a neighbour just outside, so a shift
// by one column or row fails. The face, for example, starts at row 168 and is 29 high: row 196 is
// its last, and row 197 still shows the arms panel, which proves that the erase stopped there too.
TEST(StatusBarDrawers, EveryPictureLandsInItsPlace) {
    // clang-format off
    const Probe probes[] = {
        {"ready 50: the 0 ends at 44", 30, 171, TALL + 0}, {"ready: 0's last column", 43, 186, TALL + 0},
        {"ready: the 5 before it", 16, 171, TALL + 5}, {"ready: nothing left of the 5", 15, 171, BAR},
        {"ready: nothing at 44", 44, 171, BAR},
        {"health: percent at 90", 90, 171, PERCENT}, {"health: percent's corner", 103, 186, PERCENT},
        {"health: 100 fills three places", 76, 171, TALL + 0}, {"health: middle 0", 62, 171, TALL + 0},
        {"health: the 1", 48, 171, TALL + 1}, {"health: left of the 1", 47, 171, BAR},
        {"armour: percent at 221", 221, 171, PERCENT}, {"armour: one 0", 207, 171, TALL + 0},
        {"armour: nothing left of it", 206, 171, BAR},
        {"ammo row 0: 50", 284, 173, YELLOW + 0}, {"ammo row 0: its 5", 280, 173, YELLOW + 5},
        {"ammo row 0: left of 50", 279, 173, BAR}, {"ammo row 0: 200", 310, 173, YELLOW + 0},
        {"ammo row 0: 200's middle 0", 306, 173, YELLOW + 0}, {"ammo row 0: 200's 2", 302, 173, YELLOW + 2},
        {"ammo row 0: left of 200", 301, 173, BAR},
        {"ammo row 1", 280, 179, YELLOW + 5}, {"ammo row 2", 302, 185, YELLOW + 2},
        {"ammo row 3: last row of the digits", 284, 196, YELLOW + 0}, {"below ammo row 3", 284, 197, BAR},
        {"arms panel at 104", 104, 168, ARMS}, {"left of the arms panel", 103, 168, BAR},
        {"arms panel's bottom", 110, 199, ARMS},
        {"weapon 2", 111, 172, GREY + 2}, {"weapon 2's hole shows the bar, not the panel", 112, 173, BAR},
        {"weapon 3", 123, 172, GREY + 3}, {"weapon 4", 135, 172, GREY + 4},
        {"weapon 5", 111, 182, GREY + 5}, {"weapon 6", 123, 182, GREY + 6},
        {"weapon 7", 135, 182, GREY + 7}, {"weapon 7's hole", 136, 183, BAR},
        {"panel right of weapon 2", 115, 172, ARMS},
        {"face 2 first", 143, 168, FACE + 2}, {"face's hole shows the bar", 144, 169, BAR},
        {"face's last pixel", 166, 196, FACE + 2}, {"right of the face", 167, 168, BAR},
        {"panel below the face's erase", 143, 197, ARMS},
        {"key 0", 239, 171, KEY + 0}, {"key 0's hole", 240, 172, BAR},
        {"key 1", 239, 181, KEY + 1}, {"key 2", 239, 191, KEY + 2},
        {"key 2's corner", 245, 195, KEY + 2}, {"right of key 2", 246, 191, BAR},
        {"no key 3", 239, 198, BAR},
    };
    // clang-format on
    BarApp bar(probe_lumps(), GameState::Level);
    // One frame is enough, as each drawer paints its area completely; the first random value, 8,
    // selects face 2.
    bar.app.update();
    for (const Probe& p : probes) EXPECT_EQ(bar.at(p.x, p.y), p.colour) << p.what;
    // Nothing above the bar.
    EXPECT_TRUE(std::all_of(bar.screen().pixels.begin(), bar.screen().pixels.begin() + 168 * 320,
                            [](std::uint8_t p) { return p == 0; }));
}

TEST(StatusBarDrawers, AnEraseRectangleAboveTheBarCopiesNothing) {
    // Grey digit 0's top offset puts the weapon numbers' erase rectangles one row above the bar:
    // nothing is copied, so the arms panel stays under the digits' holes.
    BarApp bar(probe_lumps({.grey_zero_top_offset = 5}), GameState::Level);
    // For the upper row of weapons the rectangle starts at 172 - 5 = 167, and its source row of -1
    // wraps out of the buffer.
    bar.app.update();
    // The digit is still drawn in its place, since just the reference has the offset.
    EXPECT_EQ(bar.at(111, 172), GREY + 2);
    EXPECT_EQ(bar.at(112, 173), ARMS);
    // For the lower row the rectangle starts at 182 - 5 = 177, inside the bar, and covers rows 177
    // to 182. The hole in row 183 lies just below it and keeps the panel.
    EXPECT_EQ(bar.at(136, 183), ARMS);
    // The row above the bar must stay untouched.
    EXPECT_EQ(bar.at(111, 167), 0);
}

TEST(StatusBarDrawers, DrawOnlyWhileALevelIsShown) {
    const struct {
        GameState state;
        bool drawn;
    } cases[] = {
        {GameState::Setup, false},  {GameState::DemoScreen, false},
        {GameState::Finale, false}, {GameState::Intermission, false},
        {GameState::Level, true},
    };
    // A fresh application for each state, so neither pixels nor the random index carry over.
    for (const auto& c : cases) {
        SCOPED_TRACE(fmt::format("{}", c.state));
        BarApp bar(probe_lumps(), c.state);
        // Three frames, so that a face chosen anew in every frame would leave the index at 3
        // rather than 1.
        for (int frame = 0; frame < 3; ++frame) bar.app.update();
        const auto& pixels = bar.screen().pixels;
        // Since no test picture uses colour 0, one other value in these rows proves that something
        // was drawn.
        const bool any = std::any_of(pixels.begin() + 168 * 320, pixels.end(),
                                     [](std::uint8_t p) { return p != 0; });
        EXPECT_EQ(any, c.drawn);
        // The face drew from the random table only when it ran.
        EXPECT_EQ(bar.random_index(), c.drawn ? 1 : 0);
    }
}

TEST(StatusBarDrawers, AFaceIsChosenEvery68DrawnFrames) {
    BarApp bar(probe_lumps(), GameState::Setup);
    // Frames in Setup count for nothing.
    for (int frame = 0; frame < 5; ++frame) bar.app.update();
    // The pending state is applied during the next update, before the drawing stage, so the first
    // frame of the loop below already shows the bar.
    bar.app.world().resource<framework::PendingState<GameState>>().value = GameState::Level;

    std::vector<int> faces;
    // 206 is three full periods of 68 and two frames more, enough to see the fourth choice.
    for (int frame = 0; frame < 206; ++frame) {
        bar.app.update();
        // (150, 180) lies within the face and away from its hole, so the colour less FACE is the
        // index shown.
        faces.push_back(bar.at(150, 180) - FACE);
    }
    // The table's values 8, 109, 220 and 222, modulo 3.
    std::vector<int> expected(68, 2);
    // 109 and 220 both leave 1, so the second and third choice look the same; the index of 4
    // checked below shows that they were separate draws.
    expected.insert(expected.end(), 68, 1);
    expected.insert(expected.end(), 68, 1);
    expected.insert(expected.end(), 2, 0);
    EXPECT_EQ(faces, expected);
    EXPECT_EQ(bar.random_index(), 4);
}

// The face has no sequence of its own: values taken by other code move it along.
TEST(StatusBarDrawers, TheFaceContinuesTheSequenceOthersDrewFrom) {
    BarApp bar(probe_lumps(), GameState::Level);
    auto& rand = bar.app.world().resource<engine_core::random::Rand>();
    (void)engine_core::random::next_random(rand);  // 8: the face gets 109 instead
    bar.app.update();
    // 109 modulo 3 is 1.
    EXPECT_EQ(bar.at(150, 180), FACE + 1);
    // The index has 8 bits and goes from 255 back to 0.
    rand.index = 255;  // the next value is the table's first, 0
    // 67 frames use up the countdown and the 68th chooses, getting 0 and so face 0.
    for (int frame = 0; frame < 68; ++frame) bar.app.update();
    EXPECT_EQ(bar.at(150, 180), FACE + 0);
}

// --- the real program on the sample data file

// Rows 168 to 199 of the screen as it is about to be presented (or would be, before a level).
struct BarRows {
    std::vector<std::uint8_t> pixels;
};

// Copies the 32 rows from pixel 168 * 320 = 53760 to the end, 10240 bytes, replacing those of the
// frame before.
void capture_bar_rows(framework::Res<VideoSystem> video, framework::ResMut<BarRows> rows) {
    const auto& screen = video->screen.pixels;
    rows->pixels.assign(screen.begin() + 168 * 320, screen.end());
}

// 64-bit FNV-1a.
std::uint64_t checksum(const std::vector<std::uint8_t>& bytes) {
    // The exclusive-or must come before the multiplication, which wraps modulo 2 to the 64th; the
    // other order gives different sums, and the stored ones would no longer match.
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (const std::uint8_t b : bytes) {
        h ^= b;
        h *= 0x100000001b3ull;
    }
    return h;
}

// The real program in a scratch folder, driven by a clock the test moves. The folder has to be
// declared before the guard that is built from its path, and it is destroyed last.
struct Program {
    ScratchFolder work;
    testing_support::CurrentFolderGuard in_work{work.path};
    framework::App app;
    framework::ManualClock clock;

    explicit Program(const std::filesystem::path& iwad) {
        zarn::build_app(app, {"brem-zarn", "--nogui", "--iwad", iwad.string()});
        app.init_resource<BarRows>();
        // Placed before the presenting system in the same stage, so the rows are copied once the
        // drawing stage has finished and before the screen is shown.
        app.add_systems(
            framework::Stage::Last,
            framework::system<&zarn::level::level_render::status_bar::capture_bar_rows>().before(
                &zarn::render::update_screen));
        // Time then passes only as frame advances it, so the number of steps doesn't depend on the
        // machine's speed.
        app.set_clock(clock.clock());
        // The test steps the app itself, so it completes the plugins here, after its own system
        // has been added.
        app.finish_plugins();
        app.cleanup_plugins();
    }
    framework::World& world() { return app.world(); }
    GameState game_state() { return world().resource<framework::CurrentState<GameState>>().value; }
    // Returns a copy of the text, or nothing while no error is pending.
    std::optional<std::string> error() {
        const auto* e = engine_core::app::pending_exit_error(world());
        return e ? std::optional<std::string>(e->text) : std::nullopt;
    }
    // One frame with one fixed step; the bar's rows as drawn in it.
    const std::vector<std::uint8_t>& frame() {
        // The division truncates to 28571428 nanoseconds, slightly less than a 35th of a second;
        // adding 1 makes each advance just long enough for a full step.
        clock.advance(std::chrono::nanoseconds(1'000'000'000 / 35 + 1));
        app.update();
        // A reference into the world, which the next frame overwrites; callers take its checksum
        // before they go on.
        return world().resource<BarRows>().pixels;
    }
};

bool all_zero(const std::vector<std::uint8_t>& pixels) {
    return std::ranges::all_of(pixels, [](std::uint8_t p) { return p == 0; });
}

TEST(StatusBarInTheProgram, TheSampleBarMatchesItsRegressionChecksumInEveryViewAndLevel) {
    // Regression data: the bar of the sample data file as drawn in the first 68 frames in which
    // a level is shown (face 2), and in the 69th (face 1).
    constexpr std::uint64_t FIRST_FACE = 0x94d759b68d4abe47;
    constexpr std::uint64_t SECOND_FACE = 0x3abd78df7f88fc27;

    using zarn::level::level_render::player::PlayerViewMode;
    using zarn::level::load_level::LevelMap;
    enum class Action { AutoMap, ThreeD, NextLevel };
    struct Step {
        // Counted from 0 for the first frame that shows a level. The loop that applies the steps
        // starts at 1, so a step for frame 0 would be ignored.
        int drawn_frame;  // the action comes before this frame
        Action action;
    };
    const struct {
        const char* what;
        std::vector<Step> steps;
        // clang-format off
    } cases[] = {
        {"the first level in the 3D view", {}},
        {"through the automap and another level",
         {{20, Action::AutoMap}, {40, Action::NextLevel}, {60, Action::ThreeD}, {67, Action::AutoMap}}},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Program program(BZ_SAMPLE_WAD);
        // The state after a frame is the one its drawing stage saw.
        std::vector<std::uint64_t> sums;
        // Runs until the first frame outside Setup and stores its checksum as sums[0]. The limit
        // of 10 turns a level that never starts into a failure instead of an endless loop.
        for (int frame = 0; frame < 10 && sums.empty(); ++frame) {
            const auto& rows = program.frame();
            if (program.game_state() == GameState::Setup) {
                EXPECT_TRUE(all_zero(rows)) << "a bar drawn in Setup, frame " << frame;
            } else {
                sums.push_back(checksum(rows));
            }
        }
        ASSERT_EQ(program.game_state(), GameState::Level);
        // 68 more frames bring the sums to 69: the first face's whole period and the first frame
        // of the second.
        for (int frame = 1; frame < 69; ++frame) {
            for (const Step& step : c.steps) {
                if (step.drawn_frame != frame) continue;
                auto& world = program.world();
                switch (step.action) {
                    case Action::AutoMap:
                    case Action::ThreeD:
                        // Requests the view directly as a pending state, with no key input
                        // involved.
                        world.resource<framework::PendingState<PlayerViewMode>>().value =
                            step.action == Action::AutoMap ? PlayerViewMode::AutoMap
                                                           : PlayerViewMode::ThreeD;
                        break;
                    case Action::NextLevel:
                        world.send_event(
                            zarn::level::load_level::LoadLevel{.episode = 1, .map = 2});
                        break;
                }
            }
            // A copy, not a reference, because the frame below may load another level and replace
            // the list.
            const auto vertexes = program.world().resource<LevelMap>().vertexes;
            sums.push_back(checksum(program.frame()));
            EXPECT_EQ(program.game_state(), GameState::Level) << frame;
            // Each action has taken effect by the end of the frame after it.
            for (const Step& step : c.steps) {
                // The action placed before frame 67 is checked after frame 68, the last one, so
                // none of the listed view changes goes unchecked.
                if (step.drawn_frame + 1 != frame) continue;
                const auto mode =
                    program.world().resource<framework::CurrentState<PlayerViewMode>>().value;
                if (step.action == Action::AutoMap) {
                    EXPECT_EQ(mode, PlayerViewMode::AutoMap);
                }
                if (step.action == Action::ThreeD) {
                    EXPECT_EQ(mode, PlayerViewMode::ThreeD);
                }
            }
            // A level load has to show by the end of the same frame, as a list of vertexes
            // different from the one copied above.
            for (const Step& step : c.steps) {
                if (step.drawn_frame == frame && step.action == Action::NextLevel) {
                    EXPECT_NE(program.world().resource<LevelMap>().vertexes, vertexes)
                        << "no level loaded";
                }
            }
        }
        // Checked before the sums, so a program that stopped with an error reports that first.
        ASSERT_EQ(program.error(), std::nullopt);

        EXPECT_EQ(sums[0], FIRST_FACE) << std::hex << sums[0];
        // The view and level changes fall within these frames, so equal sums show that the bar
        // depends on neither and that the face's countdown runs on through a level load.
        for (int frame = 1; frame < 68; ++frame) EXPECT_EQ(sums[frame], sums[0]) << frame;
        // The second random value, 109, has selected face 1 here.
        EXPECT_EQ(sums[68], SECOND_FACE) << std::hex << sums[68];
    }
}

// Removes one required picture from otherwise complete data, to show that loading fails as a
// whole.
TEST(StatusBarInTheProgram, ADataFileWithoutTheArmsPanelEndsTheProgramAfterTheFirstUpdate) {
    const ScratchFolder data;
    std::vector<TestLump> lumps = testing_support::sample_wad_lumps();
    std::erase_if(lumps, [](const TestLump& l) { return l.name == "STARMS"; });
    const auto iwad = data.path / "zarn.wad";
    testing_support::write_file(iwad,
                                testing_support::write_wad(testing_support::WadKind::Iwad, lumps));

    Program program(iwad);
    // The first update draws no bar.
    EXPECT_TRUE(all_zero(program.frame()));
    // The failure is left as a pending error that names the lump, so the test can read it after
    // update has returned.
    EXPECT_EQ(program.error(), "Not found STARMS");
    // No partly filled set of pictures stays behind for the drawers to use.
    EXPECT_EQ(program.world().try_resource<widgets::StatusBarAssets>(), nullptr);
}

}  // namespace
}  // namespace zarn::level::level_render::status_bar
