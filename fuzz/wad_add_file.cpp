// Adding a WAD file made of arbitrary bytes, then reading every lump through the cache and the
// uncached read, and the wrong-game check.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine_core/wad_system/wad_system.hpp"

namespace wad_system = engine_core::wad_system;

namespace {

// The input lives in a file held in memory, rewritten in place for each input, and is opened
// through a link whose name carries the extension of a WAD file.
struct MemoryFile {
    int fd = -1;
    std::filesystem::path link;

    MemoryFile() {
        fd = ::memfd_create("bz_fuzz_wad", MFD_CLOEXEC);
        if (fd < 0) std::abort();
        link = std::filesystem::temp_directory_path() /
               ("bz_fuzz_" + std::to_string(::getpid()) + ".wad");
        std::filesystem::remove(link);
        std::filesystem::create_symlink("/proc/self/fd/" + std::to_string(fd), link);
    }
    ~MemoryFile() {
        std::error_code ignored;
        std::filesystem::remove(link, ignored);
    }

    void hold(const std::uint8_t* data, std::size_t size) const {
        if (::ftruncate(fd, 0) != 0) std::abort();
        for (std::size_t at = 0; at < size;) {
            const ssize_t put = ::pwrite(fd, data + at, size - at, static_cast<off_t>(at));
            if (put <= 0) std::abort();
            at += static_cast<std::size_t>(put);
        }
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const MemoryFile file_in_memory;
    file_in_memory.hold(data, size);
    const std::filesystem::path& path = file_in_memory.link;

    wad_system::WadSystem wad;
    auto file = wad.add_file(path);
    if (!file) {
        if (!wad.lumps.empty()) __builtin_trap();  // a failed add leaves the directory as it was
        return 0;
    }
    // A short file may declare millions of lumps; reading the first few shows the read paths.
    for (std::size_t i = 0; i < std::min<std::size_t>(wad.lumps.size(), 256); ++i) {
        const auto& entry = wad.lumps[i];
        auto bytes = wad.lump_by_index(i);
        if (bytes && (*bytes)->size() != entry->size) __builtin_trap();
        if (entry->size <= size) {
            std::vector<std::uint8_t> buffer(entry->size);
            auto read = wad_system::read_lump(*entry, buffer);
            if (read.has_value() != bytes.has_value()) __builtin_trap();
        }
        if (wad.lumps.size() <= 4096 && wad.find_lump_index(entry->name) < i)
            __builtin_trap();  // the last one wins
    }
    // The last place, which may stand in a run of entries past the end of the file.
    if (auto last = wad.lump_by_index(wad.lumps.size() - 1);
        last && (*last)->size() != wad.lumps[wad.lumps.size() - 1]->size)
        __builtin_trap();
    (void)wad.check_iwad_mission(engine_core::file_system::directory::MissionId::Zarn);
    return 0;
}
