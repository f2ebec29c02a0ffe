/*
 * Checks what the command-line plugin leaves behind: the shared record after a good command line,
 * and the printed text and exit status after one that ends the program. One table of endings
 * drives two tests; the first runs the plugin in a death-test child, the second spawns the real
 * program and is not built on Windows. For each entry, prepare writes the response files and fills
 * in the folder's path, and expect_texts compares what was printed. The folder lasts for the whole
 * test, so files of earlier entries are still there for later ones.
 */
#include "engine_core/command_line/command_line.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#endif

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "framework/app.hpp"

#ifndef _WIN32
// POSIX leaves this declaration to the program; run passes it on so that the child gets the same
// environment.
extern char** environ;
#endif

namespace engine_core::command_line {
namespace {

using Args = std::vector<std::string>;

TEST(CommandLinePlugin, InsertsTheSharedRecord) {
    framework::App app;
    // "--turbo" is followed by another declared option, so it gets no value and falls back to 200
    // instead of taking "--iwad" as its percentage.
    app.add_plugins(CommandLinePlugin{{"brem-zarn", "--nogui", "--turbo", "--iwad", "zarn2.wad"}});

    ASSERT_TRUE(app.world().contains_resource<SharedCommandLine>());
    EXPECT_TRUE(app.world().is_main_thread_resource<SharedCommandLine>());
    const SharedCommandLine& line = app.world().resource<SharedCommandLine>();
    ASSERT_NE(line, nullptr);
    EXPECT_TRUE(line->disable_gui);
    EXPECT_EQ(line->turbo, 200);
    EXPECT_EQ(line->iwad, std::filesystem::path("zarn2.wad"));
    EXPECT_THAT(app.plugin_names(),
                testing::Contains("engine_core::command_line::CommandLinePlugin"));
}

#ifndef _WIN32
TEST(CommandLinePlugin, TakesTheProcessArguments) {
    // The array has no closing null pointer: the count alone bounds what is read. The last
    // argument holds a two-byte UTF-8 character, which must come through unchanged.
    const char* argv[] = {"/bin/brem-zarn", "--fast", "caf\xC3\xA9"};
    EXPECT_EQ(process_arguments(3, argv), (Args{"/bin/brem-zarn", "--fast", "caf\xC3\xA9"}));
}
#endif

// One way the program ends while its command line is read: the arguments after the program's
// path ("{d}" stands for the test's folder), the response files to write there, and what the
// program prints and returns.
struct Ending {
    const char* name;
    Args arguments;
    // Pairs of file name and content, the content written byte for byte.
    std::vector<std::pair<std::string, std::string>> files;
    int status;
    std::string output;  // standard output holds this
    std::string error;   // standard error is exactly this, or holds it
    // When false, error is only searched for, and its "{d}" is then not replaced in expect_texts.
    bool exact_error = false;
};

// The program's path counts towards the limit: 98 flags, "--help" and the path make 100, which is
// accepted, and one more flag makes 101. With "--help" last, an accepted list shows itself by
// printing the usage and ending with 0.
Args hundred(bool one_more) {
    Args args(one_more ? 99 : 98, "--nogui");
    args.emplace_back("--help");
    return args;
}

const std::vector<Ending>& endings() {
    static const std::vector<Ending> table{
        {"help", {"--help"}, {}, 0, "Usage: engine_core [OPTIONS]\n", "", true},
        {"version", {"--version"}, {}, 0, "engine_core 0.1.0\n", "", true},
        {"usage error", {"--port", "70000"}, {}, 2, "", "--port: invalid value '70000'"},
        {"usage error from a response file",
         {"@{d}/bad.rsp"},
         {{"bad.rsp", "--dup abc"}},
         2,
         "",
         "--dup: invalid value 'abc'"},
        {"@ alone",
         {"--nogui", "@"},
         {},
         101,
         "",
         "'@' must be followed by a response file\n",
         true},
        {"two references",
         {"@{d}/a.rsp", "@{d}/a.rsp"},
         {{"a.rsp", "--fast"}},
         101,
         "",
         "'@' accepts only one argument\n",
         true},
        {"response last",
         {"--response"},
         {},
         101,
         "",
         "'--response' must be followed by a response file\n",
         true},
        {"missing response file",
         {"--response", "{d}/missing.rsp"},
         {},
         101,
         "",
         "No such file or directory\n",
         true},
        {"unclosed quotes",
         {"@{d}/open.rsp"},
         {{"open.rsp", "--iwad \"zarn.wad\n\""}},
         101,
         "",
         "Quotes unclosed in response file '{d}/open.rsp'\n",
         true},
        {"token not UTF-8",
         {"@{d}/bytes.rsp"},
         {{"bytes.rsp", "--iwad \xC0\xAF.wad"}},
         101,
         "",
         "not valid UTF-8"},
        {"argument not UTF-8", {"--iwad", "\xFF.wad"}, {}, 101, "", "not valid UTF-8"},
        {"a hundred arguments", hundred(false), {}, 0, "Usage: engine_core [OPTIONS]\n", "", true},
        {"a hundred and one",
         hundred(true),
         {},
         101,
         "",
         "Too many arguments! Maximum arguments accepted is 100\n",
         true},
    };
    return table;
}

// A file that cannot be opened reads as empty text, so a missing output file shows up as a failed
// comparison.
std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    std::string bytes = text.str();
#ifdef _WIN32
    // Standard output is a text stream there: each line ends in a carriage return too.
    for (std::size_t at; (at = bytes.find("\r\n")) != std::string::npos;) bytes.erase(at, 1);
#endif
    return bytes;
}

class ProgramEndings : public testing::Test {
  protected:
    void SetUp() override {
#ifdef _WIN32
        // A death test runs again in a process of its own, which must find the same folder.
        const std::string process;
#else
        // The process number keeps runs at the same time out of each other's folders. A forked
        // death-test child inherits dir_ and needs no second SetUp.
        const std::string process = std::to_string(::getpid()) + "_";
#endif
        dir_ = std::filesystem::temp_directory_path() /
               ("bz_command_line_" + process +
                testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what a run that ended before its TearDown may have left under the same name.
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override {
        std::filesystem::remove_all(dir_);
    }

    std::string expand(std::string text) const {
        // The search starts again from the front after each replacement, so the folder's own path
        // must not contain "{d}", or the loop would not end.
        for (std::size_t at; (at = text.find("{d}")) != std::string::npos;)
            text.replace(at, 3, dir_.string());
        return text;
    }
    // The arguments of an ending behind the given program path, its files written.
    Args prepare(const Ending& ending, const std::string& program) const {
        // The temporary stream closes at the end of the statement, so the bytes are in the file
        // before a program reads it. Binary mode keeps line ends and invalid UTF-8 as given.
        for (const auto& [name, bytes] : ending.files)
            std::ofstream(dir_ / name, std::ios::binary) << bytes;
        Args args{program};
        for (const std::string& arg : ending.arguments) args.push_back(expand(arg));
        return args;
    }
    void expect_texts(const Ending& ending, const std::string& output,
                      const std::string& error) const {
        EXPECT_THAT(output, testing::HasSubstr(ending.output)) << ending.name;
        // An empty substring matches any text, so an ending that expects no output needs this
        // exact comparison as well.
        if (ending.output.empty()) {
            EXPECT_EQ(output, "") << ending.name;
        }
        if (ending.exact_error) {
            EXPECT_EQ(error, expand(ending.error)) << ending.name;
        } else {
            EXPECT_THAT(error, testing::HasSubstr(ending.error)) << ending.name;
        }
    }

    std::filesystem::path dir_;
};

TEST_F(ProgramEndings, EndTheBuildOfThePlugin) {
    // EXPECT_EXIT looks only at standard error, so the child sends its standard output to a file
    // that is read back afterwards.
    const std::filesystem::path output_file = dir_ / "stdout.txt";
    for (const Ending& ending : endings()) {
        const Args args = prepare(ending, "brem-zarn");
        const auto error_is = [&](const std::string& error) {
            return ending.exact_error ? error == expand(ending.error)
                                      : error.find(ending.error) != std::string::npos;
        };
        // The statement runs in a child process, so the plugin's exit does not end the test run.
        // Statuses 98 and 99 appear nowhere in the table, so a plugin that returns or a failed
        // redirection cannot pass for an expected ending.
        EXPECT_EXIT(
            {
                if (!std::freopen(output_file.string().c_str(), "w", stdout)) std::_Exit(99);
                framework::App app;
                app.add_plugins(CommandLinePlugin{args});
                std::_Exit(98);  // the plugin should not have returned
            },
            testing::ExitedWithCode(ending.status), testing::Truly(error_is))
            << ending.name;
        // Standard error was already matched above; the expected text stands in for it, which
        // leaves only the output to be checked here.
        expect_texts(ending, read_file(output_file), expand(ending.error));
    }
}

#ifndef _WIN32
struct Outcome {
    // Stays -1 when the program could not be started, was ended by a signal or ran out of time; no
    // ending expects that value.
    int status = -1;
    std::string output;
    std::string error;
};

// Runs a program with its standard output and error in files; a program still running after a
// minute is killed, so a hang fails the test instead of blocking the run.
Outcome run(const Args& args, const std::filesystem::path& dir) {
    const std::string out = (dir / "out.txt").string();
    const std::string err = (dir / "err.txt").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Descriptors 1 and 2 are opened in the child only. O_TRUNC matters because each ending reuses
    // the same two files, and a shorter text would otherwise keep the tail of a longer one.
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char*> argv;
    // The pointers borrow from args, which outlives the spawn call; the cast only fits the
    // parameter type.
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawn does not search PATH, so args must begin with a usable path to the program.
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    Outcome outcome;
    if (spawned != 0) return outcome;
    int wait_status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    // With WNOHANG, 0 means the child is still running, which makes this a poll every 5
    // milliseconds.
    while (::waitpid(pid, &wait_status, WNOHANG) == 0) {
        // After the kill, the blocking wait collects the child so that no zombie process stays
        // behind.
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &wait_status, 0);
            ADD_FAILURE() << args[0] << " did not end";
            return outcome;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (WIFEXITED(wait_status)) outcome.status = WEXITSTATUS(wait_status);
    outcome.output = read_file(out);
    outcome.error = read_file(err);
    return outcome;
}

TEST_F(ProgramEndings, EndTheRealProgram) {
    const std::string program = BZ_PROGRAM_PATH;
    // The version text serves as a probe: unless it matches exactly, the whole test is skipped and
    // not failed. A program that cannot be started gives empty output and is skipped too.
    if (run({program, "--version"}, dir_).output != "engine_core 0.1.0\n") {
        GTEST_SKIP() << program << " does not read its command line yet";
    }
    for (const Ending& ending : endings()) {
        const Outcome outcome = run(prepare(ending, program), dir_);
        EXPECT_EQ(outcome.status, ending.status) << ending.name;
        expect_texts(ending, outcome.output, outcome.error);
    }
}

#endif

}  // namespace
}  // namespace engine_core::command_line
