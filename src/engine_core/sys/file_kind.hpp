#pragma once
// Files that are read whole (data files, response files) must be regular files: a named pipe
// without a writer, a terminal or a device would make a read wait for ever or never end. This is
// the error, in the system's own words, that stands for a file of another kind.

#ifndef _WIN32
#include <sys/stat.h>

#include <cerrno>

namespace engine_core::sys {

// A folder is one; a pipe or socket cannot seek; any other kind is not supported.
inline int not_regular_file_error(mode_t mode) {
    if (S_ISDIR(mode)) return EISDIR;
    if (S_ISFIFO(mode) || S_ISSOCK(mode)) return ESPIPE;
    return ENOTSUP;
}

}  // namespace engine_core::sys
#endif
