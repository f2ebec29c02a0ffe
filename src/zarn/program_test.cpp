// The real program, run in a process of its own with the dummy video driver and --nogui, in a
// fresh working folder: its start-up output and the way a start-up error ends it.

#include <fcntl.h>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "engine_core/wad_system/defs.hpp"
#include "testing/level_builder.hpp"
#include "testing/map_lumps.hpp"
#include "testing/sample_wad.hpp"
#include "testing/scratch_folder.hpp"
#include "testing/wad_writer.hpp"

extern char** environ;

namespace zarn {
namespace {

using namespace std::chrono_literals;
using testing_support::ScratchFolder;

struct Finished {
    bool exited = false;  // by itself or on the quit request, as opposed to killed
    int status = -1;
    std::string out;
    std::string err;
};

std::string read_all(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Whether the process has a handler for SIGTERM yet (SDL installs one while the window is made).
bool catches_sigterm(pid_t pid) {
#ifdef __linux__
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("SigCgt:")) {
            const unsigned long long mask = std::stoull(line.substr(7), nullptr, 16);
            return (mask >> (SIGTERM - 1)) & 1u;
        }
    }
    return false;
#else
    (void)pid;
    std::this_thread::sleep_for(2s);
    return true;
#endif
}

std::optional<int> wait_for(pid_t pid, std::chrono::milliseconds limit, int& raw_status) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        const pid_t done = waitpid(pid, &raw_status, WNOHANG);
        if (done == pid) return raw_status;
        std::this_thread::sleep_for(5ms);
    }
    return std::nullopt;
}

// Runs the program in `folder` with the given arguments after --nogui, without ZARNWADDIR and
// ZARNWADPATH unless `variables` sets them. With `ask_to_quit` the program must still be running a
// moment after its window is up (or, given `ready`, until `ready` holds, for at most a minute),
// and is then asked to quit (SIGTERM, which SDL turns into a quit); otherwise it must end by
// itself. One that has not ended 20 seconds later is killed.
Finished run_program(const std::filesystem::path& folder, const std::vector<std::string>& arguments,
                     const std::map<std::string, std::string>& variables, bool ask_to_quit,
                     const std::function<bool()>& ready = {}) {
    const ScratchFolder capture;
    const std::filesystem::path out_path = capture.path / "out.txt";
    const std::filesystem::path err_path = capture.path / "err.txt";

    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        if (entry.starts_with("ZARNWADDIR=") || entry.starts_with("ZARNWADPATH=") ||
            entry.starts_with("SDL_VIDEODRIVER="))
            continue;
        env.push_back(entry);
    }
    env.push_back("SDL_VIDEODRIVER=dummy");
    for (const auto& [name, value] : variables) env.push_back(name + "=" + value);
    std::vector<std::string> argv_text{BZ_PROGRAM_PATH, "--nogui"};
    argv_text.insert(argv_text.end(), arguments.begin(), arguments.end());

    std::vector<char*> argv_ptrs, env_ptrs;
    for (std::string& a : argv_text) argv_ptrs.push_back(a.data());
    argv_ptrs.push_back(nullptr);
    for (std::string& e : env) env_ptrs.push_back(e.data());
    env_ptrs.push_back(nullptr);

    const pid_t pid = fork();
    if (pid == 0) {
        const int in = open("/dev/null", O_RDONLY);
        const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || out < 0 || err < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 ||
            dup2(err, 2) < 0 || chdir(folder.c_str()) != 0)
            _exit(127);
        execve(argv_ptrs[0], argv_ptrs.data(), env_ptrs.data());
        _exit(127);
    }
    EXPECT_GT(pid, 0);

    Finished finished;
    int raw = 0;
    std::optional<int> status;
    if (ask_to_quit) {
        const auto end = std::chrono::steady_clock::now() + 20s;
        while (!catches_sigterm(pid) && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(5ms);
        // A successful start keeps running: the first level loads and frames follow.
        if (ready) {
            const auto give_up = std::chrono::steady_clock::now() + 60s;
            while (!status && !ready()) {
                if (std::chrono::steady_clock::now() > give_up) {
                    ADD_FAILURE() << "the program never became ready";
                    break;
                }
                status = wait_for(pid, 10ms, raw);
            }
        } else {
            status = wait_for(pid, 500ms, raw);
        }
        EXPECT_FALSE(status.has_value()) << "the program ended by itself";
        if (!status) kill(pid, SIGTERM);
    }
    if (!status) status = wait_for(pid, 20s, raw);
    if (!status) {
        ADD_FAILURE() << "the program did not end";
        kill(pid, SIGKILL);
        waitpid(pid, &raw, 0);
    }
    finished.exited = WIFEXITED(raw);
    finished.status = finished.exited ? WEXITSTATUS(raw) : -1;
    finished.out = read_all(out_path);
    finished.err = read_all(err_path);
    return finished;
}

