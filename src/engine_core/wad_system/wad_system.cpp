/*
 * Gathers the lumps of several data files into one numbered list, finds them by name and reads
 * their bytes through a cache. add_file opens a file and takes it either as a WAD with a directory
 * or as one single lump; both ways end in LumpList::append, which numbers the new lumps after the
 * earlier ones. A lookup turns a name into a place in that list, where the lump added last wins,
 * and a read turns the place into a cache key and goes to the file only on a miss. lump_total
 * grows after each append, so it keeps step with the size of the list.
 */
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

// Sizes in bytes. The header is a 4-byte id, the lump count and the directory's offset; an entry
// is the lump's offset, its size and the name field.
constexpr std::size_t header_size = 12;
constexpr std::size_t directory_entry_size = 16;
constexpr std::size_t lump_name_size = 8;

// The last component, also when the path ends with a separator.
std::string last_component(const std::filesystem::path& path) {
    std::filesystem::path name = path.filename();
    // "data/maps/" has an empty filename and the parent path "data/maps", which gives "maps".
    if (name.empty()) name = path.parent_path().filename();
    return path_to_utf8(name);
}

// The text after the last "." of a file name; none when there is no ".", or when the name
// begins with its only ".".
std::optional<std::string_view> extension_of(std::string_view name) {
    // A name that ends with its "." has an empty extension, which is not the same as none:
    // add_file takes such a file as a single lump.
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
    // text[end] is the first byte dropped. Seven ASCII letters and a two-byte letter make 9 bytes;
    // with a limit of 8, text[8] is a continuation byte, so the cut moves back to 7 and drops the
    // whole letter.
    std::size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end);
}

// A lump whose presence shows which mission an IWAD belongs to.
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

namespace {

// The byte is mixed in before the multiplication, which wraps at 64 bits.
std::uint64_t fnv_step(std::uint64_t h, std::uint8_t byte) {
    return (h ^ byte) * 0x100000001B3ull;
}
constexpr std::uint64_t fnv_start = 0xCBF29CE484222325ull;

// FNV-1a over the bytes with the letters A to Z folded, as names compare.
std::size_t folded_name_hash(std::string_view name) {
    // The folding must match lump_name_equals. If "STBAR" and "stbar" had different hashes, a
    // search could start at another slot and miss the name.
    std::uint64_t h = fnv_start;
    for (const char c : name) {
        const auto byte = static_cast<std::uint8_t>(c);
        h = fnv_step(h, byte >= 'A' && byte <= 'Z' ? byte + ('a' - 'A') : byte);
    }
    return static_cast<std::size_t>(h);
}

// The marker of a name held among the long names: no held name begins with a NUL.
bool is_long_name(const std::array<char, 8>& field) {
    // An empty name is eight NULs, so it fails the second test and is not taken for a long one.
    return field[0] == '\0' && field[1] == '\x01';
}

// The place goes into the last four bytes, lowest first: 258 is stored as 2, 1, 0, 0.
std::array<char, 8> long_name_field(std::uint32_t place) {
    std::array<char, 8> field{'\0', '\x01'};
    for (int k = 0; k < 4; ++k) field[4 + k] = static_cast<char>((place >> (8 * k)) & 0xFF);
    return field;
}

// The inverse of long_name_field. Each char passes through an unsigned byte, since a negative one
// would spread its sign over the higher bits of the place.
std::uint32_t long_name_place(const std::array<char, 8>& field) {
    std::uint32_t place = 0;
    for (int k = 0; k < 4; ++k)
        place |= std::uint32_t{static_cast<std::uint8_t>(field[4 + k])} << (8 * k);
    return place;
}

// A name of at most 8 bytes as a held field: from its first byte on, padded with NULs.
std::array<char, 8> short_name_field(std::string_view name) {
    // The copy has no bound of its own; add_single_lump checks the length before it calls this.
    std::array<char, 8> field{};
    std::copy(name.begin(), name.end(), field.begin());
    return field;
}

// A directory entry's name field as held: the field must be UTF-8; the NULs at its ends go.
framework::Result<std::array<char, 8>> held_name_field(std::span<const std::uint8_t> field) {
    // The check runs over the whole field before trimming, so a bad byte after a NUL is refused as
    // well.
    FRAMEWORK_TRY(validate_utf8(field));
    std::size_t first = 0, last = field.size();
    while (first < last && field[first] == 0) ++first;
    while (last > first && field[last - 1] == 0) --last;
    // The name moves to the front and the zeros of the new array pad it. A field that starts with
    // the bytes 0 and 1 is thus held with 1 as its first byte and cannot pass for a long name's
    // marker.
    std::array<char, 8> held{};
    std::copy(field.begin() + first, field.begin() + last, held.begin());
    return held;
}

}  // namespace

