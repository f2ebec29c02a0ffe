/*
 * Tests the start-up steps one by one and then as a chained stage. The single-step tests call a
 * setup function directly on local values wrapped in Res and ResMut, while the plugin tests run
 * one update of an application and look at its resources and events. File tests work in a scratch
 * folder with tiny WAD files written on the spot. Printed text is compared exactly, because its
 * order shows how far a step got before it ended.
 */
#include "zarn/setup/setup.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "engine_core/app/app.hpp"
#include "engine_core/command_line/options.hpp"
#include "engine_core/file_system/file_system.hpp"
#include "engine_core/wad_system/wad_system.hpp"
#include "framework/app.hpp"
#include "testing/environment.hpp"
#include "testing/fake_software_registry.hpp"
#include "testing/scratch_folder.hpp"
#include "testing/wad_writer.hpp"
#include "zarn/setup/file_system.hpp"
#include "zarn/setup/game_mechanics.hpp"
#include "zarn/setup/game_params.hpp"

namespace zarn::setup {
namespace {

using engine_core::command_line::SharedCommandLine;
using testing_support::CurrentFolderGuard;
using testing_support::ScratchFolder;

// Puts the program's name in front, since the parser takes the first word as the program and not
// as an option. A failed parse is reported as a test failure, but a default command line is still
// returned, so callers can dereference the pointer without a check.
SharedCommandLine parse(std::vector<std::string> words) {
    words.insert(words.begin(), "brem-zarn");
    auto parsed = engine_core::command_line::parse_command_line(words);
    EXPECT_TRUE(parsed.has_value()) << (parsed ? "" : parsed.error().error);
    return std::make_shared<const engine_core::command_line::CommandLine>(
        parsed ? *parsed : engine_core::command_line::CommandLine{});
}

// A file system whose working folder is `folder`, with no process variables or install folders.
engine_core::file_system::FileSystem file_system_in(const std::filesystem::path& folder,
                                                    SharedCommandLine options) {
    // The folder is captured by value, so the lambda keeps its own copy of the path after this
    // function returns. Each variable lookup answers nullopt, which keeps the machine's own
    // environment out of the search for a data file.
    const engine_core::file_system::SystemAccess access{
        [] { return framework::Result<std::filesystem::path>("/usr/games/brem-zarn"); },
        [folder] { return framework::Result<std::filesystem::path>(folder); },
        [](std::string_view) -> std::optional<std::string> { return std::nullopt; },
        testing_support::FakeSoftwareRegistry{}.registry(),
    };
    // The options are moved into the file system here; a caller that passes its shared pointer by
    // copy keeps its own reference and can use the same options for the step.
    auto created = engine_core::file_system::create_file_system(std::move(options), access);
    EXPECT_TRUE(created.has_value());
    return created ? std::move(*created) : engine_core::file_system::FileSystem{};
}

// The lumps get a name and no bytes. That is enough here, because the tests look at which names
// are present, not at what the lumps contain.
void write_iwad(const std::filesystem::path& path, const std::vector<std::string>& names) {
    std::vector<testing_support::TestLump> lumps;
    for (const std::string& name : names) lumps.push_back({name, {}});
    testing_support::write_file(path,
                                testing_support::write_wad(testing_support::WadKind::Iwad, lumps));
}

// What the file-system step prints before it looks for a data file. A start without any data file
// prints exactly these three lines, so the failing tests use them as the whole expected output or
// its beginning.
const std::string INITIAL_LINES =
    "V_Init: allocate screens.\nM_LoadDefaults: Load system defaults.\nW_Init: Init WADfiles.\n";

// Runs the parameter step alone for each row. The row with both --altdeath and --deathmatch
// expects 1, so plain deathmatch wins although it comes last on the line; --altdeath alone gives
// 2.
TEST(GameParamsTest, CopiesTheGameOptions) {
    struct Case {
        std::vector<std::string> options;
        std::uint32_t deathmatch;
        bool dev_mode, fast, disable_monsters, respawn;
        std::string output;
    };
    // clang-format off
    const Case cases[] = {
        {{}, 0, false, false, false, false, ""},
        {{"--deathmatch"}, 1, false, false, false, false, ""},
        {{"--altdeath"}, 2, false, false, false, false, ""},
        {{"--altdeath", "--deathmatch"}, 1, false, false, false, false, ""},
        {{"--devparm"}, 0, true, false, false, false, "Development mode ON.\n"},
        {{"--fast", "--nomonsters", "--respawn"}, 0, false, true, true, true, ""},
        // Options that stay out of the game parameters.
        {{"--skill", "4", "--episode", "2", "--timer", "5", "--warp", "1", "3"}, 0, false, false, false, false, ""},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.options));
        const SharedCommandLine options = parse(c.options);
        // A new Zarn for each row starts from the defaults, so a flag set by one row cannot make a
        // later row pass.
        Zarn zarn;
        testing::internal::CaptureStdout();
        game_params::setup(framework::Res(&options), framework::ResMut(&zarn));
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.output);
        EXPECT_EQ(zarn.deathmatch, c.deathmatch);
        EXPECT_EQ(zarn.dev_mode, c.dev_mode);
        EXPECT_EQ(zarn.fast, c.fast);
        EXPECT_EQ(zarn.disable_monsters, c.disable_monsters);
        EXPECT_EQ(zarn.respawn, c.respawn);
        // The speeds are not this step's.
        EXPECT_EQ(zarn.forward_speeds, (std::array<std::int32_t, 2>{25, 50}));
    }
}