const std::vector<std::string> INITIAL = {
    "V_Init: allocate screens.",
    "M_LoadDefaults: Load system defaults.",
    "W_Init: Init WADfiles.",
};
const std::vector<std::string> BANNER = {
    "===========================================================================",
    "                           The Ultimate ZARN",
    "===========================================================================",
    " Brem Zarn is free software: anyone may run, copy, share and change it",
    " under the terms of the free-software licence that comes with it.",
    " It is given as it is, without any warranty, not even that it works or",
    " suits any purpose, as far as the law allows. The licence tells more.",
    "===========================================================================",
};
const std::vector<std::string> TITLE = {
    "                            Brem Zarn 1.0.0",
    "Z_Init: Init zone memory allocation daemon. ",
};

std::vector<std::string> joined(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

TEST(ProgramTest, NormalStartPrintsTheStartUpLinesInOrder) {
    const std::filesystem::path data_dir = std::filesystem::path(BZ_SAMPLE_WAD).parent_path();
    const std::string adding = " adding " + (data_dir / "zarn.wad").string();
    const struct {
        const char* label;
        std::vector<std::string> arguments;
        std::vector<std::string> lines;
        // clang-format off
    } cases[] = {
        {"no options", {}, joined({INITIAL, {adding}, BANNER, TITLE})},
        {"every option that prints",
         {"--noautoload", "--turbo", "--dedicated", "--devparm"},
         joined({{"Development mode ON.", "turbo scale: 200%"}, INITIAL, {adding}, BANNER, TITLE,
                 {"Dedicated server mode.", "Auto loading disabled"}})},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const ScratchFolder work;
        const Finished run =
            run_program(work.path, c.arguments, {{"ZARNWADDIR", data_dir.string()}}, true);
        EXPECT_TRUE(run.exited);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.err, "");
        const std::vector<std::string> lines = lines_of(run.out);
        for (std::size_t i = 0; i < std::max(lines.size(), c.lines.size()); ++i) {
            EXPECT_EQ(i < lines.size() ? lines[i] : "<none>",
                      i < c.lines.size() ? c.lines[i] : "<none>")
                << "line " << i + 1;
        }
        EXPECT_TRUE(std::filesystem::is_directory(work.path / "savegames" / "zarn.wad"));
    }
}