// The numbers are fed in byte by byte, lowest first. The name goes in as it is held, without
// folding, so for a long name it is the marker and the place that are hashed.
std::size_t LumpKeyHash::operator()(const LumpKey& key) const {
    std::uint64_t h = fnv_start;
    for (const std::uint32_t v : {key.file, key.file_offset, key.size})
        for (int k = 0; k < 4; ++k) h = fnv_step(h, static_cast<std::uint8_t>(v >> (8 * k)));
    for (const char c : key.name) h = fnv_step(h, static_cast<std::uint8_t>(c));
    return static_cast<std::size_t>(h);
}

// The index must be below size_, which the callers ensure; with no files the step back would leave
// the list. With files starting at 0, 5, 5 and 9, index 5 finds the one at 9 and steps back to the
// second file at 5, the one that has lumps.
const LumpList::FileLumps& LumpList::file_at(std::size_t index) const {
    // The last file that starts at or before the place (a file without lumps starts where the
    // next one does).
    const auto after =
        std::upper_bound(files_.begin(), files_.end(), index,
                         [](std::size_t i, const FileLumps& f) { return i < f.first; });
    return *(after - 1);
}

// Held numbers count only the records kept, while places also count the entries past a file's end.
// If the first file has 10 lumps but holds 4, the second starts at place 10 and held number 4, so
// held number 6 is place 12.
std::size_t LumpList::place_of_held(std::uint32_t held) const {
    const auto after =
        std::upper_bound(files_.begin(), files_.end(), held,
                         [](std::uint32_t h, const FileLumps& f) { return h < f.held_first; });
    const FileLumps& file = *(after - 1);
    return file.first + (held - file.held_first);
}

// The view points into the given record or into long_names_, so it must not be kept across an
// append, which can move the records.
std::string_view LumpList::name_of(const HeldLump& lump) const {
    if (is_long_name(lump.name)) return long_names_[long_name_place(lump.name)];
    // Counting back from the end keeps a NUL inside the name: "AB\0CD" padded with three NULs has
    // length 5. A name of eight bytes needs no NUL at all.
    std::size_t length = lump.name.size();
    while (length > 0 && lump.name[length - 1] == '\0') --length;
    return std::string_view(lump.name.data(), length);
}

std::string_view LumpList::held_name(std::uint32_t held) const {
    return name_of(held_[held]);
}

std::string_view LumpList::name(std::size_t index) const {
    const FileLumps& file = file_at(index);
    const std::size_t k = index - file.first;
    // A place beyond the held records is an entry wholly past the file's end, and its name is
    // empty.
    return k < file.held ? held_name(file.held_first + static_cast<std::uint32_t>(k))
                         : std::string_view{};
}

// Each call builds a new entry, so two entries for the same lump are different objects and have to
// be compared by value.
const LumpList::Entry LumpList::operator[](std::size_t index) const {
    const FileLumps& file = file_at(index);
    const std::size_t k = index - file.first;
    if (k >= file.held) return std::make_shared<const LumpEntry>(LumpEntry{"", file.file, 0, 0});
    const HeldLump& lump = held_[file.held_first + k];
    return std::make_shared<const LumpEntry>(
        LumpEntry{std::string(name_of(lump)), file.file, lump.size, lump.file_offset});
}

// Enters a held name into a table with linear probing, and returns true if the name is new there.
// A slot stores the held number plus one, so 0 can mean free. The table's size must be a power of
// two for the mask to work, and one slot must be free or the loop would not end; append sees to
// both.
bool LumpList::index_name(std::vector<std::uint32_t>& table, std::uint32_t held) const {
    const std::string_view name = held_name(held);
    const std::size_t mask = table.size() - 1;
    for (std::size_t at = folded_name_hash(name) & mask;; at = (at + 1) & mask) {
        std::uint32_t& slot = table[at];
        if (slot == 0) {
            slot = held + 1;
            return true;
        }
        if (lump_name_equals(held_name(slot - 1), name)) {
            // The later lump takes over the slot, which is how a file added later replaces lumps
            // of the same name.
            slot = held + 1;
            return false;
        }
    }
}

