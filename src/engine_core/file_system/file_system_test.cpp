/*
 * Checks how the file system record is built and how the save folder is chosen. Tests of
 * create_file_system pass it a SystemAccess from fake_system, whose program path, current folder,
 * variables and registry are fixed, so the expected search list can be written out. The save
 * folder tests skip that step: they fill a FileSystem by hand over a fresh folder on disk, run
 * resolve_save_dir with stdout captured, then look at the path, the printed text and the folders
 * made. Tests of system_access and of the plugin read the real process instead.
 */
#include "engine_core/file_system/file_system.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <system_error>

#include "engine_core/sys/windows/file_system/iwad.hpp"
#include "engine_core/text/text.hpp"
#include "framework/app.hpp"
#include "testing/fake_software_registry.hpp"
#include "testing/scratch_folder.hpp"

namespace engine_core::file_system {
namespace {

using testing_support::preferred_text;
using testing_support::ScratchFolder;

namespace registry = sys::windows::file_system::iwad::software_registry;
using Paths = std::vector<std::filesystem::path>;

// Expected back unchanged as the base folder, the config folder and the second search folder.
const std::filesystem::path CURRENT_DIR = "/home/player/games";

// Answers with fixed values in place of the real system. The aggregate is filled by position:
// program path, current folder, variable lookup, registry. With the default registry, in which no
// string has been set, the install step adds just what classic_folders() gives.
SystemAccess fake_system(
    std::map<std::string, std::string, std::less<>> variables,
    registry::SoftwareRegistry software = testing_support::FakeSoftwareRegistry{}.registry()) {
    return SystemAccess{
        [] { return framework::Result<std::filesystem::path>("/usr/games/brem-zarn"); },
        [] { return framework::Result<std::filesystem::path>(CURRENT_DIR); },
        [variables = std::move(variables)](std::string_view name) -> std::optional<std::string> {
            // The map compares with std::less<>, so a string_view can be looked up without
            // building a std::string. Case matters: "zarnwaddir" is not found under "ZARNWADDIR".
            const auto found = variables.find(name);
            // Unset gives nullopt, while a variable set to "" gives an empty string. The search
            // list differs between the two, so the fake has to keep them apart.
            if (found == variables.end()) return std::nullopt;
            return found->second;
        },
        std::move(software),
    };
}

// The folders add_install_dirs appends when the registry holds no strings. They come from the real
// function, so comparing against them checks position and count, not the names themselves.
Paths classic_folders() {
    Paths folders;
    sys::windows::file_system::iwad::add_install_dirs(
        folders, testing_support::FakeSoftwareRegistry{}.registry());
    return folders;
}

// Builds a full expected list, the given folders first. The vector returned by classic_folders()
// lives until the loop ends, so its elements can be moved out.
Paths then_classic(Paths folders) {
    for (std::filesystem::path& folder : classic_folders()) folders.push_back(std::move(folder));
    return folders;
}

// Fixes the order of the list: ".", the current folder, ZARNWADDIR, the pieces of ZARNWADPATH,
// then the install folders. A variable that is set but empty still adds an empty path. ZARNWADDIR
// is not split at semicolons, so "/a;/b" stays one folder there, while "/p1;/p2" in ZARNWADPATH
// becomes two.
TEST(CreateFileSystemTest, SearchFoldersInOrder) {
    struct Case {
        const char* name;
        std::map<std::string, std::string, std::less<>> variables;
        // The entries ahead of the classic folders, which then_classic adds before the comparison.
        Paths dirs;
    };
    const Case cases[] = {
        {"no variables", {}, {".", CURRENT_DIR}},
        {"empty folder variable", {{"ZARNWADDIR", ""}}, {".", CURRENT_DIR, ""}},
        {"empty path variable", {{"ZARNWADPATH", ""}}, {".", CURRENT_DIR, ""}},
        {"folder, then path list",
         {{"ZARNWADPATH", "/p1;/p2"}, {"ZARNWADDIR", "/wads"}},
         {".", CURRENT_DIR, "/wads", "/p1", "/p2"}},
        {"folder variable taken whole", {{"ZARNWADDIR", "/a;/b"}}, {".", CURRENT_DIR, "/a;/b"}},
        {"other variables ignored", {{"ZARNWAD", "/x"}, {"zarnwaddir", "/y"}}, {".", CURRENT_DIR}},
    };
    for (const Case& c : cases) {
        const framework::Result<FileSystem> created =
            create_file_system(nullptr, fake_system(c.variables));
        // Ends the test on failure, since the next line reads through created.
        ASSERT_TRUE(created.has_value()) << c.name << ": " << created.error();
        EXPECT_EQ(created->iwad_search_dirs, then_classic(c.dirs)) << c.name;
    }
}

TEST(CreateFileSystemTest, InstallFoldersComeLast) {
    testing_support::FakeSoftwareRegistry fake;
    // This one install path brings nine more folders, placed ahead of the twelve classic ones.
    fake.set_string("Software\\Zarn Vault\\Client", "InstallPath", "/opt/vault");
    const framework::Result<FileSystem> created =
        create_file_system(nullptr, fake_system({{"ZARNWADDIR", "/wads"}}, fake.registry()));
    ASSERT_TRUE(created.has_value()) << created.error();
    const Paths& dirs = created->iwad_search_dirs;
    // Two fixed folders and "/wads" make 3, the install path gives 9 and the classic folders 12,
    // so 24 in all. Asserting the size first keeps the indexes and dirs.end() - 12 below in range.
    ASSERT_EQ(dirs.size(), 3u + 9u + 12u);
    EXPECT_EQ(dirs[2], "/wads");
    // generic_string() writes forward slashes on Windows too, so one literal serves all platforms.
    EXPECT_EQ(dirs[3].generic_string(), "/opt/vault/library/zarn/base");
    EXPECT_EQ(Paths(dirs.end() - 12, dirs.end()), classic_folders());
}

// The list has a fixed capacity, and earlier sources win. "." and the current folder take two
// places, so with room for 128 the path list gets as far as /p126; ZARNWADDIR takes one more place
// and the list then ends at /p125. The remaining pieces and the install folders are dropped, and
// creation still succeeds.
TEST(CreateFileSystemTest, PathListFillsTheListAndCrowdsOutInstallFolders) {
    std::string list;
    // Gives "/p1;/p2;" and so on up to "/p200". The separator goes before each piece but the
    // first, because a leading or trailing one would add an empty entry.
    for (int i = 1; i <= 200; ++i) list += fmt::format("{}/p{}", i == 1 ? "" : ";", i);
    testing_support::FakeSoftwareRegistry fake;
    // Set so that registry folders, and not just the classic ones, compete for the places that are
    // left.
    fake.set_string("Software\\Zarn Vault\\Client", "InstallPath", "/opt/vault");
    struct Case {
        std::map<std::string, std::string, std::less<>> variables;
        // Index 2 shows whether ZARNWADDIR took its place ahead of the path list.
        std::filesystem::path third;
        std::filesystem::path last;
    };
    const Case cases[] = {
        {{{"ZARNWADPATH", list}}, "/p1", "/p126"},
        {{{"ZARNWADPATH", list}, {"ZARNWADDIR", "/wads"}}, "/wads", "/p125"},
    };
    for (const Case& c : cases) {
        const framework::Result<FileSystem> created =
            create_file_system(nullptr, fake_system(c.variables, fake.registry()));
        ASSERT_TRUE(created.has_value()) << created.error();
        const Paths& dirs = created->iwad_search_dirs;
        ASSERT_EQ(dirs.size(), IWAD_SEARCH_DIR_LIMIT);
        EXPECT_EQ(dirs[0], ".");
        EXPECT_EQ(dirs[1], CURRENT_DIR);
        EXPECT_EQ(dirs[2], c.third);
        EXPECT_EQ(dirs.back(), c.last);
    }
}

TEST(CreateFileSystemTest, RecordsFoldersProgramNameAndCommandLine) {
    const auto options = std::make_shared<const command_line::CommandLine>();
    const framework::Result<FileSystem> created = create_file_system(options, fake_system({}));
    ASSERT_TRUE(created.has_value()) << created.error();
    EXPECT_EQ(created->base_dir, CURRENT_DIR);
    EXPECT_EQ(created->config_dir, CURRENT_DIR);
    EXPECT_EQ(created->exe_name, "brem-zarn");
    // Compares pointers, so the FileSystem must share the very object passed in, not hold an equal
    // copy.
    EXPECT_EQ(created->command_line, options);
}

// Errors from the system come back with their text unchanged; a missing or non-Unicode program
// name has a text of its own. The last case fails in both places, and expecting the name error
// there fixes the order: program path and name first, current folder second.
TEST(CreateFileSystemTest, SystemFailuresAndBadProgramNames) {
    using PathResult = framework::Result<std::filesystem::path>;
    struct Case {
        const char* name;
        PathResult exe;
        PathResult current;
        std::string error;
    };
    // "/" and the empty path both have an empty filename(), hence the same error. The byte 0xFF
    // cannot occur in UTF-8, so outside Windows it gives a usable path whose name is not Unicode
    // text.
    const Case cases[] = {
        {"program path unavailable", framework::fail("No such file or directory"), CURRENT_DIR,
         "No such file or directory"},
        {"program path without a file name", std::filesystem::path("/"), CURRENT_DIR,
         "No available executable name"},
        {"empty program path", std::filesystem::path(), CURRENT_DIR,
         "No available executable name"},
#ifdef _WIN32
        // The system's UTF-16 is no Unicode text when it holds an unpaired surrogate.
        {"program name not UTF-8", std::filesystem::path(L"C:\\games\\brem-\xD800"), CURRENT_DIR,
         "Executable name is invalid Unicode"},
#else
        {"program name not UTF-8", std::filesystem::path("/usr/games/brem-\xFF"), CURRENT_DIR,
         "Executable name is invalid Unicode"},
#endif
        {"current folder unavailable", std::filesystem::path("/usr/games/brem-zarn"),
         framework::fail("Permission denied"), "Permission denied"},
        {"program name checked first", std::filesystem::path("/"),
         framework::fail("Permission denied"), "No available executable name"},
    };
    for (const Case& c : cases) {
        SystemAccess system = fake_system({});
        // Both lambdas hold c by reference; c outlives system, which ends with this pass of the
        // loop.
        system.current_exe = [&c] { return c.exe; };
        system.current_dir = [&c] { return c.current; };
        const framework::Result<FileSystem> created = create_file_system(nullptr, system);
        ASSERT_FALSE(created.has_value()) << c.name;
        EXPECT_EQ(created.error(), c.error) << c.name;
    }
}

// The bytes C3 A9 are é in UTF-8, and the name must come back as those same bytes. The path goes
// through path_from_utf8 because on Windows a narrow string given to a path is not read as UTF-8.
TEST(CreateFileSystemTest, ProgramNameTakesTheLastComponent) {
    SystemAccess system = fake_system({});
    system.current_exe = [] {
        return framework::Result<std::filesystem::path>(
            text::path_from_utf8("/opt/zarn/bin/brem-zarn.\xC3\xA9xe"));
    };
    const framework::Result<FileSystem> created = create_file_system(nullptr, system);
    ASSERT_TRUE(created.has_value()) << created.error();
    EXPECT_EQ(created->exe_name, "brem-zarn.\xC3\xA9xe");
}

TEST(SystemAccessTest, ReportsTheRunningProcess) {
    const SystemAccess system = system_access();
    const framework::Result<std::filesystem::path> exe = system.current_exe();
    ASSERT_TRUE(exe.has_value()) << exe.error();
    // stem() drops the ".exe" that the test program has on Windows, so one expectation fits both
    // platforms.
    EXPECT_EQ(exe->stem(), "engine_core_tests");
    const framework::Result<std::filesystem::path> current = system.current_dir();
    ASSERT_TRUE(current.has_value()) << current.error();
    EXPECT_EQ(*current, std::filesystem::current_path());
}

#ifndef _WIN32
// Sets a variable for the length of a test, then removes it.
struct ScopedVariable {
    // Holds the pointer, not a copy, so the name must outlive this object. The string literals
    // used below do.
    const char* name;
    // The final 1 makes setenv replace a value that is already there. The destructor removes the
    // variable and does not bring such a value back, so use names that nothing else sets.
    ScopedVariable(const char* variable, const char* value) : name(variable) {
        ::setenv(name, value, 1);
    }
    // A copy would unset the variable a second time, possibly while the original is still in use.
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;
    ~ScopedVariable() { ::unsetenv(name); }
};

// E9 alone is é in Latin-1 but is malformed UTF-8 when followed by "t", so that value is reported
// as nullopt, just like a variable that was not set. An empty value stays an empty string.
TEST(SystemAccessTest, ProcessVariablesMustBeUnicode) {
    const SystemAccess system = system_access();
    const ScopedVariable valid("BZ_FILE_SYSTEM_TEST_VALID", "/wads/\xC3\xA9t\xC3\xA9");
    const ScopedVariable empty("BZ_FILE_SYSTEM_TEST_EMPTY", "");
    const ScopedVariable invalid("BZ_FILE_SYSTEM_TEST_INVALID", "/wads/\xE9t\xE9");
    EXPECT_EQ(system.env_var("BZ_FILE_SYSTEM_TEST_VALID"), "/wads/\xC3\xA9t\xC3\xA9");
    EXPECT_EQ(system.env_var("BZ_FILE_SYSTEM_TEST_EMPTY"), "");
    EXPECT_EQ(system.env_var("BZ_FILE_SYSTEM_TEST_INVALID"), std::nullopt);
    EXPECT_EQ(system.env_var("BZ_FILE_SYSTEM_TEST_UNSET"), std::nullopt);
}
#endif

// Each semicolon outside quotes ends an entry, so n of them give n + 1 entries, empty ones
// included; even an empty list gives one empty path. Quotes are dropped wherever they stand and
// protect the semicolons between them. For example C:\a;"D:\b;c"; gives C:\a, then D:\b;c, then an
// empty path. An unclosed quote runs to the end of the text.
TEST(SplitDirListTest, SeparatorsAndQuotes) {
    struct Case {
        const char* list;
        Paths dirs;
    };
    const Case cases[] = {
        {"", {""}},
        {"C:\\a", {"C:\\a"}},
        {"C:\\a;\"D:\\b;c\";", {"C:\\a", "D:\\b;c", ""}},
        {"a;;b", {"a", "", "b"}},
        {"a;", {"a", ""}},
        {";", {"", ""}},
        {"\"\"", {""}},
        {"a\"b\"c;d", {"abc", "d"}},
        {"\"a;b", {"a;b"}},
        {"\"a\";\"b;c\";\"d\"", {"a", "b;c", "d"}},
        {"x\"\"y", {"xy"}},
    };
    for (const Case& c : cases) {
        Paths dirs;
        split_dir_list(dirs, c.list);
        EXPECT_EQ(dirs, c.dirs) << c.list;
    }
}

// Starting one short of the limit, "x" takes the last place and "y" and "z" are dropped. A push
// onto the full list leaves it as it was instead of replacing the last entry.
TEST(SplitDirListTest, BoundedAppend) {
    Paths dirs(IWAD_SEARCH_DIR_LIMIT - 1, "earlier");
    split_dir_list(dirs, "x;y;z");
    ASSERT_EQ(dirs.size(), IWAD_SEARCH_DIR_LIMIT);
    EXPECT_EQ(dirs.back(), "x");
    push_iwad_search_dir(dirs, "w");
    EXPECT_EQ(dirs.back(), "x");
}

// A fresh folder holding the working folder "work" and a second folder "cd".
struct SaveDirFolders {
    // Must stay the first member: the initializers of work and cd call it, and members are
    // initialized in the order they are declared.
    ScratchFolder scratch;
    std::filesystem::path work = scratch.folder("work");
    std::filesystem::path cd = scratch.folder("cd");

