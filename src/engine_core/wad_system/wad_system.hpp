#pragma once
// The lump directory: every lump of every added file, in the order of adding, with lookups by
// name and by index and reads through a weighted lump cache.
//
// Files are WAD files (header, lump data, directory of 16-byte entries) or single files that
// become one lump each. A lookup by name finds the lump added last of that name, so a lump added
// later replaces an earlier one; names compare with the letters A to Z folded only. The directory
// is held compactly: 16 bytes per lump, like the file's own entry, and a hash index of 4-byte
// slots by name; entries are handed out as LumpEntry values made on request.

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <iterator>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine_core/file_system/directory.hpp"
#include "engine_core/wad_system/lump_name.hpp"
#include "engine_core/wad_system/wad_file.hpp"
#include "engine_core/wad_system/weighted_cache.hpp"
#include "framework/result.hpp"

namespace framework {
class App;
}

namespace engine_core::wad_system {

// One directory entry, as handed to callers. The directory makes it on request, so keep the
// pointer, not a reference into it, for as long as the entry is used.
struct LumpEntry {
    std::string name;
    std::shared_ptr<WadFile> file;
    std::size_t size = 0;  // bytes
    std::uint32_t file_offset = 0;
};

// Entries compare by value: name, file (its path and size), size and offset.
bool operator==(const LumpEntry& a, const LumpEntry& b);

// A lump's bytes, shared read-only with every caller.
using LumpBytes = std::shared_ptr<const std::vector<std::uint8_t>>;

// A lump as the directory holds it: 16 bytes, like the file's own entry.
struct HeldLump {
    std::uint32_t file_offset = 0;
    std::uint32_t size = 0;
    // The name, from the start of the field, padded with NULs; a held name never begins with a
    // NUL. A longer name (a single-lump file's, upper-cased) is held apart, and the field then
    // reads NUL, 1, two NULs and the name's place among the long names.
    std::array<char, 8> name{};
};

// What the cache knows a lump by: its value, with the file told by its first added copy (the
// same path and size), so that equal entries share their cached bytes.
struct LumpKey {
    std::uint32_t file = 0;
    std::uint32_t file_offset = 0;
    std::uint32_t size = 0;
    std::array<char, 8> name{};
    bool operator==(const LumpKey&) const = default;
};
struct LumpKeyHash {
    std::size_t operator()(const LumpKey& key) const;
};
using LumpCache = WeightedCache<LumpKey, LumpBytes, LumpKeyHash>;

// Lump data by entry, weighted by byte length: 6 MiB, of which 0.97 for frequently read lumps.
inline constexpr std::uint64_t lump_cache_capacity = 0x600000;
inline constexpr double lump_cache_hot_share = 0.97;
inline constexpr std::size_t lump_cache_expected_items = 500;

// Fills the buffer from the lump's offset (uncached); fails when fewer than the lump's size
// arrive. The entry's size comes from the file's directory: a caller sizing the buffer by it
// should first check it against the file's size.
framework::Result<void> read_lump(const LumpEntry& entry, std::span<std::uint8_t> buffer);

// The lump directory in load order; a lump's index is its place. Each file's lumps are held as
// 16-byte records; a directory may declare entries beyond the end of its file, and those are all
// alike (no name, offset 0, size 0), so they are counted, not held: the memory stays bounded by
// what the files hold, however many lumps a header declares. Names are found through an
// open-addressing index of held records; walks over the lumps should use find_first, which
// passes over the empty entries past the end of a file at once.
class LumpList {
  public:
    using Entry = std::shared_ptr<const LumpEntry>;

    // Hands out entries by value (made on request).
    class const_iterator {
      public:
        using iterator_category = std::input_iterator_tag;
        using value_type = Entry;
        using difference_type = std::ptrdiff_t;
        using reference = Entry;

        const_iterator() = default;
        const_iterator(const LumpList* list, std::size_t index) : list_(list), index_(index) {}
        Entry operator*() const { return (*list_)[index_]; }
        const_iterator& operator++() {
            ++index_;
            return *this;
        }
        const_iterator operator++(int) {
            const_iterator before = *this;
            ++index_;
            return before;
        }
        bool operator==(const const_iterator& other) const { return index_ == other.index_; }