std::optional<std::size_t> LumpList::find(std::string_view name) const {
    // Empty names are not in the index; append keeps the place of the last one apart.
    if (name.empty()) return last_empty_;
    // With an empty index the mask would wrap to the largest number and the loop would read
    // outside the table.
    if (index_.empty()) return std::nullopt;
    const std::size_t mask = index_.size() - 1;
    for (std::size_t at = folded_name_hash(name) & mask;; at = (at + 1) & mask) {
        const std::uint32_t slot = index_[at];
        // Slots are never freed, so a free one proves that the name is not further along.
        if (slot == 0) return std::nullopt;
        if (lump_name_equals(held_name(slot - 1), name)) return place_of_held(slot - 1);
    }
}

// Builds the key straight from the held record, without making an entry. The entries past the end
// of a file all share one key, with zeros and an empty name.
LumpKey LumpList::key(std::size_t index) const {
    const FileLumps& file = file_at(index);
    const std::size_t k = index - file.first;
    if (k >= file.held) return LumpKey{file.identity, 0, 0, {}};
    const HeldLump& lump = held_[file.held_first + k];
    return LumpKey{file.identity, lump.file_offset, lump.size, lump.name};
}

// Finds the key for an entry that may not come from this list. A file matches if it is the same
// object or has the same path and size, the rule that comparing entries follows too.
std::optional<LumpKey> LumpList::key_of(const LumpEntry& entry) const {
    if (!entry.file) return std::nullopt;
    const auto same_file = [&entry](const FileLumps& f) {
        return f.file == entry.file ||
               (f.file->path == entry.file->path && f.file->size == entry.file->size);
    };
    const auto first = std::find_if(files_.begin(), files_.end(), same_file);
    if (first == files_.end()) return std::nullopt;
    // Walks the files of that identity: only entries made elsewhere come this way.
    for (const FileLumps& file : files_) {
        if (file.identity != first->identity) continue;
        for (std::uint32_t k = 0; k < file.held; ++k) {
            const HeldLump& lump = held_[file.held_first + k];
            // The name is compared exactly here, with no folding of case.
            if (lump.file_offset == entry.file_offset && lump.size == entry.size &&
                name_of(lump) == entry.name)
                return LumpKey{file.identity, lump.file_offset, lump.size, lump.name};
        }
        // Such a file has entries that are counted but not held, and an entry of zeros without a
        // name is one of them.
        if (file.count > file.held && entry.name.empty() && entry.size == 0 &&
            entry.file_offset == 0)
            return LumpKey{file.identity, 0, 0, {}};
    }
    return std::nullopt;
}

