#pragma once
// Enumerations used as system sets, states and schedule labels. Declared with FRAMEWORK_ENUM so
// that every value prints exactly as it is written in the declaration (label_format.hpp lets fmt
// print them).

#include <concepts>
#include <cstddef>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace framework {

// The value names of one enumeration, parsed once from the stringized declaration.
class EnumNames {
  public:
    explicit EnumNames(std::string_view declaration);
    std::string_view operator[](std::size_t i) const {
        return i < names_.size() ? std::string_view(names_[i]) : std::string_view("?");
    }
    std::size_t size() const { return names_.size(); }

  private:
    std::vector<std::string> names_;
};

template <class E>
concept LabelEnum = std::is_enum_v<E> && requires(E e) {
    { framework_enum_names(e) } -> std::same_as<const EnumNames&>;
};

template <LabelEnum E>
std::string_view name_of(E value) {
    return framework_enum_names(value)[static_cast<std::size_t>(value)];
}

template <LabelEnum E>
std::size_t enum_count() {
    return framework_enum_names(E{}).size();
}

}  // namespace framework

// Declares `enum class Name : Underlying { values... }` with printable value names. Values are
// numbered from 0 in order; use at namespace scope.
#define FRAMEWORK_ENUM(Name, Underlying, ...)                                          \
    enum class Name : Underlying { __VA_ARGS__ };                                      \
    [[maybe_unused]] inline const ::framework::EnumNames& framework_enum_names(Name) { \
        static const ::framework::EnumNames names(#__VA_ARGS__);                       \
        return names;                                                                  \
    }

// fmt prints labels by their names: include framework/label_format.hpp (a file that has included
// fmt already gets it here).
#ifdef FMT_VERSION
#include "framework/label_format.hpp"
#endif
