/*
 * Checks the search for game data files against real files on disk. Each case builds a
 * SearchFolder, which makes a small tree and works inside it, then turns the written folder names
 * into a FileSystem. That goes to locate_iwad, which either looks for known file names or follows
 * the iwad option, or to find_file_in_dirs, which looks for one given name. The returned path is
 * compared in the form it was written, relative or absolute, so a change of form fails as much as
 * a wrong file.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine_core/file_system/directory.hpp"
#include "engine_core/file_system/file_system.hpp"
#include "testing/scratch_folder.hpp"

namespace engine_core::file_system::directory {
namespace {

using testing_support::CurrentFolderGuard;
using testing_support::preferred_text;
using testing_support::ScratchFolder;

// The default allowed list. Files of games outside it, such as caldrin.wad, are passed over by the
// search but can still be opened through the iwad option.
constexpr MissionId START_UP_MISSIONS[] = {MissionId::Zarn, MissionId::Zarn2, MissionId::Plim,
                                           MissionId::Korrin, MissionId::Vexaria};

// A fresh folder to work in: paths written "ROOT/..." are made absolute inside it, all others stay
// relative to it.
struct SearchFolder {
    // Declared before inside, which is built from its path. Members are destroyed in reverse
    // order, so inside goes first, while scratch still exists.
    ScratchFolder scratch;
    CurrentFolderGuard inside{scratch.path};

    // Runs after both members are ready. Listing a file such as "a/zarn.wad" is enough to have its
    // folder "a" as well.
    SearchFolder(const std::vector<std::string>& files, const std::vector<std::string>& folders) {
        for (const std::string& file : files) scratch.touch(file);
        for (const std::string& folder : folders) scratch.folder(folder);
    }

    std::filesystem::path resolve(const std::string& written) const {
        // 5 is the length of "ROOT/", so "ROOT/abs/korrin.wad" becomes "abs/korrin.wad" below the
        // fresh folder. An empty string stays an empty path, which the search takes as the current
        // folder.
        if (written.starts_with("ROOT/")) return scratch.path / written.substr(5);
        return written;
    }

    // The option and the search folders both go through resolve, so a case can write either as
    // absolute. Without an iwad the option stays unset, and locate_iwad searches for known names.
    FileSystem file_system(const std::vector<std::string>& dirs,
                           const std::optional<std::string>& iwad) const {
        auto options = std::make_shared<command_line::CommandLine>();
        if (iwad) options->iwad = resolve(*iwad);
        FileSystem result{.base_dir = scratch.path,
                          .config_dir = scratch.path,
                          .exe_name = "brem-zarn",
                          .iwad_search_dirs = {},
                          .command_line = options};
        for (const std::string& dir : dirs) result.iwad_search_dirs.push_back(resolve(dir));
        return result;
    }
};

struct LocateCase {
    const char* name = "";
    std::vector<std::string> files = {};
    std::vector<std::string> folders = {};
    std::vector<std::string> dirs = {};
    std::optional<std::string> iwad = {};
    std::optional<std::string> found = {};  // nothing: no file, or the error below
    // Compared only when a file is found. The default suits option cases whose file name matches
    // no allowed game.
    MissionId mission = MissionId::Unidentified;
    std::string error = {};
    // Decides which games may be found, not the order in which they are tried.
    std::vector<MissionId> allowed = {std::begin(START_UP_MISSIONS), std::end(START_UP_MISSIONS)};
};

// Without the option, folders are tried in order and, within each, the known names in table order:
// plim before zarn before zarn2, and vexaria before korrin. So zarn2.wad in "." beats plim.wad in
// "b". A search folder whose own last component is a known name, ignoring case, is returned as the
// file without having to exist: "x/Zarn2.WAD" is found although a/zarn.wad is the one on disk.
// Something of the right name counts even if it is a folder.
TEST(LocateIwadTest, FindsTheFirstKnownFile) {
    // clang-format off
    const LocateCase cases[] = {
        {.name = "row order within a folder", .files = {"a/zarn2.wad", "a/zarn.wad"}, .dirs = {"a"},
         .found = "a/zarn.wad", .mission = MissionId::Zarn},
        {.name = "plim before zarn", .files = {"a/zarn.wad", "a/plim.wad"}, .dirs = {"a"},
         .found = "a/plim.wad", .mission = MissionId::Plim},
        {.name = "vexaria before korrin", .files = {"a/korrin.wad", "a/vexaria.wad"}, .dirs = {"a"},
         .found = "a/vexaria.wad", .mission = MissionId::Vexaria},
        {.name = "table order, not the allowed list's", .files = {"a/zarn2.wad", "a/zarn.wad"},
         .dirs = {"a"}, .found = "a/zarn.wad", .mission = MissionId::Zarn,
         .allowed = {MissionId::Zarn2, MissionId::Zarn}},
        {.name = "folders before rows, bare name in \".\"", .files = {"zarn2.wad", "b/plim.wad"},
         .dirs = {".", "b"}, .found = "zarn2.wad", .mission = MissionId::Zarn2},
        {.name = "missing folder passed over", .files = {"b/zarn.wad"}, .dirs = {"missing", "b"},
         .found = "b/zarn.wad", .mission = MissionId::Zarn},
        {.name = "empty folder is the current one", .files = {"zarn.wad"}, .dirs = {""},
         .found = "zarn.wad", .mission = MissionId::Zarn},
        {.name = "absolute folder", .files = {"abs/korrin.wad"}, .dirs = {"ROOT/abs"},
         .found = "ROOT/abs/korrin.wad", .mission = MissionId::Korrin},
        {.name = "a folder of the file's name counts", .folders = {"a/zarn.wad"}, .dirs = {"a"},
         .found = "a/zarn.wad", .mission = MissionId::Zarn},
        {.name = "search folder naming the file, missing", .files = {"a/zarn.wad"},
         .dirs = {"x/Zarn2.WAD", "a"}, .found = "x/Zarn2.WAD", .mission = MissionId::Zarn2},
        {.name = "search folder naming the file, trailing separator", .dirs = {"x/plim.wad/"},
         .found = "x/plim.wad/", .mission = MissionId::Plim},
        {.name = "search folder naming a file of another game", .dirs = {"x/caldrin.wad"}},
        {.name = "files of other games never found",
         .files = {"a/caldrin.wad", "a/caldrin1.wad", "a/morvane.wad", "a/nulvo.wad", "a/tessary1.wad",
                   "tessary1.wad"},
         .dirs = {"a", ".", ""}},
        {.name = "nothing anywhere", .files = {"a/zarn.txt"}, .folders = {"b"}, .dirs = {".", "a", "b"}},

        {.name = "option: file of a game not allowed", .files = {"a/caldrin.wad"}, .dirs = {".", "a"},
         .iwad = "caldrin.wad", .found = "a/caldrin.wad", .mission = MissionId::Unidentified},
        {.name = "option: name differing in case", .files = {"ZARN.WAD"}, .dirs = {"."},
         .iwad = "ZARN.WAD", .found = "ZARN.WAD", .mission = MissionId::Unidentified},
        {.name = "option: found in a search folder", .files = {"b/zarn2.wad", "plim.wad"},
         .dirs = {".", "a", "b"}, .iwad = "zarn2.wad", .found = "b/zarn2.wad", .mission = MissionId::Zarn2},
        {.name = "option: path as written", .files = {"sub/korrin.wad"}, .iwad = "sub/korrin.wad",
         .found = "sub/korrin.wad", .mission = MissionId::Korrin},
        {.name = "option: absolute path", .files = {"abs/vexaria.wad"}, .iwad = "ROOT/abs/vexaria.wad",
         .found = "ROOT/abs/vexaria.wad", .mission = MissionId::Vexaria},
        {.name = "option: search folder naming the file", .dirs = {"x/ZARN.wad"}, .iwad = "zarn.wad",
         .found = "x/ZARN.wad", .mission = MissionId::Unidentified},
        {.name = "option: missing", .files = {"a/zarn.wad"}, .dirs = {".", "a"}, .iwad = "zarn1.wad",
         .error = "IWAD file 'zarn1.wad' not found!"},
    };
    // clang-format on
    for (const LocateCase& c : cases) {
        SCOPED_TRACE(c.name);
        const SearchFolder folder(c.files, c.folders);
        // With the option set, the named file alone is looked for, and the mission is then read
        // from the name of the path found, with case significant. ZARN.WAD is therefore found but
        // Unidentified, while in the plain search x/Zarn2.WAD gives Zarn2, because there the
        // matching table row decides.
        const framework::Result<std::optional<FoundIwad>> result =
            locate_iwad(folder.file_system(c.dirs, c.iwad), c.allowed);
        // A file named by the option but missing is an error, even with a/zarn.wad at hand: there
        // is no falling back to the known names.
        if (!c.error.empty()) {
            ASSERT_FALSE(result.has_value());
            EXPECT_EQ(result.error(), c.error);
            continue;
        }
        ASSERT_TRUE(result.has_value()) << result.error();
        // Finding nothing without the option is a success holding an empty optional, so a caller
        // has to test both layers.
        if (!c.found) {
            EXPECT_FALSE(result->has_value()) << (*result)->path;
            continue;
        }
        ASSERT_TRUE(result->has_value());
        // The expected path stays relative unless written with ROOT/. A file found through "." or
        // "" has the bare name, "zarn2.wad" and not "./zarn2.wad".
        EXPECT_EQ(preferred_text((*result)->path), preferred_text(folder.resolve(*c.found)));
        EXPECT_EQ((*result)->mission, c.mission) << fmt::format("{}", (*result)->mission);
    }
}

// The name is first tried as written, against the current folder, so maps.wad there beats
// a/maps.wad. Then each folder is tried in order, either as the file itself, when its last
// component matches, or as the place that holds it. x/MAPS.Wad matches without existing and so
// beats the real b/maps.wad after it.
TEST(FindFileInDirsTest, NameAsWrittenThenEachFolder) {
    struct Case {
        const char* name;
        std::vector<std::string> files;
        std::vector<std::string> dirs;
        std::string file;
        std::optional<std::string> found;
    };
    // The case-insensitive match folds the letters A to Z alone. C3 84 and C3 A4 are Ä and ä in
    // UTF-8, and C4 and E4 are the same letters in Latin-1; neither pair matches. With identical
    // bytes for ä, "WAD" against "wad" still does.
    const Case cases[] = {
        {"as written, relative", {"maps.wad", "a/maps.wad"}, {"a"}, "maps.wad", "maps.wad"},
        {"as written, absolute", {"abs/maps.wad"}, {"a"}, "ROOT/abs/maps.wad", "ROOT/abs/maps.wad"},
        {"first folder holding it",
         {"b/maps.wad", "c/maps.wad"},
         {"a", "b", "c"},
         "maps.wad",
         "b/maps.wad"},
        {"folder named like it ignoring case",
         {"b/maps.wad"},
         {"x/MAPS.Wad", "b"},
         "maps.wad",
         "x/MAPS.Wad"},
        {"only A to Z fold", {}, {"x/\xC3\x84rger.wad"}, "\xC3\xA4rger.wad", std::nullopt},
        {"no single-byte code page folding", {}, {"x/\xC4rger.wad"}, "\xE4rger.wad", std::nullopt},
        {"other letters compared exactly",
         {},
         {"x/\xC3\xA4rger.WAD"},
         "\xC3\xA4rger.wad",
         "x/\xC3\xA4rger.WAD"},
        {"a sub-path inside a folder",
         {"b/sub/maps.wad"},
         {"a", "b"},
         "sub/maps.wad",
         "b/sub/maps.wad"},
        {"nowhere", {"a/other.wad"}, {".", "a", "missing"}, "maps.wad", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SearchFolder folder(c.files, {});
        // The file is passed as an argument, so the iwad option is left unset.
        const std::optional<std::filesystem::path> found =
            find_file_in_dirs(folder.file_system(c.dirs, std::nullopt), folder.resolve(c.file));
        // A miss is a plain nullopt here, with no error text; locate_iwad reports one when its
        // option names a missing file.
        if (!c.found) {
            EXPECT_FALSE(found.has_value()) << *found;
            continue;
        }
        ASSERT_TRUE(found.has_value());
        EXPECT_EQ(preferred_text(*found), preferred_text(folder.resolve(*c.found)));
    }
}

}  // namespace
}  // namespace engine_core::file_system::directory