// `count` is the number of lumps declared and may exceed the records in `held`; the rest become
// empty lumps after them. A long name, if given, is set on every record, so it is meant for a file
// with a single lump.
void LumpList::append(std::shared_ptr<WadFile> file, std::vector<HeldLump>&& held,
                      std::size_t count, std::optional<std::string> long_name) {
    // Everything that allocates comes first, so that running out of memory changes nothing.
    const auto held_first = static_cast<std::uint32_t>(held_.size());
    // A file added again takes the identity of its first appearance, so both share cache keys: the
    // files A, B, A get 0, 1, 0.
    std::uint32_t identity = static_cast<std::uint32_t>(files_.size());
    for (const FileLumps& f : files_) {
        if (f.file == file || (f.file->path == file->path && f.file->size == file->size)) {
            identity = f.identity;
            break;
        }
    }
    // With the room reserved here, the push_back at the end does not allocate.
    files_.reserve(files_.size() + 1);
    if (long_name) {
        // Each long name is stored once, so equal names get equal fields, and keys can compare the
        // fields alone. The place is worked out before the push_back, which may invalidate the
        // iterator; for a new name it is the index that the name is about to get.
        auto same = std::find(long_names_.begin(), long_names_.end(), *long_name);
        const auto place = static_cast<std::uint32_t>(same - long_names_.begin());
        if (same == long_names_.end()) long_names_.push_back(std::move(*long_name));
        for (HeldLump& lump : held) lump.name = long_name_field(place);
    }
    const auto held_count = static_cast<std::uint32_t>(held.size());
    // The first file's records are taken as they are; later ones are copied after them.
    if (!held_.empty()) held_.reserve(held_.size() + held_count);
    // At most three quarters of the index's slots are taken.
    std::vector<std::uint32_t> grown;
    // Every new record is counted as a new name, which is the most there can be, so the insertions
    // below still find a free slot. A table of 16 slots serves 12 names; the 13th makes it 32.
    const std::size_t names = indexed_names_ + held_count;
    if (names * 4 > index_.size() * 3) {
        std::size_t slots = 16;
        while (names * 4 > slots * 3) slots *= 2;
        // The mask changes with the size, so each name has to be placed afresh instead of being
        // copied to its old slot.
        grown.assign(slots, 0);
        for (const std::uint32_t slot : index_)
            if (slot != 0) index_name(grown, slot - 1);
    }

    // The new records must be in held_ before they are indexed, because index_name reads their
    // names from there.
    if (held_.empty()) {
        held_.swap(held);
    } else {
        held_.insert(held_.end(), held.begin(), held.end());
    }
    if (!grown.empty()) index_.swap(grown);
    for (std::uint32_t k = 0; k < held_count; ++k) {
        const std::uint32_t at = held_first + k;
        if (held_name(at).empty()) {
            last_empty_ = size_ + k;
        } else if (index_name(index_, at)) {
            ++indexed_names_;
        }
    }
    // The entries that are only counted come after the held ones, so the last of them is the last
    // empty lump: with 10 lumps before, 5 declared and 3 held, that is place 14.
    if (count > held_count) last_empty_ = size_ + count - 1;
    // size_ still excludes this file, so it is the place of its first lump; it may grow only after
    // this.
    files_.push_back(FileLumps{std::move(file), size_, count, held_first, held_count, identity});
    size_ += count;
}

// Two entries without a file can be equal, but one with a file never equals one without.
bool operator==(const LumpEntry& a, const LumpEntry& b) {
    if (a.name != b.name || a.size != b.size || a.file_offset != b.file_offset) return false;
    if (a.file == b.file) return true;
    return a.file && b.file && a.file->path == b.file->path && a.file->size == b.file->size;
}

namespace {

framework::Result<void> check_read(const LumpEntry& entry, std::size_t got) {
    if (got < entry.size)
        return framework::fail(
            fmt::format("W_ReadLump: only read {} of {} on lump {}", got, entry.size, entry.name));
    return {};
}

}  // namespace

// The buffer's length, not the entry's size, sets how many bytes are asked for, so a buffer
// shorter than the lump ends in an error after it has been filled. The entry must have a file.
framework::Result<void> read_lump(const LumpEntry& entry, std::span<std::uint8_t> buffer) {
    FRAMEWORK_TRY_ASSIGN(auto got, read_at(*entry.file, entry.file_offset, buffer));
    return check_read(entry, got);
}

namespace {

// The entry's bytes from its file. No more than the file holds past the offset can arrive, so a
// directory entry claiming more never makes the buffer larger than the file; a buffer that
// large may still not be had, which is an error of the read.
framework::Result<LumpBytes> read_whole_lump(const LumpEntry& entry) {
    // The comparison keeps the unsigned subtraction from wrapping when the offset lies past the
    // end. With a file of 100 bytes, an offset of 90 and a claimed size of 50, a buffer of 10 is
    // read, and check_read then reports 10 of 50.
    const std::size_t available =
        entry.file->size > entry.file_offset ? entry.file->size - entry.file_offset : 0;
    const std::size_t length = std::min(entry.size, available);
    try {
        std::vector<std::uint8_t> bytes(length);
        FRAMEWORK_TRY_ASSIGN(auto got, read_at(*entry.file, entry.file_offset, bytes));
        FRAMEWORK_TRY(check_read(entry, got));
        return std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
    } catch (const std::bad_alloc&) {
        return framework::fail(fmt::format("W_ReadLump: not enough memory for {} bytes of lump {}",
                                           length, entry.name));
    }
}

}  // namespace

// A failed read is not stored, so the next request tries the file again. The caller shares
// ownership of the bytes and can go on using them whatever the cache does with its own reference.
framework::Result<LumpBytes> WadSystem::fill_cache(const LumpKey& key, const LumpEntry& entry) {
    auto bytes = read_whole_lump(entry);
    if (!bytes) return bytes;
    ++cache_fills;
    lump_cache.insert(key, *bytes, (*bytes)->size());
    return bytes;
}

