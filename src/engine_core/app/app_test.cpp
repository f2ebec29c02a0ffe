/*
 * Checks the engine's start, its steps and its ends at growing distance from the code. Some tests
 * build an app and update it by hand, with RunnerTurn imitating one turn of the runner's loop.
 * Others call App::run in this process, and the POSIX ones run it in a forked child or start the
 * real program, where only the exit status and standard error can be judged. Small systems append
 * to the shared Marks, so that the order in which things ran can be compared as a list.
 */
#include "engine_core/app/app.hpp"

#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine_core/command_line/command_line.hpp"
#include "engine_core/file_system/file_system.hpp"
#include "engine_core/random/random.hpp"
#include "engine_core/video_system/video_imp/input_system.hpp"
#include "engine_core/video_system/video_system.hpp"
#include "engine_core/wad_system/wad_system.hpp"
#include "framework/app.hpp"

// The tests that run the runner or the program in a process of their own start it the POSIX way
// and read its standard error through a pipe; they run where there is POSIX.
#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;
#endif

namespace engine_core::app {
namespace {

using namespace std::chrono_literals;

// What the test systems saw run, in order.
struct Marks {
    std::vector<std::string> ran;
};

void mark_startup(framework::ResMut<Marks> marks) {
    marks->ran.push_back("startup");
}
void mark_update(framework::ResMut<Marks> marks) {
    marks->ran.push_back("update");
}
// Stands last in a chain behind two failing steps, so its mark proves that a failure sent as an
// event does not stop the steps after it.
void mark_after_failures(framework::ResMut<Marks> marks) {
    marks->ran.push_back("after failures");
}
// The failing systems only return their error; a test must pipe them into exit_error for it to
// become an EngineExitError.
framework::Result<void> fail_first() {
    return framework::fail("first failure");
}
framework::Result<void> fail_second() {
    return framework::fail("second failure");
}
framework::Result<void> succeed() {
    return {};
}

// The engine, given "--nogui" or no option, with the marking systems.
std::unique_ptr<framework::App> engine_app(bool disable_gui = true) {
    auto app = std::make_unique<framework::App>();
    // The program's name comes first, as in a real argument list, and the option follows it.
    std::vector<std::string> arguments = {"brem-zarn"};
    if (disable_gui) arguments.push_back("--nogui");
    app->add_plugins(EnginePlugin{arguments});
    app->init_resource<Marks>();
    app->add_systems(framework::Stage::Startup, framework::system<&mark_startup>());
    app->add_systems(framework::Stage::Update, framework::system<&mark_update>());
    return app;
}

// Two start-up steps that fail, and one after them that must still run.
void add_two_failures(framework::App& app) {
    // The chain fixes which error is sent first, and the order after mark_startup makes the marks
    // predictable: "startup", "after failures", "update".
    app.add_systems(
        framework::Stage::Startup,
        framework::chain(
            framework::pipe(framework::system<&fail_first>(), framework::system<&exit_error>()),
            framework::pipe(framework::system<&fail_second>(), framework::system<&exit_error>()),
            framework::system<&mark_after_failures>())
            .after(&mark_startup));
}

// Call it after an engine is made, so that SDL's events are up. The assertion leaves only this
// helper, not the test that called it.
void push_quit() {
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    ASSERT_EQ(SDL_PushEvent(&quit), 1) << SDL_GetError();
}

TEST(EnginePlugin, BuildsTheEngineBeforeAnythingElse) {
    auto app = engine_app();
    // EnginePlugin stands before the plugins that its own build adds, and the rest follow in the
    // order in which build adds them.
    const std::vector<std::string> expected = {
        std::string(framework::type_name<EnginePlugin>()),
        std::string(framework::type_name<framework::MinimalPlugins>()),
        std::string(framework::type_name<framework::InputPlugin>()),
        std::string(framework::type_name<framework::StatesPlugin>()),
        std::string(framework::type_name<command_line::CommandLinePlugin>()),
        std::string(framework::type_name<video_system::VideoPlugin>()),
        std::string(framework::type_name<file_system::FileSystemPlugin>()),
        std::string(framework::type_name<wad_system::WadPlugin>()),
        std::string(framework::type_name<random::RandomNumberPlugin>()),
    };
    EXPECT_EQ(app->plugin_names(), expected);
    framework::World& world = app->world();
    EXPECT_NE(world.try_events<EngineExit>(), nullptr);
    EXPECT_NE(world.try_events<EngineExitError>(), nullptr);
    EXPECT_NE(world.try_events<framework::KeyboardInput>(), nullptr);
    EXPECT_TRUE(world.is_main_thread_resource<video_system::VideoSystem>());
    EXPECT_TRUE(world.contains_resource<random::Rand>());
}

TEST(EnginePlugin, StepsAt35HzAndCatchesUpAtMostAQuarterSecond) {
    auto app = engine_app();
    framework::ManualClock clock;
    app->set_clock(clock.clock());
    // This update runs before the clock moves, so the time measured below comes from the later
    // advances alone.
    app->update();
    const auto& fixed = app->world().resource<framework::FixedTime>();
    // The division drops the fraction, giving a step of 28,571,428 ns.
    EXPECT_EQ(fixed.step, std::chrono::nanoseconds(1'000'000'000 / 35));

    for (int frame = 0; frame < 100; ++frame) {
        clock.advance(10ms);
        app->update();
    }
    // 100 frames of 10 ms make one second. 35 steps take 999,999,980 ns of it, and the 20 ns left
    // over are too few for another.
    EXPECT_EQ(fixed.steps_run, 35u);

    clock.advance(10s);
    app->update();
    // Of the 10 seconds only 250 ms are caught up. That is 8.75 steps, so 8 run; without the limit
    // there would be about 350.
    EXPECT_EQ(fixed.steps_this_frame, 8u);
}

TEST(RandomNumberPlugin, KeepsARandThatExists) {
    framework::App app;
    // Put in before the plugin is added, so that a plugin replacing the resource would lose the
    // 42.
    app.insert_resource(random::Rand{0, 42});
    app.add_plugins(random::RandomNumberPlugin{});
    EXPECT_EQ(app.world().resource<random::Rand>().index, 42);
}

// The runner's steps, one update at a time.
class RunnerTurn : public testing::Test {
  protected:
    void SetUp() override {
        app = engine_app();
        // Only one event pump can exist at a time, so tests on this fixture must use turn() and
        // not App::run, whose runner makes a pump of its own.
        auto made = video_system::video_imp::InputSystem::create();
        ASSERT_TRUE(made) << made.error();
        input = std::make_unique<video_system::video_imp::InputSystem>(std::move(*made));
    }
    // Lets go of the pump while the app it was made after still exists.
    void TearDown() override { input.reset(); }

    // Polls before updating, as engine_runner does, so a quit queued beforehand is seen by the
    // same update. It leaves out the completion of the plugins and the exit checks, which lets a
    // test look at the pending events itself.
    void turn() {
        video_system::video_imp::poll_events(*input, app->world());
        app->update();
    }
    const std::vector<std::string>& marks() { return app->world().resource<Marks>().ran; }

    std::unique_ptr<framework::App> app;
    std::unique_ptr<video_system::video_imp::InputSystem> input;
};

TEST_F(RunnerTurn, AQuitBeforeTheFirstUpdateStillRunsThatUpdate) {
    push_quit();
    turn();
    // The runner looks for a quit only after its update, so both marks must be there although the
    // quit was queued first.
    EXPECT_EQ(marks(), (std::vector<std::string>{"startup", "update"}));
    EXPECT_TRUE(exit_requested(app->world()));
    EXPECT_EQ(pending_exit_error(app->world()), nullptr);
}

TEST_F(RunnerTurn, AnErrorWinsOverAQuitOfTheSameUpdate) {
    app->add_systems(framework::Stage::Update, framework::pipe(framework::system<&fail_first>(),
                                                               framework::system<&exit_error>()));
    push_quit();
    turn();
    // A quit and an error are now both pending. The runner asks for the error first, so finding
    // one here is what makes it win.
    ASSERT_NE(pending_exit_error(app->world()), nullptr);
    EXPECT_EQ(pending_exit_error(app->world())->text, "first failure");
}

TEST_F(RunnerTurn, OfTwoErrorsTheFirstIsPendingAndTheUpdateGoesOn) {
    add_two_failures(*app);
    turn();
    ASSERT_NE(pending_exit_error(app->world()), nullptr);
    EXPECT_EQ(pending_exit_error(app->world())->text, "first failure");
    // The second error is kept as well; it is merely not the one reported.
    EXPECT_EQ(app->world().events<EngineExitError>().size(), 2u);
    EXPECT_EQ(marks(), (std::vector<std::string>{"startup", "after failures", "update"}));
}

TEST_F(RunnerTurn, AnErrorOfTheLastUpdateIsStillFoundFirst) {
    app->add_systems(framework::Stage::Update, framework::pipe(framework::system<&fail_first>(),
                                                               framework::system<&exit_error>()));
    turn();
    turn();  // the first error now sits in the older buffer, the second in the newer
    ASSERT_EQ(app->world().events<EngineExitError>().size(), 2u);
    // Addresses are compared because both errors carry the same text, which could not tell the
    // older from the newer.
    EXPECT_EQ(pending_exit_error(app->world()),
              &app->world().events<EngineExitError>().older.front());
}

TEST_F(RunnerTurn, SuccessSendsNothingAndNothingEndsTheLoop) {
    app->add_systems(framework::Stage::Update, framework::pipe(framework::system<&succeed>(),
                                                               framework::system<&exit_error>()));
    // Several turns, so that updates after the one that runs the start-up systems are covered too.
    for (int i = 0; i < 3; ++i) turn();
    EXPECT_EQ(pending_exit_error(app->world()), nullptr);
    EXPECT_FALSE(exit_requested(app->world()));
}

TEST(EngineRunner, ReportsTheFirstErrorFollowedByOneEmptyLine) {
    auto app = engine_app(/*disable_gui=*/true);
    add_two_failures(*app);
    // Capturing starts once the engine is built, so only what the run itself prints is compared.
    testing::internal::CaptureStderr();
    // The runner returns 0 after a reported error too, so the printed text is the only sign of it
    // here.
    EXPECT_EQ(app->run(), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "first failure\n\n");
}

TEST(EngineRunner, EndsAfterTheUpdateInWhichTheQuitArrived) {
    auto app = engine_app();
    push_quit();
    testing::internal::CaptureStderr();
    EXPECT_EQ(app->run(), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(app->world().resource<Marks>().ran, (std::vector<std::string>{"startup", "update"}));
}

#ifndef _WIN32
// --- in a process of its own

enum class Stdout { Pipe, File, Terminal };

// The default values are also what in_child returns when its pipe or terminal cannot be made, so
// such a failure shows as a wrong status.
struct Outcome {
    int status = -1;  // exit status, or minus the signal that ended the process
    std::string standard_error;
};

// Ends when every write end of the pipe is closed, or on a read error. The caller must have closed
// its own write end first, or this waits forever.
std::string read_all(int fd) {
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(n));
    return text;
}

// Reads to the end before waiting: a child that fills the pipe would block in its write, and
// waiting first would then never return.
Outcome finish(pid_t pid, int error_fd) {
    Outcome outcome;
    outcome.standard_error = read_all(error_fd);
    close(error_fd);
    int status = 0;
    waitpid(pid, &status, 0);
    // An exit with 101 gives 101, while an end by SIGALRM, signal 14, gives -14.
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    return outcome;
}

// Runs `body` in a child process with standard output of the given kind and no display, so
// that an error box cannot open: a box that is asked for ends the program with status 101.
template <class F>
Outcome in_child(Stdout kind, F body) {
    int error_pipe[2];
    if (pipe(error_pipe) != 0) return {};
    int terminal = -1;
    if (kind == Stdout::Terminal) {
        // The parent holds the master side until the child has finished, so the side the child
        // opens stays a working terminal. O_NOCTTY keeps it from becoming the controlling
        // terminal.
        terminal = posix_openpt(O_RDWR | O_NOCTTY);
        if (terminal < 0 || grantpt(terminal) != 0 || unlockpt(terminal) != 0) return {};
    }
    const pid_t pid = fork();
    if (pid == 0) {
        // A child that hangs is ended by the signal after 60 seconds; otherwise the parent would
        // stay in read_all.
        alarm(60);
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        // The dummy driver still lets the engine open its window without a display.
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        dup2(error_pipe[1], STDERR_FILENO);
        close(error_pipe[0]);
        int out = -1;
        switch (kind) {
            case Stdout::Pipe: {
                int out_pipe[2];
                // The statuses 90 and 91 mark a failed preparation, apart from the 0 and 101 that
                // the tests expect.
                if (pipe(out_pipe) != 0) _exit(90);
                // The read end stays open in the child, so writing to standard output raises no
                // SIGPIPE although nobody reads it.
                out = out_pipe[1];
                break;
            }
            case Stdout::File:
                out = fileno(std::tmpfile());
                break;
            case Stdout::Terminal:
                out = open(ptsname(terminal), O_RDWR | O_NOCTTY);
                break;
        }
        if (out < 0 || dup2(out, STDOUT_FILENO) < 0) _exit(91);
        // The body builds its engine here, after the redirections, so everything in it sees the
        // chosen standard output.
        const int status = body();
        // _exit skips the exit handlers and static destructors copied from the test process, but
        // also the flushing of streams, which is therefore done by hand.
        std::fflush(nullptr);
        _exit(status);
    }
    // While the parent held this end open, read_all would never see the end of the child's output.
    close(error_pipe[1]);
    Outcome outcome = finish(pid, error_pipe[0]);
    if (terminal >= 0) close(terminal);
    return outcome;
}

TEST(EngineRunnerProcess, ErrorGoesToStandardErrorAndToTheBoxWhenWanted) {
    struct Case {
        const char* what;
        Stdout stdout_kind;
        bool disable_gui;
        int status;
        bool box_asked_for;
    };
    // The box is asked for only when the GUI is allowed and standard output is no terminal. It
    // cannot open in the child, so those cases end with 101 and the others with the runner's 0.
    const Case cases[] = {
        {"pipe", Stdout::Pipe, false, 101, true},
        {"file", Stdout::File, false, 101, true},
        {"terminal", Stdout::Terminal, false, 0, false},
        {"pipe with --nogui", Stdout::Pipe, true, 0, false},
        {"terminal with --nogui", Stdout::Terminal, true, 0, false},
    };
    for (const Case& c : cases) {
        const Outcome outcome = in_child(c.stdout_kind, [&c] {
            auto app = engine_app(c.disable_gui);
            add_two_failures(*app);
            return app->run();
        });
        EXPECT_EQ(outcome.status, c.status) << c.what;
        const std::string report = "first failure\n\n";
        if (c.box_asked_for) {
            // Only the start is compared, since the message about the box follows the report,
            // which is printed before the box is tried.
            EXPECT_EQ(outcome.standard_error.substr(0, report.size()), report) << c.what;
            EXPECT_NE(outcome.standard_error.find("Could not show the error box"),
                      std::string::npos)
                << c.what;
        } else {
            EXPECT_EQ(outcome.standard_error, report) << c.what;
        }
    }
}

TEST(EngineRunnerProcess, StopsWhenTheEventPumpCannotBeMade) {
    const Outcome outcome = in_child(Stdout::Pipe, [] {
        auto app = engine_app();
        // Holds the one pump until run is called, so that the runner's own attempt to make one is
        // refused.
        auto taken = video_system::video_imp::InputSystem::create();
        return app->run();
    });
    EXPECT_EQ(outcome.status, 101);
    EXPECT_NE(outcome.standard_error.find(
                  "Failed to initialize InputSystem: an event pump exists already"),
              std::string::npos)
        << outcome.standard_error;
}

// --- the program itself

struct Program {
    pid_t pid = -1;
    int error_fd = -1;
};

Program start_program(const std::string& video_driver) {
    std::vector<std::string> variables;
    for (char** v = environ; *v != nullptr; ++v) {
        const std::string_view variable(*v);
        // The "=" belongs to each prefix, so a variable whose name merely begins the same way is
        // kept.
        if (!variable.starts_with("SDL_VIDEODRIVER=") && !variable.starts_with("DISPLAY=") &&
            !variable.starts_with("WAYLAND_DISPLAY=")) {
            variables.emplace_back(variable);
        }
    }
    variables.push_back("SDL_VIDEODRIVER=" + video_driver);
    std::vector<char*> envp;
    // Taken only after the last push_back, because a growing vector may move its strings and leave
    // these pointers dangling.
    for (auto& v : variables) envp.push_back(v.data());
    envp.push_back(nullptr);

    int error_pipe[2];
    if (pipe(error_pipe) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, error_pipe[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, error_pipe[0]);
    std::string path = BZ_PROGRAM_PATH;
    // Kept in named strings because argv needs writable characters that live through the call.
    // Standard output is /dev/null, not a terminal, so without "--nogui" an error would ask for
    // the box.
    std::string iwad_option = "--iwad", iwad = BZ_SAMPLE_WAD, nogui = "--nogui";
    char* argv[] = {path.data(), iwad_option.data(), iwad.data(), nogui.data(), nullptr};
    Program program;
    // posix_spawn returns an error number and may leave the pid unspecified, so it is set back to
    // -1 for the callers' check.
    if (posix_spawn(&program.pid, path.c_str(), &actions, nullptr, argv, envp.data()) != 0)
        program.pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(error_pipe[1]);
    program.error_fd = error_pipe[0];
    return program;
}

// SDL turns SIGTERM into a quit once its events are up; until then the signal would kill.
bool catches_sigterm(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("SigCgt:"))
            return (std::stoull(line.substr(7), nullptr, 16) >> (SIGTERM - 1)) & 1;
    }
    return false;
}

TEST(Program, EndsWithStatusZeroWhenAskedToQuit) {
    const Program program = start_program("dummy");
    // Must stop the test on a failed start, since kill with a pid of -1 would signal every process
    // it may reach.
    ASSERT_GT(program.pid, 0);
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (!catches_sigterm(program.pid) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(10ms);
    }
    // Sent even if the deadline passed. A program that does not catch it then ends with -15, which
    // fails the status check instead of hanging the test.
    kill(program.pid, SIGTERM);
    const Outcome outcome = finish(program.pid, program.error_fd);
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.standard_error, "");
}

TEST(Program, StopsWhenTheWindowCannotBeOpened) {
    const Program program = start_program("no_such_driver");
    ASSERT_GT(program.pid, 0);
    // No signal is needed, as the program ends by itself when the unknown driver is refused.
    const Outcome outcome = finish(program.pid, program.error_fd);
    EXPECT_EQ(outcome.status, 101);
    EXPECT_NE(outcome.standard_error.find("Failed to initialize VideoSystem: Failed to initialize "
                                          "video: no_such_driver not available"),
              std::string::npos)
        << outcome.standard_error;
}
#endif  // _WIN32

}  // namespace
}  // namespace engine_core::app
