#pragma once
// Small dense ids and readable names for C++ types, used to index per-type storage.

#include <cstdint>
#include <string>
#include <string_view>

namespace framework {

using TypeId = std::uint32_t;

namespace detail {
TypeId next_type_id();
}

// A process-wide id, the same for every use of T, dense from 0.
template <class T>
TypeId type_id() {
    static const TypeId id = detail::next_type_id();
    return id;
}

// The type's qualified name as the compiler spells it ("engine_core::wad_system::WadSystem").
template <class T>
constexpr std::string_view type_name();

namespace detail {
// The qualified name of a function as spelled in the signature of a template on it; anonymous
// namespaces are left out, as both compilers spell them differently.
std::string function_name_from(std::string_view pretty_function);
}  // namespace detail

// The function's qualified name ("zarn::level::load_level::vertexes::clear_vertexes").
template <auto F>
std::string function_name();

}  // namespace framework

// Outside every namespace, so that the compiler spells every type with its full qualification.
template <class T>
constexpr std::string_view framework_pretty_type_name() {
    std::string_view f = __PRETTY_FUNCTION__;
    const auto start = f.find("T = ") + 4;
    const auto end = f.find_first_of(";]", start);
    return f.substr(start, end - start);
}

template <class T>
constexpr std::string_view framework::type_name() {
    return framework_pretty_type_name<T>();
}

template <auto F>
constexpr std::string_view framework_pretty_function_name() {
    return __PRETTY_FUNCTION__;
}

template <auto F>
std::string framework::function_name() {
    return detail::function_name_from(framework_pretty_function_name<F>());
}