// The index must be in range. The entry, with its copy of the name, is made only when the cache
// does not have the key.
framework::Result<LumpBytes> WadSystem::read_cached_at(std::size_t index) {
    const LumpKey key = lumps.key(index);
    if (const LumpBytes* cached = lump_cache.get(key)) return *cached;
    return fill_cache(key, *lumps[index]);
}

framework::Result<LumpBytes> WadSystem::read_lump_cached(
    const std::shared_ptr<const LumpEntry>& entry) {
    if (const auto key = lumps.key_of(*entry)) {
        if (const LumpBytes* cached = lump_cache.get(*key)) return *cached;
        return fill_cache(*key, *entry);
    }
    // An entry that matches nothing in the list has no key, so it is read from its file each time.
    return read_whole_lump(*entry);
}

// Opening comes before the look at the extension, so a missing file is reported as one that could
// not be opened. The extension alone, not the content, decides between a WAD and a single lump.
framework::Result<std::shared_ptr<WadFile>> WadSystem::add_file(
    const std::filesystem::path& given) {
    const std::optional<std::string> valid = text::path_to_valid_utf8(given);
    if (!valid)
        return framework::fail(fmt::format(
            "Error while checking reload hack: {} is not valid unicode.", path_to_utf8(given)));
    const std::string& text = *valid;
    std::filesystem::path path = given;
    if (text.starts_with('~')) {
        // Only one file can carry the "~", because there is a single reload_file to hold it.
        if (reload_file)
            return framework::fail(
                "Prefixing a WAD filename with '~' indicates that the WAD should be reloaded\n"
                "on each level restart, for use by level authors for rapid development. You\n"
                "can only reload one WAD file, and it must be the last file in the --file list.");
        reload_file = given;
        // lump_total does not count this file yet, so it is the place that the file's first lump
        // will get.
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
        FRAMEWORK_TRY(add_single_lump(file));
    }
    return file;
}

// append casts its counts to 32 bits without a check, so both ways of adding a file ask here
// first. Subtracting from the limit avoids a sum that could overflow.
framework::Result<void> WadSystem::check_room(const std::filesystem::path& path,
                                              std::size_t held) const {
    if (held <= max_held_lumps - lumps.held_count()) return {};
    return framework::fail(fmt::format(
        "Error while adding WAD file: {} holds {} lumps, more than the {} that the lump directory "
        "can take in all",
        path_to_utf8(path), held, max_held_lumps));
}

// Checks the header, works out how much of the directory lies inside the file, collects its
// entries and hands them to the list in one append. An error before that append leaves the list as
// it was.
framework::Result<void> WadSystem::add_wad_lumps(const std::shared_ptr<WadFile>& file) {
    const std::string path = path_to_utf8(file->path);
    std::array<std::uint8_t, header_size> header{};  // bytes past the end of the file stay 0
    // A short read is not an error here: an empty file leaves an id of four NULs, which is valid
    // UTF-8 and is then refused by the id test.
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
    // that begin inside the file are read and held; those wholly past its end are all the same
    // empty lump, and only counted.
    const std::size_t declared = std::size_t(count) * directory_entry_size;
    // With 100 entries declared (1600 bytes) at offset 900 of a 1000-byte file, 100 bytes are
    // present. Rounding up gives 7 held entries, the last with only 4 bytes of its own, and the
    // other 93 are just counted.
    const std::size_t present = directory_offset < file->size
                                    ? std::min<std::size_t>(declared, file->size - directory_offset)
                                    : 0;
    const std::size_t held_count = (present + directory_entry_size - 1) / directory_entry_size;
    FRAMEWORK_TRY(check_room(file->path, held_count));

    try {
        std::vector<HeldLump> held;
        held.reserve(held_count);
        // Read in blocks, so that the file's directory is never held twice.
        constexpr std::size_t block_entries = 4096;
        std::vector<std::uint8_t> block(std::min(held_count, block_entries) * directory_entry_size);
        for (std::size_t done = 0; done < held_count;) {
            const std::size_t n = std::min(block_entries, held_count - done);
            const auto bytes = std::span(block).first(n * directory_entry_size);
            // The block is reused, so without this a short read would leave bytes of the block
            // before in the last entry.
            std::fill(bytes.begin(), bytes.end(), std::uint8_t{0});
            // The sum stays inside the file, because `done` is below held_count and each held
            // entry begins before the file's end; the file's size limit keeps it within 32 bits.
            FRAMEWORK_TRY(read_at(
                *file, directory_offset + static_cast<std::uint32_t>(done * directory_entry_size),
                bytes));
            for (std::size_t at = 0; at < bytes.size(); at += directory_entry_size) {
                const auto entry = bytes.subspan(at, directory_entry_size);
                auto name = held_name_field(entry.subspan(8, lump_name_size));
                // One bad name refuses the whole file.
                if (!name)
                    return framework::fail(
                        fmt::format("Failed while retrieving lump name: {}", name.error()));
                // Offset and size are taken as the directory gives them; read_whole_lump limits
                // them to the file when the lump is read.
                held.push_back(HeldLump{le_u32(entry, 0), le_u32(entry, 4), *name});
            }
            done += n;
        }
        // The list gets the declared count, not the held one, so the places of later files match
        // the directories as written.
        lumps.append(file, std::move(held), static_cast<std::size_t>(count));
    } catch (const std::bad_alloc&) {
        return framework::fail(fmt::format(
            "Error while adding WAD file: not enough memory for the directory of {} ({} lumps)",
            path, held_count));
    }
    lump_total += static_cast<std::uint32_t>(count);
    return {};
}

