#include "engine_core/wad_system/wad_system.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <system_error>

#include "engine_core/text/text.hpp"
#include "engine_core/wad_system/little_endian.hpp"
#include "engine_core/wad_system/lump_name.hpp"
#include "engine_core/wad_system/unicode_upper.hpp"
#include "framework/app.hpp"
#include "framework/fatal.hpp"

namespace engine_core::wad_system {

namespace {

using file_system::directory::MissionId;
using text::path_to_utf8;

constexpr std::size_t header_size = 12;
constexpr std::size_t directory_entry_size = 16;
constexpr std::size_t lump_name_size = 8;

// The last component, also when the path ends with a separator.
std::string last_component(const std::filesystem::path& path) {
    std::filesystem::path name = path.filename();
    if (name.empty()) name = path.parent_path().filename();
    return path_to_utf8(name);
}

// The text after the last "." of a file name; none when there is no ".", or when the name
// begins with its only ".".
std::optional<std::string_view> extension_of(std::string_view name) {
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return std::nullopt;
    return name.substr(dot + 1);
}

bool is_wad_extension(std::string_view extension) {
    return lump_name_equals(extension, "wad");
}

// The longest start of a UTF-8 text that has at most `limit` bytes and ends between characters.
std::string_view cut_utf8(std::string_view text, std::size_t limit) {
    if (text.size() <= limit) return text;
    std::size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end);
}

struct IwadMarker {
    std::string_view lump;
    MissionId mission;
};
constexpr std::array<IwadMarker, 4> iwad_markers{{
    {"POSSA1", MissionId::Zarn},
    {"IMPXA1", MissionId::Caldrin},
    {"ETTNA1", MissionId::Morvane},
    {"AGRDA1", MissionId::Tessary},
}};

}  // namespace

std::size_t LumpList::slot_of(std::size_t index) const {
    if (runs_.empty()) return index;
    // The last run that starts at or before the place.
    const auto after =
        std::upper_bound(runs_.begin(), runs_.end(), index,
                         [](std::size_t i, const Run& run) { return i < run.first; });
    if (after == runs_.begin()) return index;
    const Run& run = *(after - 1);
    if (index < run.first + run.count) return run.slot;
    return run.slot + 1 + (index - run.first - run.count);
}

const LumpList::Entry& LumpList::operator[](std::size_t index) const {
    return slots_[slot_of(index)];
}

void LumpList::push_back(Entry entry) {
    slots_.push_back(std::move(entry));
    ++size_;
}

void LumpList::push_repeated(Entry entry, std::size_t count) {
    if (count == 0) return;
    if (count == 1) return push_back(std::move(entry));
    runs_.push_back(Run{slots_.size(), size_, count});
    slots_.push_back(std::move(entry));
    size_ += count;
}

bool operator==(const LumpEntry& a, const LumpEntry& b) {
    if (a.name != b.name || a.size != b.size || a.file_offset != b.file_offset) return false;
    if (a.file == b.file) return true;
    return a.file && b.file && a.file->path == b.file->path && a.file->size == b.file->size;
}

std::size_t LumpEntryHash::operator()(const std::shared_ptr<const LumpEntry>& entry) const {
    std::size_t h = std::hash<std::string>{}(entry->name);
    const auto mix = [&h](std::size_t v) { h ^= v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2); };
    mix(entry->size);
    mix(entry->file_offset);
    if (entry->file) {
        mix(std::filesystem::hash_value(entry->file->path));
        mix(entry->file->size);
    }
    return h;
}

std::size_t LumpNameHash::operator()(std::string_view name) const {
    // FNV-1a over the folded bytes.
    std::uint64_t h = 0xCBF29CE484222325ull;
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        h = (h ^ (byte >= 'A' && byte <= 'Z' ? byte + ('a' - 'A') : byte)) * 0x100000001B3ull;
    }
    return static_cast<std::size_t>(h);
}

namespace {

framework::Result<void> check_read(const LumpEntry& entry, std::size_t got) {
    if (got < entry.size)
        return framework::fail(
            fmt::format("W_ReadLump: only read {} of {} on lump {}", got, entry.size, entry.name));
    return {};
}

}  // namespace

framework::Result<void> read_lump(const LumpEntry& entry, std::span<std::uint8_t> buffer) {
    FRAMEWORK_TRY_ASSIGN(auto got, read_at(*entry.file, entry.file_offset, buffer));
    return check_read(entry, got);
}

namespace {

// The entry's bytes from its file. No more than the file holds past the offset can arrive, so a
// directory entry claiming more never makes the buffer larger than the file.
framework::Result<LumpBytes> read_whole_lump(const LumpEntry& entry) {
    const std::size_t available =
        entry.file->size > entry.file_offset ? entry.file->size - entry.file_offset : 0;
    std::vector<std::uint8_t> bytes(std::min(entry.size, available));
    FRAMEWORK_TRY_ASSIGN(auto got, read_at(*entry.file, entry.file_offset, bytes));
    FRAMEWORK_TRY(check_read(entry, got));
    return std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
}

}  // namespace

