#include "testing/frame_harness.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "testing/sample_wad.hpp"
#include "testing/scratch_folder.hpp"
#include "testing/wad_writer.hpp"

// The frame tool's test starts the tool the POSIX way (and the tool, which writes PNG files, is
// not built for Windows).
#ifndef _WIN32
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;
#endif

namespace testing_support {
namespace {

using engine_core::geometry::Fixed;

constexpr Fixed UNIT = 65536;

// The sample data file with E1M1's THINGS lump emptied: the level loads and has no player.
std::filesystem::path write_sample_without_things(const ScratchFolder& folder) {
    std::vector<TestLump> lumps = sample_wad_lumps();
    const auto marker = std::find_if(lumps.begin(), lumps.end(),
                                     [](const TestLump& l) { return l.name == "E1M1"; });
    EXPECT_NE(marker, lumps.end());
    EXPECT_EQ(std::next(marker)->name, "THINGS");
    std::next(marker)->data.clear();
    const std::filesystem::path file = folder.path / "nothings.wad";
    write_file(file, write_wad(WadKind::Iwad, lumps));
    return file;
}

TEST(FrameHarness, DrawsALevelWithoutAPlayerStartFromTheGivenPlace) {
    const ScratchFolder folder;
    auto with_start = FrameHarness::open(BZ_SAMPLE_WAD);
    auto without = FrameHarness::open(write_sample_without_things(folder));
    ASSERT_TRUE(with_start) << with_start.error();
    ASSERT_TRUE(without) << without.error();
    EXPECT_TRUE((*with_start)->has_player());
    EXPECT_FALSE((*without)->has_player());

    // The view from a place in the entry hall does not depend on where the level's start is.
    const auto expected = (*with_start)->render(256 * UNIT, 192 * UNIT, 0x20000000);
    EXPECT_EQ((*without)->render(256 * UNIT, 192 * UNIT, 0x20000000), expected);
    EXPECT_FALSE((*without)->error());
    EXPECT_TRUE((*without)->has_player());
    EXPECT_NE(std::count(expected.begin(), expected.end(), expected.front()),
              static_cast<std::ptrdiff_t>(expected.size()));
}

#ifndef _WIN32
std::string read_text(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct ToolRun {
    int status = -1;
    std::string output;
    std::string error_output;
};

ToolRun run_render_frame(const ScratchFolder& folder, std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), BZ_RENDER_FRAME_PATH);
    std::vector<char*> argv;
    for (std::string& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);
    const std::string out = (folder.path / "stdout.txt").string();
    const std::string err = (folder.path / "stderr.txt").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ToolRun run;
    if (spawned != 0) {
        ADD_FAILURE() << "could not start " << argv[0];
        return run;
    }
    int raw = 0;
    if (waitpid(pid, &raw, 0) == pid && WIFEXITED(raw)) run.status = WEXITSTATUS(raw);
    run.output = read_text(out);
    run.error_output = read_text(err);
    return run;
}

TEST(RenderFrameTool, NeedsAPlaceOnlyOnALevelWithoutAPlayerStart) {
    const ScratchFolder folder;
    const std::string sample = BZ_SAMPLE_WAD;
    const std::string no_things = write_sample_without_things(folder).string();
    struct Case {
        std::string name;
        std::vector<std::string> arguments;
        int status;
        std::string error_output;
    };
    const std::vector<Case> cases = {
        {"the start of a level that has one", {"--iwad", sample}, 0, ""},
        {"no start and no place",
         {"--iwad", no_things},
         1,
         "render_frame: E1M1 has no player start: give the view's place with --x and --y\n"},
        {"no start, a place", {"--iwad", no_things, "--x", "256", "--y", "192"}, 0, ""},
        {"no start, a place and an angle",
         {"--iwad", no_things, "--x", "256", "--y", "192", "--angle", "45"},
         0,
         ""},
    };
    for (const Case& c : cases) {
        const std::filesystem::path png = folder.path / "view.png";
        std::filesystem::remove(png);
        std::vector<std::string> arguments = c.arguments;
        arguments.insert(arguments.end(), {"--out", png.string()});
        const ToolRun run = run_render_frame(folder, arguments);
        EXPECT_EQ(run.status, c.status) << c.name;
        EXPECT_EQ(run.error_output, c.error_output) << c.name;
        EXPECT_EQ(std::filesystem::exists(png), c.status == 0) << c.name;
    }
}

TEST(RenderFrameTool, HelpPrintsTheUsageAndDrawsNothing) {
    const ScratchFolder folder;
    const std::filesystem::path png = folder.path / "view.png";
    for (const char* help : {"--help", "-h"}) {
        const ToolRun run =
            run_render_frame(folder, {"--iwad", BZ_SAMPLE_WAD, help, "--out", png.string()});
        EXPECT_EQ(run.status, 0) << help;
        EXPECT_TRUE(run.output.starts_with("usage: render_frame --iwad FILE")) << run.output;
        EXPECT_NE(run.output.find("--angle DEGREES"), std::string::npos) << run.output;
        EXPECT_EQ(run.error_output, "") << help;
        EXPECT_FALSE(std::filesystem::exists(png)) << help;
    }
}
#endif  // _WIN32

}  // namespace
}  // namespace testing_support