// Makes the whole file one lump, named after the file with its extension, cut to eight bytes and
// then upper-cased: "demo1.lmp" becomes "DEMO1.LM".
framework::Result<void> WadSystem::add_single_lump(const std::shared_ptr<WadFile>& file) {
    const std::string full = last_component(file->path);
    // A cut never splits a character.
    const std::string_view name = cut_utf8(full, lump_name_size);
    if (name.size() < full.size()) {
        fmt::print("Warning: Truncated '{}' lump name to '{}'.\n", full, name);
        std::fflush(stdout);
    }
    FRAMEWORK_TRY(check_room(file->path, 1));
    std::string upper = to_unicode_upper(name);
    try {
        std::vector<HeldLump> held(1, HeldLump{0, file->size, {}});
        std::optional<std::string> long_name;
        // Upper-casing can lengthen a name that was already cut. U+0149 has two bytes and its
        // upper case three, so four of them grow from 8 bytes to 12 and go in as a long name.
        if (upper.size() <= lump_name_size) {
            held[0].name = short_name_field(upper);
        } else {
            long_name = std::move(upper);
        }
        lumps.append(file, std::move(held), 1, std::move(long_name));
    } catch (const std::bad_alloc&) {
        return framework::fail(fmt::format("Error while adding WAD file: not enough memory for {}",
                                           path_to_utf8(file->path)));
    }
    lump_total += 1;
    return {};
}

// Looks for a marker lump of any mission but the expected one, and returns the message for the
// first found in the table's order. No value means that no such lump was found.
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

// The range is checked here because the list's own operator does not do it; a place past the end
// gives null.
std::shared_ptr<const LumpEntry> WadSystem::lump_entry_at(std::size_t index) const {
    return index < lumps.size() ? lumps[index] : nullptr;
}

framework::Result<std::shared_ptr<const LumpEntry>> WadSystem::lump_entry_by_index(
    std::size_t index) const {
    if (auto entry = lump_entry_at(index)) return entry;
    return framework::fail(fmt::format("Could not find lump with index {}!", index));
}

std::optional<std::size_t> WadSystem::find_lump_index(std::string_view name) const {
    return lumps.find(name);
}

// Null when no lump has the name; with several, the one added last.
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

// Goes through the place and not through an entry, which spares the walk over the records that
// key_of makes.
framework::Result<LumpBytes> WadSystem::lump_by_name(std::string_view name) {
    const auto index = find_lump_index(name);
    if (!index) return framework::fail(fmt::format("Could not find lump with name {}!", name));
    return read_cached_at(*index);
}

framework::Result<LumpBytes> WadSystem::lump_by_index(std::size_t index) {
    // read_cached_at relies on this check, since the key is looked up without one.
    if (index >= lumps.size())
        return framework::fail(fmt::format("Could not find lump with index {}!", index));
    return read_cached_at(index);
}

// The resource starts without lumps; they come with later calls of add_file.
void WadPlugin::build(framework::App& app) const {
    app.insert_main_thread_resource(WadSystem{});
}

}  // namespace engine_core::wad_system
