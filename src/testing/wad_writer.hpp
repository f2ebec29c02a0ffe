#pragma once
// Writes WAD files for tests, tools and benchmarks: a header, the lumps' data in order and the
// directory after them.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace testing_support {

using Bytes = std::vector<std::uint8_t>;

struct TestLump {
    std::string name;  // at most 8 bytes; shorter names are padded with NUL bytes
    Bytes data;
};

enum class WadKind { Iwad, Pwad };

// The whole file as bytes.
Bytes write_wad(WadKind kind, std::span<const TestLump> lumps);

// Writes the file, creating missing parent folders; stops the test program on an I/O error.
void write_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);

// Little-endian appenders shared by the record encoders.
void put_u8(Bytes& out, std::uint8_t v);
void put_i16(Bytes& out, std::int16_t v);
void put_u16(Bytes& out, std::uint16_t v);
void put_i32(Bytes& out, std::int32_t v);
void put_u32(Bytes& out, std::uint32_t v);
// An 8-byte name field: the text's bytes, then NUL padding (longer texts are cut at 8 bytes).
void put_name8(Bytes& out, std::string_view name);

}  // namespace testing_support
