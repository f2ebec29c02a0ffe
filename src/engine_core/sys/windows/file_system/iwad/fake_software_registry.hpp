#pragma once
// A registry held in memory, for tests: values are set by sub-key and value name, each with its
// type and stored bytes.

#include <map>
#include <memory>
#include <string>
#include <utility>

#include "engine_core/sys/windows/file_system/iwad/software_registry.hpp"

namespace engine_core::sys::windows::file_system::iwad::software_registry {

struct FakeSoftwareRegistry {
    std::shared_ptr<std::map<std::pair<std::string, std::string>, RegistryData>> values =
        std::make_shared<std::map<std::pair<std::string, std::string>, RegistryData>>();

    void set(std::string sub_key, std::string value_name, std::uint32_t type,
             std::string bytes) const {
        (*values)[{std::move(sub_key), std::move(value_name)}] =
            RegistryData{type, std::move(bytes)};
    }

    // A plain string value stored with its closing NUL, as the system stores one.
    void set_string(std::string sub_key, std::string value_name, const std::string& text) const {
        set(std::move(sub_key), std::move(value_name), REG_TYPE_SZ, text + '\0');
    }

    SoftwareRegistry registry() const {
        return SoftwareRegistry{
            [values = values](const RegistryValue& value) -> std::optional<RegistryData> {
                const auto found = values->find({value.sub_key, value.value_name});
                if (found == values->end()) return std::nullopt;
                return found->second;
            }};
    }
};

}  // namespace engine_core::sys::windows::file_system::iwad::software_registry