// Each speed is multiplied by the percentage and divided by 100 in whole numbers, dropping the
// fraction: at 150, 25 becomes 37 and not 37.5, and at 10 the pair 25 and 50 becomes 2 and 5.
// Without a value the scale is 200, and 9999 is held to 400, in the printed line too. Without the
// option nothing is printed and the speeds stay as they are.
TEST(GameMechanicsTest, TurboScalesTheSpeeds) {
    struct Case {
        std::vector<std::string> options;
        std::array<std::int32_t, 2> forward, strafe;
        std::string output;
    };
    // clang-format off
    const Case cases[] = {
        {{}, {25, 50}, {24, 40}, ""},
        {{"--turbo"}, {50, 100}, {48, 80}, "turbo scale: 200%\n"},
        {{"--turbo", "400"}, {100, 200}, {96, 160}, "turbo scale: 400%\n"},
        {{"--turbo", "10"}, {2, 5}, {2, 4}, "turbo scale: 10%\n"},
        {{"--turbo", "150"}, {37, 75}, {36, 60}, "turbo scale: 150%\n"},
        {{"--turbo", "9999"}, {100, 200}, {96, 160}, "turbo scale: 400%\n"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.options));
        const SharedCommandLine options = parse(c.options);
        // The step scales the speeds in place, so reusing one Zarn would multiply the rows' scales
        // together.
        Zarn zarn;
        testing::internal::CaptureStdout();
        game_mechanics::setup(framework::Res(&options), framework::ResMut(&zarn));
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.output);
        EXPECT_EQ(zarn.forward_speeds, c.forward);
        EXPECT_EQ(zarn.strafe_speeds, c.strafe);
    }
}

// The banner has eight lines in all: a rule, the title, a rule, the four lines of the notice and a
// closing rule.
TEST(FileSystemStepTest, BannerIsFiveLinesWithTheNoticeInFourLines) {
    const std::string rule(75, '=');
    const std::string banner(file_system::banner());
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < banner.size();) {
        const std::size_t end = banner.find('\n', start);
        // This has to stop the test and not only record a failure: with npos, end + 1 wraps round
        // to 0 and the loop would start again from the beginning without end.
        ASSERT_NE(end, std::string::npos) << "every line ends with a line break";
        lines.push_back(banner.substr(start, end - start));
        start = end + 1;
    }
    // The indexing below needs exactly eight entries, so a wrong count ends the test before
    // lines[7] is read.
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[0], rule);
    EXPECT_EQ(lines[1], std::string(27, ' ') + "The Ultimate ZARN");
    EXPECT_EQ(lines[2], rule);
    EXPECT_TRUE(lines[3].starts_with(" Brem Zarn ")) << lines[3];
    for (int i = 4; i < 7; ++i) EXPECT_TRUE(lines[i].starts_with(" ")) << lines[i];
    EXPECT_EQ(lines[7], rule);
}

