#pragma once
// A registry held in memory, for tests: values are set by sub-key and value name, each with its
// type and stored bytes.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "engine_core/sys/windows/file_system/iwad/software_registry.hpp"

namespace testing_support {

struct FakeSoftwareRegistry {
    using RegistryData =
        engine_core::sys::windows::file_system::iwad::software_registry::RegistryData;
    using RegistryValue =
        engine_core::sys::windows::file_system::iwad::software_registry::RegistryValue;
    using SoftwareRegistry =
        engine_core::sys::windows::file_system::iwad::software_registry::SoftwareRegistry;
    using Values = std::map<std::pair<std::string, std::string>, RegistryData>;

    std::shared_ptr<Values> values = std::make_shared<Values>();

    void set(std::string sub_key, std::string value_name, std::uint32_t type,
             std::string bytes) const {
        (*values)[{std::move(sub_key), std::move(value_name)}] =
            RegistryData{type, std::move(bytes)};
    }

    // A plain string value stored with its closing NUL, as the system stores one.
    void set_string(std::string sub_key, std::string value_name, const std::string& text) const {
        set(std::move(sub_key), std::move(value_name),
            engine_core::sys::windows::file_system::iwad::software_registry::REG_TYPE_SZ,
            text + '\0');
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

}  // namespace testing_support
