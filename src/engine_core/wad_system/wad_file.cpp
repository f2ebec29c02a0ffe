/*
 * Opens a data file read-only, accepts it only when it is a regular file of limited size, and
 * reads from it at given offsets. open_wad_file hands the system's handle to a FileHandle as soon
 * as it has one, so each later error return closes it. The handle then moves into the WadFile, on
 * which read_at works. Every read sets the handle's single file position first, so reads of one
 * file must not overlap, and the borrowed flag guards that.
 */
#include "engine_core/wad_system/wad_file.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <system_error>

#include "engine_core/text/text.hpp"
#include "framework/fatal.hpp"

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include "engine_core/sys/windows/system_error.hpp"
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "engine_core/sys/file_kind.hpp"
#endif

namespace engine_core::wad_system {

namespace {

using text::path_to_utf8;

// Gives a failed open and a refused kind of file the same wording, and returns the type that
// open_wad_file returns.
framework::Result<WadFile> open_error(const std::filesystem::path& path, const std::string& why) {
    return framework::fail(fmt::format("Error while opening file {}: {}", path_to_utf8(path), why));
}

#ifdef _WIN32

// Call it before another system call can replace the thread's last error.
std::string last_error_text() {
    return sys::windows::error_text(GetLastError());
}

#else

// Takes the number instead of reading errno, so it also serves for an error that no call has set,
// such as the one for a file that is not regular.
std::string errno_text(int error) {
    return std::generic_category().message(error);
}

#endif

}  // namespace

// The handle already held is closed first, or it would leak. Without the self check, assigning an
// object to itself would close the file it is meant to keep.
FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
    if (this != &other) {
        close();
        native_ = other.native_;
        open_ = std::exchange(other.open_, false);
    }
    return *this;
}

FileHandle::~FileHandle() {
    close();
}

// Ownership is told by open_ and not by a special handle value, since 0 is a valid descriptor. A
// default-made or moved-from object therefore closes nothing.
void FileHandle::close() {
    if (!open_) return;
    open_ = false;
#ifdef _WIN32
    CloseHandle(native_);
#else
    ::close(native_);
#endif
}

framework::Result<WadFile> open_wad_file(const std::filesystem::path& path) {
#ifdef _WIN32
    // Without backup semantics a folder cannot be opened; a pipe or device opens at once and is
    // refused by its type. Others may go on reading, writing, renaming and removing the file, as
    // on the other systems.
    const HANDLE native = CreateFileW(path.c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (native == INVALID_HANDLE_VALUE) return open_error(path, last_error_text());
    FileHandle handle(native);
    // The open has succeeded by now, so the refusal names its own error code instead of asking for
    // the last one.
    if (GetFileType(native) != FILE_TYPE_DISK)
        return open_error(path, sys::windows::error_text(ERROR_NOT_SUPPORTED));
    LARGE_INTEGER length{};
    if (!GetFileSizeEx(native, &length))
        return framework::fail(
            fmt::format("Error while retrieving metadata from file {}: {}",
                        fmt::format("handle {} of {}", fmt::ptr(native), path_to_utf8(path)),
                        last_error_text()));
    const std::int64_t size = length.QuadPart;
#else
    // Not blocking: opening a named pipe without a writer would wait for one.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return open_error(path, errno_text(errno));
    FileHandle handle(fd);
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return framework::fail(fmt::format(
            "Error while retrieving metadata from file {}: {}",
            fmt::format("descriptor {} of {}", fd, path_to_utf8(path)), errno_text(errno)));
    // A read-only open of a folder succeeds on POSIX systems, so the kind has to be checked here,
    // and before st_size is used as a length.
    if (!S_ISREG(info.st_mode))
        return open_error(path, errno_text(sys::not_regular_file_error(info.st_mode)));
    // Reads of a regular file never wait; the flag is dropped all the same.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    const std::int64_t size = info.st_size;
#endif
    // The limit also makes the cast below exact: a length of up to 0x7FFFFFFF fits in 32 bits.
    if (size > WadFile::max_size) return framework::fail("WAD file is too big!");
    return WadFile{path, std::move(handle), static_cast<std::uint32_t>(size)};
}

framework::Result<std::size_t> read_at(WadFile& file, std::uint32_t offset,
                                       std::span<std::uint8_t> buffer) {
    // Seek and read share one file position, so a second read starting between them would move it.
    // This is checked before Release exists, so the flag of the read in progress is not cleared
    // here.
    if (file.borrowed)
        framework::fatal(
            fmt::format("The handle of {} is already in use", path_to_utf8(file.path)));
    file.borrowed = true;
    // Clears the flag on every way out, the error returns included.
    struct Release {
        bool& borrowed;
        ~Release() { borrowed = false; }
    } release{file.borrowed};

#ifdef _WIN32
    LARGE_INTEGER position{};
    position.QuadPart = offset;
    if (!SetFilePointerEx(file.file.native(), position, nullptr, FILE_BEGIN))
        return framework::fail(fmt::format("Failed to seek offset {}", offset));
    // One read takes at most 4 GiB - 1 bytes; a lump is never that long.
    DWORD got = 0;
    // Without the bound, a buffer of 2^32 bytes would become a request for 0 bytes.
    const auto wanted = static_cast<DWORD>(std::min<std::size_t>(buffer.size(), 0xFFFFFFFFu));
    if (!ReadFile(file.file.native(), buffer.data(), wanted, &got, nullptr))
        return framework::fail(fmt::format("Error reading from file: {}", last_error_text()));
    // A short count is not an error at this level. At the end of the file it is 0, and the caller
    // decides whether that is enough.
    return static_cast<std::size_t>(got);
#else
    // Seeking past the end succeeds; the read after it then returns 0 bytes.
    if (::lseek(file.file.native(), static_cast<off_t>(offset), SEEK_SET) < 0)
        return framework::fail(fmt::format("Failed to seek offset {}", offset));
    const ssize_t got = ::read(file.file.native(), buffer.data(), buffer.size());
    if (got < 0)
        return framework::fail(fmt::format("Error reading from file: {}", errno_text(errno)));
    return static_cast<std::size_t>(got);
#endif
}

}  // namespace engine_core::wad_system