// The step with a working folder of its own, HOME pointing into it for the cdrom folder.
struct DataFileStep {
    // The folder is declared before the guard because members are built in order and the guard
    // needs its path. They are destroyed in reverse, so the guard goes before the folder it was
    // made for.
    ScratchFolder scratch;
    CurrentFolderGuard in_scratch{scratch.path};
    // Empty when HOME was not set at all, which the destructor must tell apart from a HOME set to
    // an empty text.
    std::optional<std::string> saved_home;
    engine_core::wad_system::WadSystem wad_system;
    Zarn zarn;

    DataFileStep() {
        // The text is copied before HOME is changed, because the pointer from getenv may no longer
        // be valid after the variable is set again.
        if (const char* home = std::getenv("HOME")) saved_home = home;
        testing_support::set_environment("HOME", scratch.path.string().c_str());
    }
    // HOME belongs to the whole process, so it is put back for the tests that follow. This also
    // covers a test that has changed HOME once more itself.
    ~DataFileStep() {
        if (saved_home) {
            testing_support::set_environment("HOME", saved_home->c_str());
        } else {
            testing_support::unset_environment("HOME");
        }
    }

    struct Outcome {
        framework::Result<void> result;
        std::string output;
    };
    // Calls the step once and returns its result with what it printed. The WAD system and the Zarn
    // stay in the fixture, so a test can inspect what the step left in them, even after a failure.
    Outcome run(engine_core::file_system::FileSystem& fs, const SharedCommandLine& options) {
        testing::internal::CaptureStdout();
        framework::Result<void> result =
            file_system::setup(framework::Res(&options), framework::ResMut(&fs),
                               framework::ResMut(&wad_system), framework::ResMut(&zarn));
        return {std::move(result), testing::internal::GetCapturedStdout()};
    }
};

// The successful path: the file is found by its name in the working folder, its two lumps are
// loaded, and the banner comes last. The save folder is named after the data file,
// savegames/zarn.wad, and must exist as a directory afterwards. The configuration folder stays the
// working folder.
TEST(FileSystemStepTest, NormalStartAddsTheFileAndChoosesTheSaveFolder) {
    DataFileStep step;
    write_iwad(step.scratch.path / "zarn.wad", {"E1M1", "STBAR"});
    const SharedCommandLine options = parse({});
    auto fs = file_system_in(step.scratch.path, options);
    const auto [result, output] = step.run(fs, options);
    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_EQ(output, INITIAL_LINES + " adding zarn.wad\n" + std::string(file_system::banner()));
    EXPECT_EQ(step.zarn.main_data_file, "zarn.wad");
    EXPECT_EQ(step.zarn.mission, MissionId::Zarn);
    EXPECT_EQ(step.zarn.save_dir, step.scratch.path / "savegames" / "zarn.wad");
    EXPECT_TRUE(std::filesystem::is_directory(step.zarn.save_dir));
    EXPECT_EQ(step.wad_system.lumps.size(), 2u);
    EXPECT_EQ(fs.config_dir, step.scratch.path);
}

// The --file, --merge and --deh options are left alone by this step: x.deh is never created, yet
// the step succeeds, and the directory holds just E1M1 from the main data file.
TEST(FileSystemStepTest, OnlyTheMainDataFileIsAdded) {
    DataFileStep step;
    write_iwad(step.scratch.path / "zarn.wad", {"E1M1"});
    testing_support::write_file(step.scratch.path / "extra.wad",
                                testing_support::write_wad(testing_support::WadKind::Pwad, {}));
    const SharedCommandLine options =
        parse({"--file", "extra.wad", "--merge", "extra.wad", "--deh", "x.deh"});
    auto fs = file_system_in(step.scratch.path, options);
    ASSERT_TRUE(step.run(fs, options).result.has_value());
    ASSERT_EQ(step.wad_system.lumps.size(), 1u);
    EXPECT_EQ(step.wad_system.lumps[0]->name, "E1M1");
}