      private:
        const LumpList* list_ = nullptr;
        std::size_t index_ = 0;
    };

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    // The entry at a place below size(), made on request (a copy: assigning to it changes
    // nothing, so it is const).
    const Entry operator[](std::size_t index) const;
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size_}; }

    // The name at a place below size(), without making an entry.
    std::string_view name(std::size_t index) const;
    // The place of the last lump of that name (A to Z folded), or nothing.
    std::optional<std::size_t> find(std::string_view name) const;
    // The first place whose name passes the test, walking in load order; the empty entries past
    // the end of a file are tested once for all of them.
    template <class Test>
    std::optional<std::size_t> find_first(Test&& test) const {
        for (const FileLumps& file : files_) {
            for (std::uint32_t k = 0; k < file.held; ++k)
                if (test(held_name(file.held_first + k))) return file.first + k;
            if (file.count > file.held && test(std::string_view{})) return file.first + file.held;
        }
        return std::nullopt;
    }

    // The cache's key of the lump at a place below size().
    LumpKey key(std::size_t index) const;
    // The key of an entry equal by value to one in the list, or nothing.
    std::optional<LumpKey> key_of(const LumpEntry& entry) const;

    // Appends one file's lumps: `held` in directory order, then `count - held` empty entries
    // past the end of the file; `long_name` is the name of a single-lump file whose name does
    // not fit in 8 bytes (its record's name is then ignored). Throws std::bad_alloc when memory
    // runs out, leaving the list as it was.
    void append(std::shared_ptr<WadFile> file, std::vector<HeldLump>&& held, std::size_t count,
                std::optional<std::string> long_name = std::nullopt);

    // Memory held per lump, for the checks of the directory's size.
    std::size_t held_count() const { return held_.size(); }
    std::size_t index_slots() const { return index_.size(); }

  private:
    struct FileLumps {
        std::shared_ptr<WadFile> file;
        std::size_t first = 0;         // place of its first lump
        std::size_t count = 0;         // lumps it declares
        std::uint32_t held_first = 0;  // its first record in held_
        std::uint32_t held = 0;        // records held; the rest are empty
        std::uint32_t identity = 0;    // the first added file of the same path and size
    };

    const FileLumps& file_at(std::size_t index) const;
    std::size_t place_of_held(std::uint32_t held) const;
    std::string_view held_name(std::uint32_t held) const;
    std::string_view name_of(const HeldLump& lump) const;
    // Puts a held record into an index table of a power-of-two size (0 marks a free slot, else
    // the record's place in held_ plus 1): the later of two equal names takes the slot.
    // Returns true when the name was not in the table yet.
    bool index_name(std::vector<std::uint32_t>& table, std::uint32_t held) const;

    std::vector<HeldLump> held_;
    std::vector<FileLumps> files_;
    std::vector<std::string> long_names_;
    std::vector<std::uint32_t> index_;       // by name, over held_; its size is a power of two
    std::size_t indexed_names_ = 0;          // distinct names in index_
    std::optional<std::size_t> last_empty_;  // the place of the last lump with an empty name
    std::size_t size_ = 0;
};

struct WadSystem {
    // A directory whose size in bytes does not fit in 32 bits cannot lie in a data file.
    static constexpr std::int32_t max_lump_count = 0x0FFFFFFF;
    // The most directory entries held, of all files together: far more than any data file has,
    // and little memory (about 24 bytes each).
    static constexpr std::size_t max_held_lumps = std::size_t{1} << 20;
    // A patch file may hold at most this many lumps.
    static constexpr std::int32_t pwad_lump_limit = 4046;

    LumpCache lump_cache{lump_cache_capacity, lump_cache_hot_share, lump_cache_expected_items};
    // Lumps read from their file into the cache so far: a frame that fills the cache allocates.
    std::uint64_t cache_fills = 0;
    // Load order; the place is the index. Only add_file appends to it.
    LumpList lumps;
    // The one file added with the reload prefix, as written, with its "~".
    std::optional<std::filesystem::path> reload_file;
    std::uint32_t lump_total = 0;         // header counts of the WAD files, 1 per single lump
    std::uint32_t reload_first_lump = 0;  // lump_total when the reload file was added

    // Adds all lumps of one file at the end of the directory. On an error the directory stays as
    // it was (the reload fields excepted).
    framework::Result<std::shared_ptr<WadFile>> add_file(const std::filesystem::path& path);

    // The text of the wrong-game message when the directory holds the marker lump of a sibling
    // game other than the expected one.
    std::optional<std::string> check_iwad_mission(file_system::directory::MissionId expected) const;

    std::shared_ptr<const LumpEntry> lump_entry_at(std::size_t index) const;
    framework::Result<std::shared_ptr<const LumpEntry>> lump_entry_by_index(
        std::size_t index) const;
    std::shared_ptr<const LumpEntry> find_lump_entry(std::string_view name) const;
    framework::Result<std::shared_ptr<const LumpEntry>> lump_entry_by_name(
        std::string_view name) const;
    std::optional<std::size_t> find_lump_index(std::string_view name) const;
    framework::Result<std::size_t> lump_index(std::string_view name) const;
    bool lump_exists(std::string_view name) const;

    // The lump's bytes from the cache, or read from its file and cached. A short read is an
    // error and is not cached. An entry that is not in the directory is read without caching.
    framework::Result<LumpBytes> read_lump_cached(const std::shared_ptr<const LumpEntry>& entry);
    framework::Result<LumpBytes> lump_by_name(std::string_view name);
    framework::Result<LumpBytes> lump_by_index(std::size_t index);

  private:
    // Fails when the directory cannot take `held` more entries.
    framework::Result<void> check_room(const std::filesystem::path& path, std::size_t held) const;
    framework::Result<void> add_wad_lumps(const std::shared_ptr<WadFile>& file);
    framework::Result<void> add_single_lump(const std::shared_ptr<WadFile>& file);
    framework::Result<LumpBytes> read_cached_at(std::size_t index);
    // Reads the entry's bytes and keeps them under the key.
    framework::Result<LumpBytes> fill_cache(const LumpKey& key, const LumpEntry& entry);
};

// Inserts an empty WadSystem as a main-thread-only resource; no file is opened here.
struct WadPlugin {
    void build(framework::App& app) const;
};

}  // namespace engine_core::wad_system
