/*
 * Builds WAD images in memory and saves byte buffers to disk. The put functions only append, so
 * the order of calls fixes the layout. Since the directory follows the lump data, the header's
 * offset to it is filled in last.
 */
#include "testing/wad_writer.hpp"

#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace testing_support {

void put_u8(Bytes& out, std::uint8_t v) {
    out.push_back(v);
}
void put_u16(Bytes& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}
void put_i16(Bytes& out, std::int16_t v) {
    // The cast keeps the bit pattern, so -2 is stored as FE FF.
    put_u16(out, static_cast<std::uint16_t>(v));
}
void put_u32(Bytes& out, std::uint32_t v) {
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<std::uint8_t>(v >> shift));
}
void put_i32(Bytes& out, std::int32_t v) {
    put_u32(out, static_cast<std::uint32_t>(v));
}
void put_name8(Bytes& out, std::string_view name) {
    // A full 8-byte name gets no terminating NUL.
    for (std::size_t i = 0; i < 8; ++i)
        out.push_back(i < name.size() ? static_cast<std::uint8_t>(name[i]) : 0);
}

Bytes write_wad(WadKind kind, std::span<const TestLump> lumps) {
    Bytes out;
    const char* id = kind == WadKind::Iwad ? "IWAD" : "PWAD";
    out.insert(out.end(), id, id + 4);
    put_i32(out, static_cast<std::int32_t>(lumps.size()));
    put_u32(out, 0);  // directory offset, patched below
    std::vector<std::uint32_t> offsets;
    offsets.reserve(lumps.size());
    for (const TestLump& lump : lumps) {
        // Offsets count from the file's start: the first lump sits at 12, right after the header.
        offsets.push_back(static_cast<std::uint32_t>(out.size()));
        out.insert(out.end(), lump.data.begin(), lump.data.end());
    }
    const auto dir = static_cast<std::uint32_t>(out.size());
    for (std::size_t i = 0; i < lumps.size(); ++i) {
        put_u32(out, offsets[i]);
        put_u32(out, static_cast<std::uint32_t>(lumps[i].data.size()));
        put_name8(out, lumps[i].name);
    }
    // Overwrites the placeholder in bytes 8 to 11, low byte first; a single 3-byte lump gives 12 +
    // 3 = 15.
    for (int b = 0; b < 4; ++b) out[8 + b] = static_cast<std::uint8_t>(dir >> (8 * b));
    return out;
}

void write_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
    // A bare file name has no parent folder to create.
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    // A failed open also leaves the stream failed, so this catches it.
    if (!file) {
        std::fprintf(stderr, "could not write %s\n", path.string().c_str());
        std::exit(1);
    }
}

}  // namespace testing_support