// Whether a frame that the dummy video driver saved in `folder` (SDL_VIDEO_DUMMY_SAVE_FRAMES)
// shows something in the upper half of the window, where the 3D view lies; the screen stays
// black until a level has loaded. Frames looked at are deleted, the newest (perhaps still being
// written) is left for the next look.
bool shows_a_view(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> frames;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().extension() == ".bmp") frames.push_back(entry.path());
    std::sort(frames.begin(), frames.end());
    if (!frames.empty()) frames.pop_back();
    bool shown = false;
    for (const std::filesystem::path& frame : frames) {
        const std::string bytes = read_all(frame);
        std::filesystem::remove(frame);
        if (shown || bytes.size() < 54) continue;
        std::uint32_t pixels_at = 0;
        std::int32_t height = 0;
        std::memcpy(&pixels_at, bytes.data() + 10, 4);
        std::memcpy(&height, bytes.data() + 22, 4);
        if (pixels_at >= bytes.size()) continue;
        // Rows are stored bottom up when the height is positive.
        const std::size_t half = pixels_at + (bytes.size() - pixels_at) / 2;
        const auto first = height > 0 ? bytes.begin() + static_cast<long>(half)
                                      : bytes.begin() + static_cast<long>(pixels_at);
        const auto last = height > 0 ? bytes.end() : bytes.begin() + static_cast<long>(half);
        shown = std::any_of(first, last, [](char b) { return b != 0; });
    }
    return shown;
}

// Every sample level as the first level of the real program: it loads and its start view is
// drawn, without an error text. E1M1 is played from the sample data file the build wrote; each
// other level from a copy of it whose last lumps are that level again, under the name E1M1 (the
// last lump of a name wins).
TEST(ProgramTest, EverySampleLevelLoadsAndDrawsItsStartView) {
    const std::vector<testing_support::TestLump> sample = testing_support::sample_wad_lumps();
    for (const testing_support::SampleLevel& level : testing_support::sample_levels()) {
        SCOPED_TRACE(level.marker);
        const ScratchFolder work;
        std::filesystem::path file = BZ_SAMPLE_WAD;
        if (level.marker != "E1M1") {
            auto built = testing_support::build_level(level.description);
            ASSERT_TRUE(built.has_value()) << built.error();
            std::vector<testing_support::TestLump> lumps = sample;
            for (testing_support::TestLump& lump : built->lumps("E1M1"))
                lumps.push_back(std::move(lump));
            file = work.path / "zarn.wad";
            testing_support::write_file(
                file, testing_support::write_wad(testing_support::WadKind::Iwad, lumps));
        }
        const Finished run = run_program(work.path, {"--iwad", file.string()},
                                         {{"SDL_VIDEO_DUMMY_SAVE_FRAMES", "1"}}, true,
                                         [&] { return shows_a_view(work.path); });
        EXPECT_TRUE(run.exited);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(lines_of(run.out),
                  joined({INITIAL, {" adding " + file.string()}, BANNER, TITLE}));
    }
}

void write_iwad(const std::filesystem::path& path, const std::vector<std::string>& names) {
    std::vector<testing_support::TestLump> lumps;
    for (const std::string& name : names) lumps.push_back({name, {}});
    testing_support::write_file(path,
                                testing_support::write_wad(testing_support::WadKind::Iwad, lumps));
}

