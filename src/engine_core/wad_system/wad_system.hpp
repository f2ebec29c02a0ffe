#pragma once
// The lump directory: every lump of every added file, in the order of adding, with lookups by
// name and by index and reads through a weighted lump cache.
//
// Files are WAD files (header, lump data, directory of 16-byte entries) or single files that
// become one lump each. Name lookups walk the directory from its end, so a lump added later
// replaces an earlier one of the same name; names compare with the letters A to Z folded only.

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

using LumpCache =
    WeightedCache<std::shared_ptr<const LumpEntry>, LumpBytes, LumpEntryHash, LumpEntryEqual>;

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
    // The entry at a place below size().
    const Entry& operator[](std::size_t index) const;
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size_}; }

    void push_back(Entry entry);
    // Appends `count` places that all hold the same entry.
    void push_repeated(Entry entry, std::size_t count);

    // The last place whose entry satisfies `match`; each run of a repeated entry is tested once.
    template <class Match>
    std::optional<std::size_t> find_last(Match&& match) const {
        std::size_t next = size_;  // one past the places of slot s
        std::size_t run = runs_.size();
        for (std::size_t s = slots_.size(); s-- > 0;) {
            std::size_t first = next - 1;
            if (run > 0 && runs_[run - 1].slot == s) {
                --run;
                first = runs_[run].first;
            }
            if (match(*slots_[s])) return next - 1;
            next = first;
        }
        return std::nullopt;
    }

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
    LumpList lumps;  // load order; the place is the index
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
    // error and is not cached.
    framework::Result<LumpBytes> read_lump_cached(const std::shared_ptr<const LumpEntry>& entry);
    framework::Result<LumpBytes> lump_by_name(std::string_view name);
    framework::Result<LumpBytes> lump_by_index(std::size_t index);

  private:
    framework::Result<void> add_wad_lumps(const std::shared_ptr<WadFile>& file);
    void add_single_lump(const std::shared_ptr<WadFile>& file);
};

// Inserts an empty WadSystem as a main-thread-only resource; no file is opened here.
struct WadPlugin {
    void build(framework::App& app) const;
};

}  // namespace engine_core::wad_system
