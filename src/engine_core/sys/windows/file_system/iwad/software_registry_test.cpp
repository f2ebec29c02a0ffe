/*
 * Tests the reading rules of read_registry_string without touching a real registry. Values are
 * planted in a fake with a chosen type and raw bytes, then read back through the record of
 * functions that the fake hands out. The remaining tests cover the ways of finding nothing:
 * another name, another key, a record without a query and the system registry off Windows.
 */
#include "engine_core/sys/windows/file_system/iwad/software_registry.hpp"

#include <gtest/gtest.h>

#include "testing/fake_software_registry.hpp"

namespace engine_core::sys::windows::file_system::iwad::software_registry {
namespace {

using testing_support::FakeSoftwareRegistry;

TEST(ReadRegistryStringTest, TakesValidPlainStringsOnly) {
    struct Case {
        const char* name;
        std::uint32_t type;
        std::string bytes;
        std::optional<std::string> text;
    };
    // Strings with a NUL inside are built with an explicit length, because the constructor from a
    // bare literal stops at the first NUL: "C:\Zarn" is 7 bytes, and 8 with its NUL. The byte FC
    // cannot occur in UTF-8, while C3 BC is a valid pair.
    const Case cases[] = {
        {"string with its NUL", REG_TYPE_SZ, std::string("C:\\Zarn\0", 8), "C:\\Zarn"},
        {"string stored without NUL", REG_TYPE_SZ, "C:\\Zarn", "C:\\Zarn"},
        {"cut at the first NUL", REG_TYPE_SZ, std::string("C:\\A\0C:\\B\0", 10), "C:\\A"},
        {"empty string", REG_TYPE_SZ, std::string("\0", 1), ""},
        {"UTF-8 text", REG_TYPE_SZ, "C:\\Spiele\\Zarn \xC3\xBC", "C:\\Spiele\\Zarn \xC3\xBC"},
        {"not UTF-8", REG_TYPE_SZ, "C:\\Spiele\\Zarn \xFC", std::nullopt},
        {"expandable string", REG_TYPE_EXPAND_SZ, std::string("%ProgramFiles%\\Zarn\0", 20),
         std::nullopt},
        {"string list", REG_TYPE_MULTI_SZ, std::string("C:\\Zarn\0\0", 9), std::nullopt},
        {"number", REG_TYPE_DWORD, std::string("\1\0\0\0", 4), std::nullopt},
        {"binary", REG_TYPE_BINARY, "C:\\Zarn", std::nullopt},
    };
    for (const Case& c : cases) {
        // A fresh fake per case, so a value left by the case before cannot answer.
        FakeSoftwareRegistry fake;
        fake.set("Software\\Zarn Vault\\Client", "InstallPath", c.type, c.bytes);
        EXPECT_EQ(
            read_registry_string(fake.registry(), {RegistryRoot::LocalMachine,
                                                   "Software\\Zarn Vault\\Client", "InstallPath"}),
            c.text)
            << c.name;
    }
}

// The first two reads differ from the stored value in one part, the name or the key, so both must
// take part in the lookup. The third uses a record whose query is empty.
TEST(ReadRegistryStringTest, AbsentValuesGiveNothing) {
    FakeSoftwareRegistry fake;
    fake.set_string("Software\\Zarn Vault\\Client", "InstallPath", "C:\\Vault");
    const RegistryValue other_name{RegistryRoot::LocalMachine, "Software\\Zarn Vault\\Client",
                                   "PATH"};
    const RegistryValue other_key{RegistryRoot::LocalMachine, "Software\\Zarn Vault",
                                  "InstallPath"};
    EXPECT_EQ(read_registry_string(fake.registry(), other_name), std::nullopt);
    EXPECT_EQ(read_registry_string(fake.registry(), other_key), std::nullopt);
    EXPECT_EQ(read_registry_string(SoftwareRegistry{}, other_key), std::nullopt);
}

#ifndef _WIN32
// Left out on Windows, where the system's registry may really hold this value.
TEST(ReadRegistryStringTest, NoRegistryOffWindows) {
    EXPECT_EQ(read_registry_string(
                  system_software_registry(),
                  {RegistryRoot::LocalMachine, "Software\\Zarn Vault\\Client", "InstallPath"}),
              std::nullopt);
}
#endif

}  // namespace
}  // namespace engine_core::sys::windows::file_system::iwad::software_registry
