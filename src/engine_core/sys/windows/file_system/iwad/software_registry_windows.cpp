// The Windows registry behind `SoftwareRegistry`; compiled on Windows only.
#ifdef _WIN32

#include "engine_core/sys/windows/file_system/iwad/software_registry.hpp"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace engine_core::sys::windows::file_system::iwad::software_registry {
namespace {

// The switch has no default, so compilers that check enum switches can warn when a root is added
// without a case.
HKEY root_key(RegistryRoot root) {
    switch (root) {
        case RegistryRoot::LocalMachine:
            break;
    }
    return HKEY_LOCAL_MACHINE;
}

// Opens and closes its own key on each call, so no handle outlives a query; every return after the
// open must close it first.
std::optional<RegistryData> query_registry(const RegistryValue& value) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(root_key(value.root), value.sub_key.c_str(), 0, KEY_READ | KEY_WOW64_32KEY,
                      &key) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    DWORD type = 0;
    DWORD length = 0;
    // Passing no buffer asks for just the type and the length in bytes.
    if (RegQueryValueExA(key, value.value_name.c_str(), nullptr, &type, nullptr, &length) !=
        ERROR_SUCCESS) {
        RegCloseKey(key);
        return std::nullopt;
    }
    // Reported with its type and no bytes; read_registry_string then rejects it by the type.
    if (type != REG_SZ) {
        RegCloseKey(key);
        return RegistryData{static_cast<std::uint32_t>(type), {}};
    }
    // One spare zero byte ends a value stored without its NUL.
    std::string buffer(static_cast<std::size_t>(length) + 1, '\0');
    // length is still the size from the first call, one less than the buffer, so the last byte
    // stays zero. A value that has grown since then fails here and counts as unreadable.
    const LSTATUS read = RegQueryValueExA(key, value.value_name.c_str(), nullptr, nullptr,
                                          reinterpret_cast<LPBYTE>(buffer.data()), &length);
    RegCloseKey(key);
    if (read != ERROR_SUCCESS) return std::nullopt;
    return RegistryData{REG_TYPE_SZ, std::move(buffer)};
}

}  // namespace

SoftwareRegistry system_software_registry() {
    return SoftwareRegistry{&query_registry};
}

}  // namespace engine_core::sys::windows::file_system::iwad::software_registry

#endif
