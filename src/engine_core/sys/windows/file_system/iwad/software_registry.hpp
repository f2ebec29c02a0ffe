#pragma once
// Reading string values of the software registry. The registry is reached through a record of
// functions, so the reading rules hold (and are tested) on every platform: on Windows the record
// queries the real registry, elsewhere it finds no value, and tests give their own.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace engine_core::sys::windows::file_system::iwad::software_registry {

enum class RegistryRoot : std::uint8_t {
    LocalMachine,
};

// Registry value types as the system numbers them.
inline constexpr std::uint32_t REG_TYPE_SZ = 1;
inline constexpr std::uint32_t REG_TYPE_EXPAND_SZ = 2;
inline constexpr std::uint32_t REG_TYPE_BINARY = 3;
inline constexpr std::uint32_t REG_TYPE_DWORD = 4;
inline constexpr std::uint32_t REG_TYPE_MULTI_SZ = 7;

// Which value to read.
struct RegistryValue {
    RegistryRoot root = RegistryRoot::LocalMachine;
    std::string sub_key;
    std::string value_name;
};

// What a query found: the value's type and, for plain strings only, its bytes as stored (a query
// need not fetch the bytes of a value of another type).
struct RegistryData {
    std::uint32_t type = 0;
    std::string bytes;
};

// The registry as the install-folder search sees it: `query` gives nothing when the key cannot be
// opened, or the value cannot be found or read.
struct SoftwareRegistry {
    std::function<std::optional<RegistryData>(const RegistryValue&)> query;
};

// The value's text: present only for a plain string (REG_SZ) that is valid UTF-8, cut at its first
// NUL byte.
std::optional<std::string> read_registry_string(const SoftwareRegistry& registry,
                                                const RegistryValue& value);

// The running system's registry: the 32-bit view of the real one on Windows, an empty one
// elsewhere.
SoftwareRegistry system_software_registry();

}  // namespace engine_core::sys::windows::file_system::iwad::software_registry
