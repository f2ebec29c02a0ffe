// Map lump conversions on arbitrary bytes: the first byte picks the conversion, the rest is the
// lump.
#include <cstddef>
#include <cstdint>
#include <span>

#include "engine_core/wad_system/defs.hpp"

namespace defs = engine_core::wad_system::defs;

namespace {

// Either outcome of try_from is accepted, but a list that was made must account for the whole
// lump. Records times the size of one record has to equal the lump's length, so a partial record
// dropped silently from the end would trap.
template <class List>
void convert(std::span<const std::uint8_t> lump) {
    auto list = List::try_from(lump);
    if (list && list->records.size() * decltype(list->records)::value_type::size != lump.size())
        __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::span<const std::uint8_t> lump(data + 1, size - 1);
    // The remainder keeps the choice within 0 to 8 for any byte: 17 gives 8 and falls to the
    // default.
    switch (data[0] % 9) {
        case 0:
            convert<defs::WadThings>(lump);
            break;
        case 1:
            convert<defs::WadLineDefs>(lump);
            break;
        case 2:
            convert<defs::WadSideDefs>(lump);
            break;
        case 3:
            convert<defs::WadVertexes>(lump);
            break;
        case 4:
            convert<defs::WadSegments>(lump);
            break;
        case 5:
            convert<defs::WadSubSectors>(lump);
            break;
        case 6:
            convert<defs::WadNodes>(lump);
            break;
        case 7:
            convert<defs::WadSectors>(lump);
            break;
        default: {
            // No refusal is possible here: a table made with the lump's own length as its size
            // must keep that length.
            const defs::RejectTable table(lump, lump.size());
            if (table.data.size() != lump.size()) __builtin_trap();
        }
    }
    return 0;
}
