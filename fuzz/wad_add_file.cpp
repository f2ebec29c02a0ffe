// Adding a WAD file made of arbitrary bytes, then reading every lump through the cache and the
// uncached read, and the wrong-game check.
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "engine_core/wad_system/wad_system.hpp"
#include "testing/wad_writer.hpp"

namespace wad_system = engine_core::wad_system;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("bz_fuzz_" + std::to_string(::getpid()) + ".wad");
    testing_support::write_file(path, std::span(data, size));

    wad_system::WadSystem wad;
    auto file = wad.add_file(path);
    if (!file) {
        if (!wad.lumps.empty()) __builtin_trap();  // a failed add leaves the directory as it was
        return 0;
    }
    // A short file may declare a million lumps; reading the first few shows the read paths.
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
    (void)wad.check_iwad_mission(engine_core::file_system::directory::MissionId::Zarn);
    return 0;
}
