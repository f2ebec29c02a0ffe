/*
 * Turns a stored registry value into text, or into nothing when a check on it fails.
 */
#include "engine_core/sys/windows/file_system/iwad/software_registry.hpp"

#include "engine_core/text/text.hpp"

namespace engine_core::sys::windows::file_system::iwad::software_registry {

std::optional<std::string> read_registry_string(const SoftwareRegistry& registry,
                                                const RegistryValue& value) {
    // Calling an empty std::function would throw, so a record without a query counts as holding no
    // value.
    if (!registry.query) return std::nullopt;
    std::optional<RegistryData> data = registry.query(value);
    if (!data || data->type != REG_TYPE_SZ) return std::nullopt;
    std::string text = std::move(data->bytes);
    // The cut precedes the UTF-8 check, so bytes after the first NUL cannot make a value fail.
    if (const std::size_t nul = text.find('\0'); nul != std::string::npos) text.resize(nul);
    if (!engine_core::text::is_valid_utf8(text)) return std::nullopt;
    return text;
}

#ifndef _WIN32
SoftwareRegistry system_software_registry() {
    return SoftwareRegistry{
        [](const RegistryValue&) -> std::optional<RegistryData> { return std::nullopt; }};
}
#endif

}  // namespace engine_core::sys::windows::file_system::iwad::software_registry