TEST(ProgramTest, StartUpErrorsEndTheProgramWithTheirText) {
    enum class Prepare { Nothing, SiblingGame, JunkFile, FolderNamedLikeTheFile, NoArmsPanel };
    const struct {
        const char* label;
        Prepare prepare;
        std::vector<std::string> arguments;
        bool adding;  // the " adding" line is printed before the failure
        std::string text;
        // clang-format off
    } cases[] = {
        {"no main data file anywhere", Prepare::Nothing, {}, false,
         "Game mode indeterminate.  No IWAD file was found.  Try\n"
         "specifying one with the '--iwad' command line parameter.\n"},
        {"an iwad that is not found", Prepare::Nothing, {"--iwad", "nothere.wad"}, false,
         "IWAD file 'nothere.wad' not found!"},
        {"a sibling game's file", Prepare::SiblingGame, {"--iwad", "caldrin.wad"}, true,
         "\nYou are trying to use a Caldrin IWAD file with the brem-zarn binary.\nThis isn't going to work.\n"
         "You probably want to use the brem-caldrin binary."},
        {"a file that is not a WAD file", Prepare::JunkFile, {}, true,
         "Wad file zarn.wad doesn't have IWAD or PWAD id\n"},
        {"a folder named like the file, which is no data file", Prepare::FolderNamedLikeTheFile, {}, true,
         "Error while opening file zarn.wad: " + std::make_error_code(std::errc::is_a_directory).message()},
        {"a status-bar picture missing", Prepare::NoArmsPanel, {}, true, "Not found STARMS"},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const ScratchFolder work;
        switch (c.prepare) {
            case Prepare::Nothing:
                break;
            case Prepare::SiblingGame:
                write_iwad(work.path / "caldrin.wad", {"E1M1", "IMPXA1"});
                break;
            case Prepare::JunkFile:
                testing_support::write_file(work.path / "zarn.wad",
                                            std::vector<std::uint8_t>{'n', 'o', 't', ' ', 'a'});
                break;
            case Prepare::FolderNamedLikeTheFile:
                std::filesystem::create_directory(work.path / "zarn.wad");
                break;
            case Prepare::NoArmsPanel: {
                std::vector<testing_support::TestLump> lumps = testing_support::sample_wad_lumps();
                std::erase_if(lumps, [](const auto& lump) { return lump.name == "STARMS"; });
                testing_support::write_file(
                    work.path / "zarn.wad",
                    testing_support::write_wad(testing_support::WadKind::Iwad, lumps));
                break;
            }
        }
        const Finished run = run_program(work.path, c.arguments, {}, false);
        EXPECT_TRUE(run.exited);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.err, c.text + "\n\n");
        const std::string file = c.prepare == Prepare::SiblingGame ? "caldrin.wad" : "zarn.wad";
        std::vector<std::string> adding = {" adding " + file};
        if (c.prepare == Prepare::FolderNamedLikeTheFile)
            adding.push_back(" couldn't open " + file);
        // The sample data file is identified, with its banner, before the pictures fail.
        const std::vector<std::string> banner =
            c.prepare == Prepare::NoArmsPanel ? BANNER : std::vector<std::string>{};
        const std::vector<std::string> expected =
            c.adding ? joined({INITIAL, adding, banner, TITLE}) : joined({INITIAL, TITLE});
        EXPECT_EQ(lines_of(run.out), expected);
    }
}

// The sample file with its first level broken: the load ends the program with the loader's text.
TEST(ProgramTest, ABrokenFirstLevelEndsTheProgramWithTheLoadersText) {
    using engine_core::wad_system::defs::WadNodes;
    using engine_core::wad_system::defs::WadSideDefs;
    const std::vector<testing_support::TestLump> sample = testing_support::sample_wad_lumps();
    std::size_t marker = 0;
    while (sample.at(marker).name != "E1M1") ++marker;
    auto nodes = WadNodes::try_from(sample[marker + 7].data);
    auto sides = WadSideDefs::try_from(sample[marker + 3].data);
    ASSERT_TRUE(nodes && sides);
    const std::size_t root = nodes->records.size() - 1;
    const struct {
        const char* label;
        std::size_t lump;  // after the marker
        testing_support::Bytes data;
        std::string text;
    } cases[] = {
        {"the root is its own child", 7,
         [&] {
             auto records = nodes->records;
             records.back().right_child = static_cast<std::uint16_t>(root);
             return testing_support::encode_nodes(records);
         }(),
         fmt::format("load_nodes: child {0} of node {0} reaches node {0} a second time", root)},
        {"a side of a sector that does not exist", 3,
         [&] {
             auto records = sides->records;
             records.front().sector = 9999;
             return testing_support::encode_side_defs(records);
         }(),
         "load_side_defs: side 0 faces sector 9999, which does not exist"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::vector<testing_support::TestLump> lumps = sample;
        lumps[marker + c.lump].data = c.data;
        const ScratchFolder work;
        testing_support::write_file(
            work.path / "zarn.wad",
            testing_support::write_wad(testing_support::WadKind::Iwad, lumps));
        const Finished run = run_program(work.path, {}, {}, false);
        EXPECT_TRUE(run.exited);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.err, c.text + "\n\n");
    }
}

}  // namespace
}  // namespace zarn