void WadSystem::check_in_step() const {
    if (cache_slots_.size() != lumps.slot_count())
        framework::fatal("The lump directory was changed outside add_file");
}

void WadSystem::append_lumps(std::span<const std::shared_ptr<const LumpEntry>> entries) {
    name_index_.reserve(name_index_.size() + entries.size());
    cache_slots_.reserve(cache_slots_.size() + entries.size());
    for (const auto& entry : entries) {
        const std::size_t index = lumps.size();
        lumps.push_back(entry);
        name_index_.insert_or_assign(entry->name, index);
        const auto slot = first_equal_.try_emplace(entry, static_cast<LumpSlot>(index)).first;
        cache_slots_.push_back(slot->second);
    }
}

void WadSystem::append_repeated(const std::shared_ptr<const LumpEntry>& entry, std::size_t count) {
    const std::size_t first = lumps.size();
    lumps.push_repeated(entry, count);
    name_index_.insert_or_assign(entry->name, lumps.size() - 1);
    const auto slot = first_equal_.try_emplace(entry, static_cast<LumpSlot>(first)).first;
    cache_slots_.push_back(slot->second);
}

framework::Result<LumpBytes> WadSystem::read_cached_at(std::size_t index) {
    const LumpSlot slot = cache_slots_[lumps.slot_of(index)];
    if (const LumpBytes* cached = lump_cache.get(slot)) return *cached;
    auto bytes = read_whole_lump(*lumps[index]);
    if (!bytes) return bytes;
    ++cache_fills;
    lump_cache.insert(slot, *bytes, (*bytes)->size());
    return bytes;
}

framework::Result<LumpBytes> WadSystem::read_lump_cached(
    const std::shared_ptr<const LumpEntry>& entry) {
    check_in_step();
    if (const auto found = first_equal_.find(entry); found != first_equal_.end())
        return read_cached_at(found->second);
    return read_whole_lump(*entry);
}

framework::Result<std::shared_ptr<WadFile>> WadSystem::add_file(
    const std::filesystem::path& given) {
    const std::optional<std::string> valid = text::path_to_valid_utf8(given);
    if (!valid)
        return framework::fail(fmt::format(
            "Error while checking reload hack: {} is not valid unicode.", path_to_utf8(given)));
    const std::string& text = *valid;
    std::filesystem::path path = given;
    if (text.starts_with('~')) {
        if (reload_file)
            return framework::fail(
                "Prefixing a WAD filename with '~' indicates that the WAD should be reloaded\n"
                "on each level restart, for use by level authors for rapid development. You\n"
                "can only reload one WAD file, and it must be the last file in the --file list.");
        reload_file = given;
        reload_first_lump = lump_total;
        path = text::path_from_utf8(std::string_view(text).substr(1));
    }

    auto opened = open_wad_file(path);
    if (!opened) {
        fmt::print(" couldn't open {}\n", path_to_utf8(path));
        std::fflush(stdout);
        return framework::fail(std::move(opened.error()));
    }
    auto file = std::make_shared<WadFile>(std::move(*opened));

    const std::string name = last_component(path);
    const auto extension = extension_of(name);
    if (!extension)
        return framework::fail(
            fmt::format("Error while adding WAD file: {} has no extension.", path_to_utf8(path)));
    if (is_wad_extension(*extension)) {
        FRAMEWORK_TRY(add_wad_lumps(file));
    } else {
        add_single_lump(file);
    }
    return file;
}