    // Fills the record directly, without create_file_system. The base folder is work each time, so
    // config_dir alone decides whether the two folders are the same.
    FileSystem file_system(const std::optional<std::string>& save_dir, bool cdrom,
                           std::filesystem::path config_dir) const {
        auto options = std::make_shared<command_line::CommandLine>();
        // Joining with operator/ keeps a trailing separator, which the "saves/" case relies on.
        if (save_dir) options->save_dir = scratch.path / *save_dir;
        options->cdrom = cdrom;
        return FileSystem{.base_dir = work,
                          .config_dir = std::move(config_dir),
                          .exe_name = "brem-zarn",
                          .iwad_search_dirs = {},
                          .command_line = options};
    }
};

// Resolves the save folder and gives what it printed.
framework::Result<std::filesystem::path> resolve_printing(const FileSystem& file_system,
                                                          std::string_view iwad_name,
                                                          std::string& printed) {
    ::testing::internal::CaptureStdout();
    // Nothing may leave this function between the two capture calls: stdout would stay redirected,
    // and gtest allows one stdout capture at a time.
    framework::Result<std::filesystem::path> result = resolve_save_dir(file_system, iwad_name);
    // Pushes out text still held in the stdout buffer before the capture is read back.
    std::fflush(stdout);
    printed = ::testing::internal::GetCapturedStdout();
    return result;
}

// The rules in order: a save_dir option is used as given; else cdrom gives the config folder;
// else, when config and base folder are the same, the result is savegames plus the data file's
// name below it; else the path is empty. The first and third rules make the folder with its
// parents, and the first alone prints a message.
TEST(ResolveSaveDirTest, FirstRuleThatApplies) {
    enum class Config { Work, WorkWithSeparator, Cd };
    struct Case {
        const char* name = "";
        std::optional<std::string> save_dir = {};
        bool cdrom = false;
        Config config = Config::Work;
        std::vector<std::string> existing = {};  // folders made beforehand
        std::string result = {};                 // inside the fresh folder; "" for an empty path
        bool printed = false;
        std::vector<std::string> absent = {};  // folders that must not have been made
    };
    // clang-format off
    const Case cases[] = {
        {.name = "save folder made with its parents", .save_dir = "saves/deep/er",
         .result = "saves/deep/er", .printed = true, .absent = {"work/savegames"}},
        {.name = "save folder exists", .save_dir = "saves", .existing = {"saves/keep"},
         .result = "saves", .printed = true, .absent = {"work/savegames"}},
        {.name = "save folder kept as written", .save_dir = "saves/", .result = "saves/", .printed = true},
        {.name = "save folder wins over cdrom", .save_dir = "saves", .cdrom = true, .config = Config::Cd,
         .result = "saves", .printed = true, .absent = {"cd/savegames"}},
        {.name = "cdrom gives the config folder", .cdrom = true, .config = Config::Cd, .result = "cd",
         .absent = {"cd/savegames", "work/savegames"}},
        {.name = "cdrom before savegames", .cdrom = true, .result = "work", .absent = {"work/savegames"}},
        {.name = "working folder gets savegames", .result = "work/savegames/zarn.wad"},
        {.name = "same folder by components", .config = Config::WorkWithSeparator,
         .result = "work/savegames/zarn.wad"},
        {.name = "savegames exists", .existing = {"work/savegames/zarn.wad/keep"},
         .result = "work/savegames/zarn.wad"},
        {.name = "another config folder gives none", .config = Config::Cd,
         .absent = {"cd/savegames", "work/savegames"}},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SaveDirFolders folders;
        const std::filesystem::path& root = folders.scratch.path;
        for (const std::string& folder : c.existing)
            std::filesystem::create_directories(root / folder);
        // Appending "" gives "work/" with a trailing separator. Compared with ==, std::filesystem
        // treats "work" and "work/" as different paths, yet this case expects them to count as the
        // same folder.
        const std::filesystem::path config = c.config == Config::Work ? folders.work
                                             : c.config == Config::WorkWithSeparator
                                                 ? folders.work / ""
                                                 : folders.cd;
        std::string printed;
        const framework::Result<std::filesystem::path> result =
            resolve_printing(folders.file_system(c.save_dir, c.cdrom, config), "zarn.wad", printed);
        ASSERT_TRUE(result.has_value()) << result.error();

        const std::filesystem::path expected =
            c.result.empty() ? std::filesystem::path() : root / c.result;
        EXPECT_EQ(preferred_text(*result), preferred_text(expected));
        // An empty path names no folder, so there is nothing to find on disk.
        if (!c.result.empty()) {
            EXPECT_TRUE(std::filesystem::is_directory(expected));
        }
        EXPECT_EQ(printed, c.printed
                               ? fmt::format("Save directory changed to {}.\n", expected.string())
                               : "");
        // The "keep" folders lie inside the save folder, so this shows that a folder already there
        // is used without being emptied.
        for (const std::string& folder : c.existing)
            EXPECT_TRUE(std::filesystem::is_directory(root / folder)) << folder;
        // Shows that the rule that applied left the folders of the other rules unmade.
        for (const std::string& folder : c.absent)
            EXPECT_FALSE(std::filesystem::exists(root / folder)) << folder;
    }
}

// A second file name shows that the last component comes from the argument and is not fixed.
TEST(ResolveSaveDirTest, FolderNamedAfterTheDataFile) {
    const SaveDirFolders folders;
    std::string printed;
    const framework::Result<std::filesystem::path> result = resolve_printing(
        folders.file_system(std::nullopt, false, folders.work), "tessary1.wad", printed);
    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_EQ(*result, folders.work / "savegames" / "tessary1.wad");
    EXPECT_TRUE(std::filesystem::is_directory(*result));
}

// A plain file blocks the path at a different depth in each case: above the save folder, at
// savegames, and at the data file's own folder. Each one must end in an error, not in an empty
// path.
TEST(ResolveSaveDirTest, FailedCreationGivesTheSystemText) {
    // Asked of the system at run time, because the wording differs between platforms and
    // libraries.
    const std::string not_a_folder = std::make_error_code(std::errc::not_a_directory).message();
    struct Case {
        const char* name;
        std::optional<std::string> save_dir;
        std::string file;  // a plain file standing where a folder is needed
    };
    const Case cases[] = {
        {"save folder below a file", "plain/saves", "plain"},
        {"savegames is a file", std::nullopt, "work/savegames"},
        {"data-file folder is a file", std::nullopt, "work/savegames/zarn.wad"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SaveDirFolders folders;
        folders.scratch.touch(c.file);
        std::string printed;
        const framework::Result<std::filesystem::path> result = resolve_printing(
            folders.file_system(c.save_dir, false, folders.work), "zarn.wad", printed);
        ASSERT_FALSE(result.has_value()) << *result;
        EXPECT_EQ(result.error(), not_a_folder);
        // Holds for the save_dir case too, so the message may be printed only once the folder has
        // been made.
        EXPECT_EQ(printed, "");
    }
}

}  // namespace
}  // namespace engine_core::file_system

namespace engine_core::file_system {
namespace {

// Runs the plugin against the real process, so the expected values come from the test program's
// own name and current folder.
TEST(FileSystemPluginTest, InsertsTheFileSystemBesideTheCommandLine) {
    framework::App app;
    const auto options = std::make_shared<const command_line::CommandLine>();
    // Inserted before the plugin is added; the pointer comparison below shows that the plugin's
    // FileSystem shares this object.
    app.insert_main_thread_resource(command_line::SharedCommandLine(options));
    app.add_plugins(FileSystemPlugin{});

    const FileSystem* file_system = app.world().try_resource<FileSystem>();
    ASSERT_NE(file_system, nullptr);
    EXPECT_TRUE(app.world().is_main_thread_resource<FileSystem>());
    EXPECT_EQ(file_system->command_line, options);
    EXPECT_EQ(file_system->base_dir, std::filesystem::current_path());
    EXPECT_EQ(file_system->config_dir, file_system->base_dir);
#ifdef _WIN32
    EXPECT_EQ(file_system->exe_name, "engine_core_tests.exe");
#else
    EXPECT_EQ(file_system->exe_name, "engine_core_tests");
#endif
    // Variables and installed software on the machine may add more folders, so just the two fixed
    // entries are checked. The assertion also keeps both indexes in range.
    ASSERT_GE(file_system->iwad_search_dirs.size(), 2u);
    EXPECT_EQ(file_system->iwad_search_dirs[0], ".");
    EXPECT_EQ(file_system->iwad_search_dirs[1], file_system->base_dir);
}

}  // namespace
}  // namespace engine_core::file_system
