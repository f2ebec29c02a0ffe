// Windows only: the registry layer against the system's own registry. The tests write a key of
// their own, and the store client's key of the install search, in the 32-bit view of
// HKEY_LOCAL_MACHINE, and remove them afterwards; without the right to write there they are
// skipped.
#ifdef _WIN32

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "engine_core/sys/windows/file_system/iwad.hpp"
#include "engine_core/sys/windows/file_system/iwad/software_registry.hpp"

namespace engine_core::sys::windows::file_system::iwad::software_registry {
namespace {

// The 64-bit view test appends " 64" to this, which gives it a key apart from the one used here.
constexpr const char* TEST_KEY = "Software\\Brem Zarn Test";

// A key of HKEY_LOCAL_MACHINE opened for writing in one view, removed with what it holds when
// the test ends.
class WrittenKey {
  public:
    // The body uses the member sub_key_, because the parameter has been moved from by then. A
    // failure is kept in status_ instead of being reported, so that a test without the right to
    // write can skip itself.
    WrittenKey(std::string sub_key, REGSAM view) : sub_key_(std::move(sub_key)), view_(view) {
        status_ = RegCreateKeyExA(HKEY_LOCAL_MACHINE, sub_key_.c_str(), 0, nullptr, 0,
                                  KEY_ALL_ACCESS | view_, nullptr, &key_, nullptr);
    }
    // A copy would close the same handle and delete the same key a second time.
    WrittenKey(const WrittenKey&) = delete;
    WrittenKey& operator=(const WrittenKey&) = delete;
    ~WrittenKey() {
        // When the key could not be created there is no handle to close and nothing to delete.
        if (status_ != ERROR_SUCCESS) return;
        RegCloseKey(key_);
        // The deletion must name the view the key was made in, or it would look in the other one.
        // The call removes a key with its values but refuses one that has sub-keys, so tests must
        // not create any below it.
        RegDeleteKeyExA(HKEY_LOCAL_MACHINE, sub_key_.c_str(), view_, 0);
    }

    bool open() const { return status_ == ERROR_SUCCESS; }
    // ASSERT_EQ needs a function returning void, and a failure leaves this function, not the
    // calling test. The exact byte count is passed, so a string is stored with or without its NUL
    // as the case gives it.
    void set(const char* name, DWORD type, const std::string& bytes) const {
        ASSERT_EQ(RegSetValueExA(key_, name, 0, type, reinterpret_cast<const BYTE*>(bytes.data()),
                                 static_cast<DWORD>(bytes.size())),
                  ERROR_SUCCESS)
            << name;
    }

  private:
    std::string sub_key_;
    REGSAM view_;
    HKEY key_ = nullptr;
    LSTATUS status_ = ERROR_INVALID_HANDLE;
};

// Goes through the real query and the reading rules together, as the install search does.
std::optional<std::string> read(const std::string& sub_key, const std::string& name) {
    return read_registry_string(system_software_registry(),
                                RegistryValue{RegistryRoot::LocalMachine, sub_key, name});
}

TEST(SystemRegistryTest, ReadsPlainStringsOfThe32BitView) {
    const WrittenKey key(TEST_KEY, KEY_WOW64_32KEY);
    if (!key.open()) GTEST_SKIP() << "no right to write HKEY_LOCAL_MACHINE";
    struct Case {
        const char* name;
        DWORD type;
        std::string bytes;
        std::optional<std::string> text;
    };
    // The case name doubles as the value name under one shared key, so the names must differ from
    // one another.
    const Case cases[] = {
        {"plain", REG_SZ, std::string("C:\\Zarn\0", 8), "C:\\Zarn"},
        {"without its NUL", REG_SZ, "C:\\Zarn", "C:\\Zarn"},
        {"cut at the first NUL", REG_SZ, std::string("C:\\A\0C:\\B\0", 10), "C:\\A"},
        {"empty", REG_SZ, std::string("\0", 1), ""},
        {"UTF-8 bytes", REG_SZ, std::string("C:\\Z\xC3\xA4rn\0", 9), "C:\\Z\xC3\xA4rn"},
        {"expandable", REG_EXPAND_SZ, std::string("%ProgramFiles%\\Zarn\0", 20), std::nullopt},
        {"list", REG_MULTI_SZ, std::string("C:\\Zarn\0\0", 9), std::nullopt},
        {"number", REG_DWORD, std::string("\1\0\0\0", 4), std::nullopt},
    };
    for (const Case& c : cases) key.set(c.name, c.type, c.bytes);
    for (const Case& c : cases) EXPECT_EQ(read(TEST_KEY, c.name), c.text) << c.name;
    // The two misses fail at different steps: here the key opens but has no such value, and in the
    // next check the key itself cannot be opened.
    EXPECT_EQ(read(TEST_KEY, "absent"), std::nullopt);
    EXPECT_EQ(read(std::string(TEST_KEY) + "\\absent", "plain"), std::nullopt);
}

TEST(SystemRegistryTest, AValueOfThe64BitViewOnlyIsNotSeen) {
    const std::string sub_key = std::string(TEST_KEY) + " 64";
    const WrittenKey key(sub_key, KEY_WOW64_64KEY);
    if (!key.open()) GTEST_SKIP() << "no right to write HKEY_LOCAL_MACHINE";
    key.set("InstallPath", REG_SZ, std::string("C:\\Sixty-four\0", 14));
    // The value is there, in the other view.
    char stored[32] = {};
    DWORD length = sizeof stored;
    // Without this check the empty result below could simply mean that the value was never
    // written.
    ASSERT_EQ(RegGetValueA(HKEY_LOCAL_MACHINE, sub_key.c_str(), "InstallPath",
                           RRF_RT_REG_SZ | RRF_SUBKEY_WOW6464KEY, nullptr, stored, &length),
              ERROR_SUCCESS);
    EXPECT_STREQ(stored, "C:\\Sixty-four");
    EXPECT_EQ(read(sub_key, "InstallPath"), std::nullopt);
}

// The machine's own registry may add uninstaller and install-path folders ahead of the client's,
// so the test counts from the first library folder to the end of the list instead of fixing its
// whole size. The count of 21 needs a search list with room for them all.
TEST(SystemRegistryTest, TheStoreClientsFolderLeadsTheInstallSearch) {
    const WrittenKey key("Software\\" + std::string(STORE_CLIENT_KEY_PATH), KEY_WOW64_32KEY);
    if (!key.open()) GTEST_SKIP() << "no right to write HKEY_LOCAL_MACHINE";
    key.set(std::string(STORE_CLIENT_VALUE_NAME).c_str(), REG_SZ, std::string("C:\\Vault\0", 9));
    std::vector<std::filesystem::path> dirs;
    add_install_dirs(dirs, system_software_registry());
    const std::filesystem::path first = std::filesystem::path("C:\\Vault\\library\\zarn\\base");
    const auto found = std::find(dirs.begin(), dirs.end(), first);
    // Stops here if the folder is missing, since the distance below would then say nothing useful.
    ASSERT_NE(found, dirs.end());
    // The nine library folders, then the twelve classic ones.
    EXPECT_EQ(dirs.end() - found, 9 + 12);
}

}  // namespace
}  // namespace engine_core::sys::windows::file_system::iwad::software_registry

#endif
