// Compiled on Windows only.
#ifdef _WIN32

#include "engine_core/sys/windows/system_error.hpp"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <string_view>

#include "engine_core/text/text.hpp"

namespace engine_core::sys::windows {

std::string error_text(std::uint32_t code) {
    wchar_t* buffer = nullptr;
    // With FORMAT_MESSAGE_ALLOCATE_BUFFER the function allocates the text itself and stores its
    // address through the pointer argument, hence the cast of `&buffer`.
    // FORMAT_MESSAGE_IGNORE_INSERTS leaves placeholders such as %1 as they stand, because no
    // arguments are passed to fill them.
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<LPWSTR>(&buffer),
        0, nullptr);
    if (length == 0 || buffer == nullptr) return "Windows error " + std::to_string(code);
    std::wstring_view text(buffer, length);
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' '))
        text.remove_suffix(1);
    // `text` only views the system's buffer, so the string must be built before LocalFree releases
    // it.
    std::string result = engine_core::text::path_to_utf8(std::filesystem::path(text));
    LocalFree(buffer);
    return result;
}

}  // namespace engine_core::sys::windows

#endif
