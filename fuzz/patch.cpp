// The patch-picture conversion on arbitrary bytes.
#include "engine_core/wad_system/defs/patch.hpp"

#include <cstddef>
#include <cstdint>
#include <span>

using engine_core::wad_system::defs::patch::Patch;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto patch = Patch::try_from(std::span(data, size));
    // A refused patch passes. An accepted one must have as many columns and as many column offsets
    // as its header's width, or the run traps.
    if (patch && (patch->columns.size() != patch->header.width ||
                  patch->column_offsets.size() != patch->header.width))
        __builtin_trap();
    return 0;
}
