#pragma once
// What kind of game file a loose command-line argument names.

#include <cstdint>
#include <string_view>

namespace engine_core::file_system::file_format {

enum class FileFormat : std::uint8_t {
    Other = 0,  // none of the kinds below
    Iwad = 1,   // the file name of a known main data file
    Lump = 2,   // extension "lmp", not recognised as a demo
    Deh = 3,    // a patch file: extension "deh", "hhe" or "seh"
    Demo = 4,   // extension "lmp" and a plausible demo header
};

// Looks at the path's file name and, for a ".lmp" file only, at its first 12 bytes. Names and
// extensions compare with case. Never fails: a file that cannot be read is no demo.
FileFormat detect_file_format(std::string_view path);

}  // namespace engine_core::file_system::file_format
