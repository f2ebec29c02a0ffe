/*
 * Tests which folders add_install_dirs appends, and in what order, with registry values planted in
 * a fake. The helpers build the same key paths as the search does and the folder lists it should
 * give; with_classic adds the fixed folders that end the list while there is room. Separate tests
 * cover the uninstaller marker, the order of the tables, the joining of a value with its
 * sub-folders and the limit of the search list.
 */
#include "engine_core/sys/windows/file_system/iwad.hpp"

#include <gtest/gtest.h>

#include <string>

#include "engine_core/file_system/file_system.hpp"
#include "testing/fake_software_registry.hpp"

namespace engine_core::sys::windows::file_system::iwad {
namespace {

using software_registry::REG_TYPE_EXPAND_SZ;
using testing_support::FakeSoftwareRegistry;
using Paths = std::vector<std::filesystem::path>;

// Adds the prefix that the search puts before its key paths; without it the planted values would
// not be found.
std::string software_key(std::string_view key_path) {
    return "Software\\" + std::string(key_path);
}

// The row indexes UNINSTALLER_NAMES, so tests pick an entry by its place in the table.
std::string uninstall_key(std::size_t row) {
    return software_key(std::string(UNINSTALL_KEY_PATH) + std::string(UNINSTALLER_NAMES[row]));
}

Paths classic_folders() {
    const std::filesystem::path root(
        std::filesystem::path::string_type(1, std::filesystem::path::preferred_separator));
    Paths folders;
    for (std::string_view name : CLASSIC_FOLDERS) folders.push_back(root / name);
    return folders;
}

// Names are spelled out instead of taken from INSTALL_SUB_FOLDERS, so a change to that table or
// its order shows up as a failure. Joining with operator/ matches the text join for plain folders,
// but not for an empty value or a bare drive.
Paths install_folders(const std::filesystem::path& base) {
    return {base / ".",       base / "Zarn II", base / "Final Zarn", base / "Plim Quest",
            base / "Caldrin", base / "Morvane", base / "Nulvo"};
}

Paths with_classic(Paths folders) {
    // The temporary list lives until the loop ends, so its paths can be moved out.
    for (std::filesystem::path& folder : classic_folders()) folders.push_back(std::move(folder));
    return folders;
}

TEST(AddInstallDirsTest, NoRegistryValuesGiveTheClassicFolders) {
    Paths dirs;
    add_install_dirs(dirs, FakeSoftwareRegistry{}.registry());
    ASSERT_EQ(dirs.size(), 12u);
    for (const std::filesystem::path& dir : dirs) {
        EXPECT_TRUE(dir.has_root_directory()) << dir;
        // No drive name may appear: the classic folders belong to whichever drive is current.
        EXPECT_FALSE(dir.has_root_name()) << dir;
        // Counts the path elements below the root: one means a folder directly at the root.
        EXPECT_EQ(std::distance(dir.relative_path().begin(), dir.relative_path().end()), 1) << dir;
    }
    EXPECT_EQ(dirs.front().relative_path(), "zarn");
}

TEST(AddInstallDirsTest, UninstallerCommandsGiveTheTextAfterTheMarker) {
    struct Case {
        const char* name;
        std::string command;
        Paths folders;
    };
    // An empty list expects nothing but the classic folders, whereas a list with one empty path
    // expects that path ahead of them. With two markers, the second stays in the folder text
    // because the search stops at the first.
    const Case cases[] = {
        {"folder after the marker", "C:\\ZARN\\uninstl.exe /S C:\\ZARN", {"C:\\ZARN"}},
        {"marker at the end gives an empty folder", "C:\\ZARN\\uninstl.exe /S ", {""}},
        {"first marker counts",
         "C:\\A\\uninstl.exe /S C:\\B\\uninstl.exe /S C:\\C",
         {"C:\\B\\uninstl.exe /S C:\\C"}},
        {"no marker", "C:\\ZARN\\uninstl.exe", {}},
        {"marker case differs", "C:\\ZARN\\UNINSTL.EXE /S C:\\ZARN", {}},
        {"marker without its space", "C:\\ZARN\\uninstl.exe /SC:\\ZARN", {}},
    };
    for (const Case& c : cases) {
        FakeSoftwareRegistry fake;
        fake.set_string(uninstall_key(2), "UninstallString", c.command);
        Paths dirs;
        add_install_dirs(dirs, fake.registry());
        EXPECT_EQ(dirs, with_classic(c.folders)) << c.name;
    }
}

// Values are planted out of table order, row 3 before row 0 and key 4 before key 0, so the
// expected order can come only from the tables.
TEST(AddInstallDirsTest, TablesInOrderEachValueUnchanged) {
    FakeSoftwareRegistry fake;
    fake.set_string(uninstall_key(3), "UninstallString", "C:\\PLIM\\uninstl.exe /S C:\\PLIM");
    // The trailing separator must survive into the list.
    fake.set_string(uninstall_key(0), "UninstallString", "C:\\ZARN\\uninstl.exe /S C:\\ZARN\\");
    // Found but without the marker, so row 1 adds nothing and the search goes on.
    fake.set_string(uninstall_key(1), "UninstallString", "no marker here");
    fake.set_string(software_key(INSTALL_PATH_KEYS[4].key_path), "PATH", "/games/korrin");
    fake.set_string(software_key(INSTALL_PATH_KEYS[0].key_path), "INSTALLPATH", "/games/Anthology");
    // A store key read with the edition's value name, and the edition's with a store's, are not the
    // values.
    fake.set_string(software_key(INSTALL_PATH_KEYS[0].key_path), "PATH", "/wrong/edition");
    fake.set_string(software_key(INSTALL_PATH_KEYS[1].key_path), "INSTALLPATH", "/wrong/store");
    // An expandable string is rejected by its type, so this key gives no folders.
    fake.set(software_key(INSTALL_PATH_KEYS[2].key_path), "PATH", REG_TYPE_EXPAND_SZ,
             std::string("%ProgramFiles%\\Zarn II\0", 24));
    fake.set_string(software_key(STORE_CLIENT_KEY_PATH), "InstallPath", "/opt/vault");

    Paths expected{"C:\\ZARN\\", "C:\\PLIM"};
    for (const Paths& part :
         {install_folders("/games/Anthology"), install_folders("/games/korrin")}) {
        expected.insert(expected.end(), part.begin(), part.end());
    }
    for (std::string_view library : STORE_LIBRARY_PATHS) {
        expected.push_back(std::filesystem::path("/opt/vault") /
                           std::filesystem::path(library).make_preferred());
    }
    Paths dirs;
    add_install_dirs(dirs, fake.registry());
    EXPECT_EQ(dirs, with_classic(expected));
    // Paths compare element by element, so these two checks look at the text itself;
    // generic_string makes them hold with either separator. Two uninstaller folders come first,
    // which puts the first install folder at 2, and two sets of seven follow, which puts the first
    // library folder at 2 + 14 = 16.
    EXPECT_EQ(dirs[2].generic_string(), "/games/Anthology/.");
    EXPECT_EQ(dirs[16].generic_string(), "/opt/vault/library/zarn/base");
}

// The value, one separator and the sub-folder, joined as text.
std::string joined(std::string_view value, std::string_view sub_folder) {
    std::filesystem::path folder = std::filesystem::path(sub_folder).make_preferred();
    return std::string(value) + static_cast<char>(std::filesystem::path::preferred_separator) +
           folder.string();
}

// Compares strings, because path equality would treat a doubled separator like a single one. A
// value that already ends in a separator must end up with two before the sub-folder, and an empty
// value must give a path that starts with the separator.
TEST(AddInstallDirsTest, ValueSeparatorAndSubFolderJoinedAsText) {
    const std::string separator(1, static_cast<char>(std::filesystem::path::preferred_separator));
    struct Case {
        const char* name;
        std::string value;
    };
    const Case cases[] = {
        {"plain folder", "/games/zarn"},
        {"empty value stays at the drive's root", ""},
        {"trailing separator kept", "/games/zarn" + separator},
        {"bare drive", "C:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeSoftwareRegistry fake;
        // The same value serves the edition key and the store client, so 7 + 9 = 16 joined folders
        // are expected ahead of the classic ones.
        fake.set_string(software_key(INSTALL_PATH_KEYS[0].key_path), "INSTALLPATH", c.value);
        fake.set_string(software_key(STORE_CLIENT_KEY_PATH), "InstallPath", c.value);
        std::vector<std::string> expected;
        for (std::string_view sub_folder : INSTALL_SUB_FOLDERS)
            expected.push_back(joined(c.value, sub_folder));
        for (std::string_view library : STORE_LIBRARY_PATHS)
            expected.push_back(joined(c.value, library));
        Paths dirs;
        add_install_dirs(dirs, fake.registry());
        // A shorter list must stop the test here, before the loop indexes past its end.
        ASSERT_EQ(dirs.size(), expected.size() + CLASSIC_FOLDERS.size());
        for (std::size_t i = 0; i < expected.size(); ++i)
            EXPECT_EQ(dirs[i].string(), expected[i]) << i;
    }
}

// The planted values and the classic folders offer 1 + 9 + 12 = 22 candidates. A full list takes
// none of them; with two places left, the uninstaller folder and the first library folder get in
// and the rest are dropped.
TEST(AddInstallDirsTest, BoundedByTheSearchListLimit) {
    FakeSoftwareRegistry fake;
    fake.set_string(uninstall_key(0), "UninstallString", "C:\\ZARN\\uninstl.exe /S C:\\ZARN");
    fake.set_string(software_key(STORE_CLIENT_KEY_PATH), "InstallPath", "/opt/vault");
    struct Case {
        std::size_t filled;
        Paths added;
    };
    const Case cases[] = {
        {engine_core::file_system::IWAD_SEARCH_DIR_LIMIT, {}},
        {engine_core::file_system::IWAD_SEARCH_DIR_LIMIT - 2,
         {"C:\\ZARN", std::filesystem::path("/opt/vault/library/zarn/base").make_preferred()}},
    };
    for (const Case& c : cases) {
        // The parentheses matter: they ask for c.filled copies of one path as filler.
        Paths dirs(c.filled, "earlier");
        add_install_dirs(dirs, fake.registry());
        ASSERT_EQ(dirs.size(), engine_core::file_system::IWAD_SEARCH_DIR_LIMIT);
        // Skips the filler, so just the newly added folders are compared.
        EXPECT_EQ(Paths(dirs.begin() + static_cast<std::ptrdiff_t>(c.filled), dirs.end()), c.added)
            << c.filled;
    }
}

}  // namespace
}  // namespace engine_core::sys::windows::file_system::iwad