// The cdrom folder lies below HOME on POSIX systems; on Windows it is a fixed folder at the root
// of drive C:, which a test does not create.
#ifndef _WIN32
TEST(FileSystemStepTest, CdromMovesTheConfigurationFolder) {
    struct Case {
        const char* label;
        std::vector<std::string> options;
        bool already_there;  // config_dir is the cdrom folder before the step
        bool announced;
        const char* save_dir;  // relative to the scratch folder; null: the cdrom folder
    };
    // clang-format off
    const Case cases[] = {
        {"moved and announced", {"--cdrom"}, false, true, nullptr},
        {"already there: created, not announced", {"--cdrom"}, true, false, nullptr},
        {"the save_dir option wins", {"--cdrom", "--savedir", "own saves"}, false, true, "own saves"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        DataFileStep step;
        write_iwad(step.scratch.path / "zarn.wad", {"E1M1"});
        const SharedCommandLine options = parse(c.options);
        auto fs = file_system_in(step.scratch.path, options);
        // Joining an empty name adds a trailing separator, and path comparison counts it: zarndata
        // and zarndata/ are different paths. The expected values below therefore need this form.
        const std::filesystem::path cdrom = step.scratch.path / "zarndata" / "";
        // Set without the trailing separator on purpose of the row: the step must still take it
        // for the cdrom folder and stay quiet, and it leaves config_dir in the form with the
        // separator.
        if (c.already_there) fs.config_dir = step.scratch.path / "zarndata";

        const auto [result, output] = step.run(fs, options);
        ASSERT_TRUE(result.has_value()) << result.error();
        const std::string using_line =
            "Using " + cdrom.string() + " for configuration and saves\n\n";
        // The first check wants the line directly after the opening lines; the second makes sure
        // that a row without an announcement does not print it anywhere else.
        EXPECT_EQ(output.starts_with(INITIAL_LINES + using_line), c.announced) << output;
        EXPECT_EQ(output.find("Using") != std::string::npos, c.announced) << output;
        EXPECT_TRUE(std::filesystem::is_directory(cdrom));
        EXPECT_EQ(fs.config_dir, cdrom);
        // The --savedir value is stored as it was given, a relative path, while the configuration
        // folder still moves to the cdrom folder.
        EXPECT_EQ(step.zarn.save_dir, c.save_dir ? std::filesystem::path(c.save_dir) : cdrom);
        EXPECT_TRUE(output.ends_with(file_system::banner()));
    }
}

// The announcement is printed before the folder is created, so it appears although the creation
// fails. The step then returns the system's message for "not a directory".
TEST(FileSystemStepTest, CdromFolderThatCannotBeCreatedEndsTheStep) {
    DataFileStep step;
    write_iwad(step.scratch.path / "zarn.wad", {"E1M1"});
    // A home "folder" that is a file: nothing can be created below it.
    const std::filesystem::path home = step.scratch.touch("home-file");
    testing_support::set_environment("HOME", home.c_str());
    const SharedCommandLine options = parse({"--cdrom"});
    auto fs = file_system_in(step.scratch.path, options);
    const auto [result, output] = step.run(fs, options);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), std::make_error_code(std::errc::not_a_directory).message());
    EXPECT_EQ(output, INITIAL_LINES + "Using " + (home / "zarndata" / "").string() +
                          " for configuration and saves\n\n");
    // The failure comes before the new folder is stored and before the data file is added, so
    // config_dir keeps its old value and no lumps are loaded.
    EXPECT_EQ(fs.config_dir, step.scratch.path);
    EXPECT_TRUE(step.wad_system.lumps.empty());
}
#endif  // _WIN32

