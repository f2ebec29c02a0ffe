#pragma once
// The file layer under the lump directory: a data file opened read-only and measured, and reads
// at an offset. One implementation per platform behind the same declarations.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <utility>

#include "framework/result.hpp"

namespace engine_core::wad_system {

// An open read-only file, closed with its owner.
class FileHandle {
  public:
#ifdef _WIN32
    using Native = void*;  // a HANDLE
#else
    using Native = int;  // a descriptor
#endif

    FileHandle() = default;
    explicit FileHandle(Native native) : native_(native), open_(true) {}
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    FileHandle(FileHandle&& other) noexcept
        : native_(other.native_), open_(std::exchange(other.open_, false)) {}
    FileHandle& operator=(FileHandle&& other) noexcept;
    ~FileHandle();

    bool is_open() const {
        return open_;
    }
    Native native() const {
        return native_;
    }

  private:
    void close();

    Native native_{};
    bool open_ = false;
};

// One opened file, shared by all of its lumps; open as long as a lump refers to it.
struct WadFile {
    static constexpr std::uint32_t max_size = 0x7FFFFFFF;

    std::filesystem::path path;  // as opened (without a reload "~")
    FileHandle file;             // one read at a time borrows it for its seek and read
    std::uint32_t size = 0;      // length in bytes, at most max_size
    bool borrowed = false;       // a read is using `file`
};

// Opens a file for reading and measures it. Opening never waits (a named pipe without a writer,
// a device), and only a regular file is taken: anything else is refused, in the system's words,
// with the error of a failed open.
framework::Result<WadFile> open_wad_file(const std::filesystem::path& path);

// Seeks to the offset and performs one read into the buffer; returns the number of bytes read,
// fewer than the buffer holds when the file ends first.
framework::Result<std::size_t> read_at(WadFile& file, std::uint32_t offset,
                                       std::span<std::uint8_t> buffer);

}  // namespace engine_core::wad_system
