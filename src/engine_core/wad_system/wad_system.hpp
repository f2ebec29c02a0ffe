#pragma once
// The lump directory: every lump of every added file, in the order of adding, with lookups by
// name and by index and reads through a weighted lump cache.
//
// Files are WAD files (header, lump data, directory of 16-byte entries) or single files that
// become one lump each. A lookup by name finds the lump added last of that name, so a lump added
// later replaces an earlier one; names compare with the letters A to Z folded only. An index by
// name, kept as lumps are added, answers those lookups without walking the directory, and the
// cache is probed by a lump's place in the directory, so a repeated read hashes no path.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <iterator>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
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

// One directory entry, shared by the directory, the lump cache and callers.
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

struct LumpEntryHash {
    std::size_t operator()(const std::shared_ptr<const LumpEntry>& entry) const;
};
struct LumpEntryEqual {
    bool operator()(const std::shared_ptr<const LumpEntry>& a,
                    const std::shared_ptr<const LumpEntry>& b) const {
        return *a == *b;
    }
};

// Names hashed and compared with the letters A to Z folded, every other byte as it is; lookups
// take a string_view, so probing allocates nothing.
struct LumpNameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view name) const;
};
struct LumpNameEqual {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const { return lump_name_equals(a, b); }
};

// A cache slot: the directory index of the first entry equal by value to the one read, so equal
// entries (the same file added twice) share their cached bytes.
using LumpSlot = std::uint32_t;
using LumpCache = WeightedCache<LumpSlot, LumpBytes>;

// Lump data by entry, weighted by byte length: 6 MiB, of which 0.97 for frequently read lumps.
inline constexpr std::uint64_t lump_cache_capacity = 0x600000;
inline constexpr double lump_cache_hot_share = 0.97;
inline constexpr std::size_t lump_cache_expected_items = 500;

// Fills the buffer from the lump's offset (uncached); fails when fewer than the lump's size
// arrive. The entry's size comes from the file's directory: a caller sizing the buffer by it
// should first check it against the file's size.
framework::Result<void> read_lump(const LumpEntry& entry, std::span<std::uint8_t> buffer);

// The lump directory in load order; a lump's index is its place. A directory may declare
// entries beyond the end of its file, and all of those are alike (no name, offset 0, size 0): a
// run of them is held as one entry and a count, so the list's memory stays bounded by what the
// files hold, however many lumps a header declares.
class LumpList {
  public:
    using Entry = std::shared_ptr<const LumpEntry>;

    class const_iterator {
      public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = Entry;
        using difference_type = std::ptrdiff_t;
        using pointer = const Entry*;
        using reference = const Entry&;

        const_iterator() = default;
        const_iterator(const LumpList* list, std::size_t index) : list_(list), index_(index) {}
        reference operator*() const { return (*list_)[index_]; }
        pointer operator->() const { return &(*list_)[index_]; }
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
    // The entry at a place below size(); for a place in a run, the run's one entry.
    const Entry& operator[](std::size_t index) const;
    Entry& operator[](std::size_t index) { return slots_[slot_of(index)]; }
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size_}; }

    void push_back(Entry entry);
    // Appends `count` places that all hold the same entry.
    void push_repeated(Entry entry, std::size_t count);

    // The storage slot of a place: one per entry held on its own, one per run. What is kept per
    // entry beside the list is kept per slot, so that it stays as small as the list.
    std::size_t slot_of(std::size_t index) const;
    std::size_t slot_count() const { return slots_.size(); }

  private:
    // A slot that stands for `count` places from `first` on.
    struct Run {
        std::size_t slot;
        std::size_t first;
        std::size_t count;
    };

    std::vector<Entry> slots_;  // one per entry, one per run
    std::vector<Run> runs_;     // in place order
    std::size_t size_ = 0;
};

struct WadSystem {
    // A directory whose size in bytes does not fit in 32 bits cannot lie in a data file.
    static constexpr std::int32_t max_lump_count = 0x0FFFFFFF;
    // A patch file may hold at most this many lumps.
    static constexpr std::int32_t pwad_lump_limit = 4046;

    LumpCache lump_cache{lump_cache_capacity, lump_cache_hot_share, lump_cache_expected_items};
    // Lumps read from their file into the cache so far: a frame that fills the cache allocates.
    std::uint64_t cache_fills = 0;
    // Load order; the place is the index. Only add_file appends to it, keeping the name index and
    // the cache slots in step (a lookup stops the program if they are not).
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
    framework::Result<void> add_wad_lumps(const std::shared_ptr<WadFile>& file);
    void add_single_lump(const std::shared_ptr<WadFile>& file);
    // Appends entries to the directory with their index and cache entries.
    void append_lumps(std::span<const std::shared_ptr<const LumpEntry>> entries);
    // Appends `count` places holding the same entry, as one slot.
    void append_repeated(const std::shared_ptr<const LumpEntry>& entry, std::size_t count);
    framework::Result<LumpBytes> read_cached_at(std::size_t index);
    void check_in_step() const;

    // Folded name -> index of the last lump of that name.
    std::unordered_map<std::string, std::size_t, LumpNameHash, LumpNameEqual> name_index_;
    // Per slot of `lumps`, its cache slot.
    std::vector<LumpSlot> cache_slots_;
    // Entry value -> the first index holding it; used when adding and by read_lump_cached.
    std::unordered_map<std::shared_ptr<const LumpEntry>, LumpSlot, LumpEntryHash, LumpEntryEqual>
        first_equal_;
};

// Inserts an empty WadSystem as a main-thread-only resource; no file is opened here.
struct WadPlugin {
    void build(framework::App& app) const;
};

}  // namespace engine_core::wad_system