// The name zarn2.wad alone settles the data file and the mission, and both are stored before the
// contents are read. The four junk bytes then fail as a WAD, so there is no banner and the save
// folder stays empty.
TEST(FileSystemStepTest, WhatWasWrittenBeforeAFailureStays) {
    DataFileStep step;
    // Found by its name, but not a WAD file.
    testing_support::write_file(step.scratch.path / "zarn2.wad",
                                std::vector<std::uint8_t>{'J', 'U', 'N', 'K'});
    const SharedCommandLine options = parse({});
    auto fs = file_system_in(step.scratch.path, options);
    const auto [result, output] = step.run(fs, options);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(output, INITIAL_LINES + " adding zarn2.wad\n");
    EXPECT_EQ(step.zarn.main_data_file, "zarn2.wad");
    EXPECT_EQ(step.zarn.mission, MissionId::Zarn2);
    EXPECT_TRUE(step.zarn.save_dir.empty());
}

// The whole start-up stage in an application: the sets run in their chained order, and a failed
// step does not stop the ones after it.
struct StartUpApp {
    ScratchFolder scratch;
    CurrentFolderGuard in_scratch{scratch.path};
    framework::App app;

    // The engine plugin is not used here, so the resources and the exit event that the steps need
    // are added by hand; the Zarn resource comes from the plugin itself. Without the loop runner,
    // the tests drive each frame by calling update.
    void build(const std::vector<std::string>& words) {
        const SharedCommandLine options = parse(words);
        app.add_plugins(framework::MinimalPlugins{.loop_runner = false});
        app.insert_main_thread_resource(options);
        app.insert_main_thread_resource(file_system_in(scratch.path, options));
        app.insert_main_thread_resource(engine_core::wad_system::WadSystem{});
        app.add_event<engine_core::app::EngineExitError>();
        app.add_plugins(SetupPlugin{});
    }
    // Reads from the first event on, so the texts come out in the order in which the steps failed.
    std::vector<std::string> errors() {
        std::vector<std::string> texts;
        auto& events = app.world().events<engine_core::app::EngineExitError>();
        for (const auto& e : events.since(0)) texts.push_back(e.text);
        return texts;
    }
};

// The four markers, one for each episode, are what make the identification arrive at FourEpisodes
// and Ultimate.
TEST(SetupPluginTest, StepsRunInChainedOrder) {
    StartUpApp s;
    write_iwad(s.scratch.path / "zarn.wad", {"E1M1", "E2M1", "E3M1", "E4M1"});
    s.build({"--devparm", "--turbo", "150"});
    testing::internal::CaptureStdout();
    // One update is enough to run the whole start-up stage.
    s.app.update();
    const std::string output = testing::internal::GetCapturedStdout();
    // The message after the check is evaluated only when the check fails, so front() is not called
    // on an empty list.
    EXPECT_TRUE(s.errors().empty()) << s.errors().front();
    EXPECT_EQ(output, "Development mode ON.\nturbo scale: 150%\n" + INITIAL_LINES +
                          " adding zarn.wad\n" + std::string(file_system::banner()));
    const Zarn& zarn = s.app.world().resource<Zarn>();
    EXPECT_EQ(zarn.main_data_file, "zarn.wad");
    EXPECT_EQ(zarn.mission, MissionId::Zarn);
    EXPECT_EQ(zarn.mode, ReleaseMode::FourEpisodes);
    EXPECT_EQ(zarn.version, EmulatedVersion::Ultimate);
    EXPECT_EQ(zarn.forward_speeds, (std::array<std::int32_t, 2>{37, 75}));
    EXPECT_TRUE(zarn.dev_mode);
    EXPECT_EQ(zarn.save_dir, s.scratch.path / "savegames" / "zarn.wad");
}

// The scratch folder holds no data file, so the file-system step ends after its opening lines.
// Both errors arrive in the same update, in the order of the chain.
TEST(SetupPluginTest, FailedStepDoesNotStopTheChain) {
    StartUpApp s;
    s.build({});
    testing::internal::CaptureStdout();
    s.app.update();
    const std::string output = testing::internal::GetCapturedStdout();
    EXPECT_EQ(output, INITIAL_LINES);
    // The identification still ran, on an empty lump directory, and failed in its turn.
    EXPECT_EQ(s.errors(), (std::vector<std::string>{std::string(file_system::NO_IWAD_FOUND),
                                                    "Could not find lump with name demo1!"}));
}

}  // namespace
}  // namespace zarn::setup