framework::Result<void> WadSystem::add_wad_lumps(const std::shared_ptr<WadFile>& file) {
    const std::string path = path_to_utf8(file->path);
    std::array<std::uint8_t, header_size> header{};  // bytes past the end of the file stay 0
    FRAMEWORK_TRY(read_at(*file, 0, header));

    const auto id = std::span(header).first(4);
    if (auto valid = validate_utf8(id); !valid)
        return framework::fail(
            fmt::format("Failed while retrieving Wad file id: {}", valid.error()));
    const std::string_view id_text(reinterpret_cast<const char*>(id.data()), id.size());
    if (id_text != "IWAD" && id_text != "PWAD")
        return framework::fail(fmt::format("Wad file {} doesn't have IWAD or PWAD id\n", path));

    const std::int32_t count = le_i32(header, 4);
    const std::uint32_t directory_offset = le_u32(header, 8);
    if (id_text == "PWAD" && count > pwad_lump_limit)
        return framework::fail(
            fmt::format("Error: Vanilla limit for lumps in a WAD is {}, PWAD {} has {}",
                        pwad_lump_limit, path, count));
    if (count < 0)
        return framework::fail(fmt::format(
            "Error while adding WAD file: {} has a negative lump count ({})", path, count));
    if (count > max_lump_count)
        return framework::fail(fmt::format(
            "Error while adding WAD file: {} declares {} lumps, a directory too long for 32 bits",
            path, count));

    // A directory cut short by the end of the file reads as entries of zeros. Only the entries
    // that begin inside the file are read and held one by one; those wholly past its end are one
    // and the same empty lump, held once for all of them.
    const std::size_t declared = std::size_t(count) * directory_entry_size;
    const std::size_t present = directory_offset < file->size
                                    ? std::min<std::size_t>(declared, file->size - directory_offset)
                                    : 0;
    std::vector<std::uint8_t> directory((present + directory_entry_size - 1) /
                                        directory_entry_size * directory_entry_size);
    FRAMEWORK_TRY(read_at(*file, directory_offset, directory));

    std::vector<std::shared_ptr<const LumpEntry>> entries;
    entries.reserve(directory.size() / directory_entry_size);
    for (std::size_t at = 0; at < directory.size(); at += directory_entry_size) {
        const auto entry = std::span(directory).subspan(at, directory_entry_size);
        auto name = decode_lump_name(entry.subspan(8, lump_name_size));
        if (!name)
            return framework::fail(
                fmt::format("Failed while retrieving lump name: {}", name.error()));
        entries.push_back(std::make_shared<const LumpEntry>(
            LumpEntry{std::move(*name), file, le_u32(entry, 4), le_u32(entry, 0)}));
    }
    const std::size_t past_the_end = static_cast<std::size_t>(count) - entries.size();
    lump_total += static_cast<std::uint32_t>(count);
    append_lumps(entries);
    if (past_the_end > 0)
        append_repeated(std::make_shared<const LumpEntry>(LumpEntry{"", file, 0, 0}), past_the_end);
    return {};
}

void WadSystem::add_single_lump(const std::shared_ptr<WadFile>& file) {
    const std::string full = last_component(file->path);
    // A cut never splits a character.
    const std::string_view name = cut_utf8(full, lump_name_size);
    if (name.size() < full.size()) {
        fmt::print("Warning: Truncated '{}' lump name to '{}'.\n", full, name);
        std::fflush(stdout);
    }
    lump_total += 1;
    const auto entry =
        std::make_shared<const LumpEntry>(LumpEntry{to_unicode_upper(name), file, file->size, 0});
    append_lumps(std::span(&entry, 1));
}

std::optional<std::string> WadSystem::check_iwad_mission(MissionId expected) const {
    for (const IwadMarker& marker : iwad_markers) {
        if (marker.mission == expected || !lump_exists(marker.lump)) continue;
        return fmt::format(
            "\nYou are trying to use a {} IWAD file with the {}{} binary.\nThis isn't going to "
            "work.\nYou probably want to use the {}{} binary.",
            file_system::directory::game_title(marker.mission,
                                               file_system::directory::ReleaseMode::Indeterminate),
            "brem-", expected, "brem-", marker.mission);
    }
    return std::nullopt;
}

std::shared_ptr<const LumpEntry> WadSystem::lump_entry_at(std::size_t index) const {
    return index < lumps.size() ? lumps[index] : nullptr;
}

framework::Result<std::shared_ptr<const LumpEntry>> WadSystem::lump_entry_by_index(
    std::size_t index) const {
    if (auto entry = lump_entry_at(index)) return entry;
    return framework::fail(fmt::format("Could not find lump with index {}!", index));
}

std::optional<std::size_t> WadSystem::find_lump_index(std::string_view name) const {
    check_in_step();
    const auto found = name_index_.find(name);
    if (found == name_index_.end()) return std::nullopt;
    return found->second;
}

std::shared_ptr<const LumpEntry> WadSystem::find_lump_entry(std::string_view name) const {
    const auto index = find_lump_index(name);
    return index ? lumps[*index] : nullptr;
}

framework::Result<std::shared_ptr<const LumpEntry>> WadSystem::lump_entry_by_name(
    std::string_view name) const {
    if (auto entry = find_lump_entry(name)) return entry;
    return framework::fail(fmt::format("Could not find lump with name {}!", name));
}

framework::Result<std::size_t> WadSystem::lump_index(std::string_view name) const {
    if (auto index = find_lump_index(name)) return *index;
    return framework::fail(fmt::format("Could not find lump index for {}!", name));
}

bool WadSystem::lump_exists(std::string_view name) const {
    return find_lump_index(name).has_value();
}

framework::Result<LumpBytes> WadSystem::lump_by_name(std::string_view name) {
    const auto index = find_lump_index(name);
    if (!index) return framework::fail(fmt::format("Could not find lump with name {}!", name));
    return read_cached_at(*index);
}

framework::Result<LumpBytes> WadSystem::lump_by_index(std::size_t index) {
    check_in_step();
    if (index >= lumps.size())
        return framework::fail(fmt::format("Could not find lump with index {}!", index));
    return read_cached_at(index);
}

void WadPlugin::build(framework::App& app) const {
    app.insert_main_thread_resource(WadSystem{});
}

}  // namespace engine_core::wad_system
