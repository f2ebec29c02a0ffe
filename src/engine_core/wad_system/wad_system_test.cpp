/*
 * Checks the lump directory, its name lookups and its cached reads against real files that each
 * test writes into a folder of its own. Well-formed WADs come from the shared writer, while broken
 * directories are put together byte by byte from a header and raw entries, so a test can make the
 * declared count, offset and size disagree with what the file holds. The usual path is to write a
 * file, add it, then compare entries, indices, bytes or the exact error text. Order matters within
 * a test, because each added file continues the indices of the one before and can shadow its
 * names. Table-driven tests therefore build a fresh WadSystem per case wherever a successful add
 * would spill into the next case.
 */
#include "engine_core/wad_system/wad_system.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <string>
#include <vector>

#include "engine_core/text/text.hpp"
#include "framework/app.hpp"
#include "testing/wad_writer.hpp"

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include "engine_core/sys/windows/system_error.hpp"
#else
#include <sys/resource.h>
#include <sys/stat.h>
#endif

namespace engine_core::wad_system {
namespace {

namespace fs = std::filesystem;
using file_system::directory::MissionId;

using testing_support::Bytes;
using testing_support::TestLump;
using testing_support::WadKind;

// The value of a result, or nothing on an error.
template <class T>
std::optional<T> ok(framework::Result<T> result) {
    // Moves the value out, so the result passed in is spent. An error becomes nothing and its text
    // is lost, which is why tests that care about the text look at the result itself.
    return result ? std::optional<T>(std::move(*result)) : std::nullopt;
}

// Copies the characters without a terminating NUL, so the byte count equals the length of the
// text.
Bytes bytes_of(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

// A WAD header followed by raw directory bytes, for directories the writer cannot produce.
Bytes wad_header(std::string_view id, std::int32_t count, std::uint32_t directory_offset) {
    // The id is copied as given, neither padded nor checked. With a four-byte id the header is 12
    // bytes long, which is why directories placed right behind it use the offset 12; a shorter or
    // longer id would shift both numbers after it.
    Bytes out = bytes_of(id);
    testing_support::put_i32(out, count);
    testing_support::put_u32(out, directory_offset);
    return out;
}

// Builds one raw entry in the file's order: offset, size, name. The name goes in unpadded, so the
// caller must pass exactly 8 bytes for the entry to be 16 bytes long and for a following entry to
// line up.
Bytes directory_entry(std::uint32_t offset, std::uint32_t size,
                      std::span<const std::uint8_t> name) {
    Bytes out;
    testing_support::put_u32(out, offset);
    testing_support::put_u32(out, size);
    out.insert(out.end(), name.begin(), name.end());
    return out;
}

// Takes the first part by value and returns it grown, so calls can be nested to chain a header and
// several entries.
Bytes append(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Entries are made on request: two are the same lump when they are equal by value and share
// the file.
bool same_lump(const std::shared_ptr<const LumpEntry>& a,
               const std::shared_ptr<const LumpEntry>& b) {
    // With a null on either side the two match only if both are null. This lets a failed lookup be
    // compared with an expected nullptr without dereferencing it.
    if (!a || !b) return a == b;
    // Value equality accepts two different WadFile objects with the same path and size, so the
    // pointer comparison is needed as well to tell one added copy of a file from another.
    return *a == *b && a->file == b->file;
}

// A folder of its own for each test, removed afterwards.
class WadSystemTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id keeps test processes running at the same time apart, and the counter
        // keeps the tests within one process apart, so no two of them share a folder.
        static std::atomic<int> serial = 0;
        dir_ =
            fs::path(::testing::TempDir()) / fmt::format("wad_system_{}_{}", ::getpid(), serial++);
        fs::create_directories(dir_);
    }
    void TearDown() override {
        wad = WadSystem{};  // closes the files, which Windows will not remove with their folder
        fs::remove_all(dir_);
    }

    fs::path write(const std::string& name, std::span<const std::uint8_t> bytes) {
        // The name is UTF-8 and is converted explicitly, since a plain narrow string would be read
        // in another encoding on Windows and the non-ASCII file names below would come out wrong.
        const fs::path path = dir_ / text::path_from_utf8(name);
        testing_support::write_file(path, bytes);
        return path;
    }
    fs::path write_wad(const std::string& name, WadKind kind, std::vector<TestLump> lumps) {
        return write(name, testing_support::write_wad(kind, lumps));
    }

    fs::path dir_;
    WadSystem wad;
};

// The lumps share one name and hold no data, so only their number matters to the caller.
std::vector<TestLump> empty_lumps(std::size_t count) {
    return std::vector<TestLump>(count, TestLump{"X", {}});
}

TEST_F(WadSystemTest, AddsTheLumpsOfAWadInDirectoryOrder) {
    // The lump data starts right after the 12-byte header. PLAYPAL takes bytes 12 to 14 and e1m1
    // takes none, so THINGS starts at 12 + 3 + 0 = 15.
    const fs::path path = write_wad("main.wad", WadKind::Iwad,
                                    {{"PLAYPAL", {1, 2, 3}}, {"e1m1", {}}, {"THINGS", {9}}});
    auto file = wad.add_file(path);
    ASSERT_TRUE(file) << file.error();
    EXPECT_EQ((*file)->path, path);
    EXPECT_EQ((*file)->size, fs::file_size(path));
    ASSERT_EQ(wad.lumps.size(), 3u);
    EXPECT_EQ(wad.lumps[0]->name, "PLAYPAL");
    EXPECT_EQ(wad.lumps[0]->file_offset, 12u);
    EXPECT_EQ(wad.lumps[0]->size, 3u);
    EXPECT_EQ(wad.lumps[1]->name, "e1m1");  // case as stored
    EXPECT_EQ(wad.lumps[2]->file_offset, 15u);
    // Each entry is made anew on request, but the WadFile behind it is the very object that
    // add_file returned.
    EXPECT_EQ(wad.lumps[2]->file, *file);
    EXPECT_EQ(wad.lump_total, 3u);
}

TEST_F(WadSystemTest, LumpCountLimits) {
    struct Case {
        WadKind kind;
        std::size_t count;
        bool added;
    };
    // The limit binds patch files only: 4046 lumps is the last count accepted and 4047 the first
    // refused, while a main file with 5000 goes through.
    const Case cases[] = {
        {WadKind::Pwad, 4046, true},
        {WadKind::Pwad, 4047, false},
        {WadKind::Iwad, 5000, true},
    };
    for (const Case& c : cases) {
        WadSystem fresh;
        const fs::path path = write_wad("count.wad", c.kind, empty_lumps(c.count));
        auto added = fresh.add_file(path);
        EXPECT_EQ(added.has_value(), c.added) << c.count;
        // A refused file must leave nothing behind, not even the lumps that would still have
        // fitted under the limit.
        EXPECT_EQ(fresh.lumps.size(), c.added ? c.count : 0u);
        if (!c.added) {
            EXPECT_EQ(added.error(), fmt::format("Error: Vanilla limit for lumps in a WAD is 4046, "
                                                 "PWAD {} has {}",
                                                 path.string(), c.count));
        }
    }
}

TEST_F(WadSystemTest, MalformedWadFilesEndTheAddWithTheirText) {
    // 0xFF can't occur anywhere in UTF-8, so decoding stops at index 2, after the letters O and K.
    const Bytes bad_name = {'O', 'K', 0xFF, 0, 0, 0, 0, 0};
    const Bytes good_name = {'G', 'O', 'O', 'D', 0, 0, 0, 0};
    struct Case {
        std::string_view label;
        Bytes bytes;
        std::string error;  // "{}" stands for the path
    };
    // The two count cases sit on either side of a range. A directory takes 16 bytes per lump, so
    // 0x10000000 lumps need exactly 2^32 bytes, the first size that 32 bits can't hold; 0x0FFFFFFF
    // lumps need 0xFFFFFFF0 and still fit. In the id that isn't UTF-8, 0xC3 opens a two-byte
    // sequence that "(" can't continue. In the last case a good entry precedes the bad one, so the
    // add fails with one lump already decoded.
    const Case cases[] = {
        {"shorter than its id", bytes_of("IW"), "Wad file {} doesn't have IWAD or PWAD id\n"},
        {"empty", {}, "Wad file {} doesn't have IWAD or PWAD id\n"},
        {"id in lower case", wad_header("iwad", 0, 12),
         "Wad file {} doesn't have IWAD or PWAD id\n"},
        {"id not UTF-8", wad_header("IW\xC3(", 0, 12),
         "Failed while retrieving Wad file id: invalid UTF-8 sequence of 2 bytes at index 2"},
        {"negative count", wad_header("IWAD", -1, 12),
         "Error while adding WAD file: {} has a negative lump count (-1)"},
        {"directory longer than 32 bits can count", wad_header("IWAD", 0x7FFFFFFF, 12),
         "Error while adding WAD file: {} declares 2147483647 lumps, a directory too long for 32 "
         "bits"},
        {"first count too long for 32 bits", wad_header("IWAD", 0x10000000, 12),
         "Error while adding WAD file: {} declares 268435456 lumps, a directory too long for 32 "
         "bits"},
        {"lump name not UTF-8",
         append(append(wad_header("PWAD", 2, 12), directory_entry(0, 0, good_name)),
                directory_entry(0, 0, bad_name)),
         "Failed while retrieving lump name: invalid UTF-8 byte 0xFF at index 2"},
    };
    for (const Case& c : cases) {
        // The cases share one WadSystem on purpose: anything a failed add left in the directory or
        // in lump_total would show up in the checks that follow.
        const fs::path path = write("bad.wad", c.bytes);
        auto added = wad.add_file(path);
        ASSERT_FALSE(added) << c.label;
        // The expected text is picked at run time, so it must go through fmt::runtime to get past
        // the compile-time check of format strings.
        EXPECT_EQ(added.error(), fmt::format(fmt::runtime(c.error), path.string())) << c.label;
        EXPECT_TRUE(wad.lumps.empty()) << c.label;
        EXPECT_EQ(wad.lump_total, 0u) << c.label;
    }
}

TEST_F(WadSystemTest, DirectoryCutShortByTheEndOfTheFileGivesEmptyEntries) {
    // Two entries declared; the second would start one byte before the end of the file.
    const Bytes name = {'F', 'I', 'R', 'S', 'T', 0, 0, 0};
    // The header ends at 12 and the first entry at 28, so after the push_back the file is 29 bytes
    // long and one byte of the second entry exists. Numbers are little-endian, so that byte is the
    // lowest of the offset, giving 7.
    Bytes file = append(wad_header("IWAD", 2, 12), directory_entry(4, 8, name));
    file.push_back(0x07);
    ASSERT_TRUE(wad.add_file(write("cut.wad", file)));
    ASSERT_EQ(wad.lumps.size(), 2u);
    EXPECT_EQ(wad.lumps[0]->name, "FIRST");
    EXPECT_EQ(wad.lumps[1]->name, "");
    EXPECT_EQ(wad.lumps[1]->file_offset, 7u);  // the one byte present, then zeros
    EXPECT_EQ(wad.lumps[1]->size, 0u);
}

TEST_F(WadSystemTest, DirectoryPastTheEndOfTheFileGivesEmptyEntries) {
    // The file is only 12 bytes long and its directory is said to start at 1000, so none of the
    // three declared entries can be read. The add still succeeds.
    ASSERT_TRUE(wad.add_file(write("past.wad", wad_header("PWAD", 3, 1000))));
    ASSERT_EQ(wad.lumps.size(), 3u);
    // The iterator returns its shared pointer by value; binding it to a const reference keeps that
    // temporary alive for the loop body.
    for (const auto& entry : wad.lumps) {
        EXPECT_EQ(entry->name, "");
        EXPECT_EQ(entry->size, 0u);
        EXPECT_EQ(entry->file_offset, 0u);
    }
    // The empty name is a name like any other for lookups: of the three nameless lumps at 0, 1 and
    // 2 the last one is found.
    EXPECT_EQ(ok(wad.lump_index("")), 2u);
    auto empty = wad.lump_by_index(0);
    ASSERT_TRUE(empty);
    EXPECT_TRUE((*empty)->empty());
}

// An IWAD has no lump limit: a short file may declare far more lumps than it holds, and the
// directory takes them all without holding an entry for each one past the end of the file.
TEST_F(WadSystemTest, DeclaredLumpsPastTheEndOfTheFileAreAllTaken) {
    const Bytes name = {'R', 'E', 'A', 'L', 0, 0, 0, 0};
    // The counts run from one missing entry, through one more than max_held_lumps, up to
    // max_lump_count, the largest that passes the check on the directory's size. The file is 28
    // bytes long each time and holds a single real entry, so the large counts succeed only because
    // missing entries don't count against the limit on held ones.
    for (const std::int32_t count : {2, 1048577, 20000000, 0x0FFFFFFF}) {
        WadSystem fresh;
        const Bytes file = append(wad_header("IWAD", count, 12), directory_entry(0, 4, name));
        auto added = fresh.add_file(write("many.wad", file));
        ASSERT_TRUE(added) << count << ": " << added.error();
        const auto total = static_cast<std::size_t>(count);
        ASSERT_EQ(fresh.lumps.size(), total);
        EXPECT_EQ(fresh.lump_total, static_cast<std::uint32_t>(count));
        EXPECT_EQ(fresh.lumps[0]->name, "REAL");
        // Looks at the first, a middle and the last place of the empty run. For a count of 2 the
        // three coincide at index 1.
        for (const std::size_t i : {std::size_t{1}, total / 2, total - 1}) {
            ASSERT_NE(fresh.lump_entry_at(i), nullptr) << count << " " << i;
            EXPECT_EQ(fresh.lump_entry_at(i)->name, "") << count << " " << i;
            EXPECT_EQ(fresh.lump_entry_at(i)->size, 0u) << count << " " << i;
        }
        // The size itself is the first index out of range and gives null rather than an entry.
        EXPECT_EQ(fresh.lump_entry_at(total), nullptr);
        EXPECT_EQ(ok(fresh.lump_index("")), total - 1) << count;
        EXPECT_EQ(ok(fresh.lump_index("real")), 0u) << count;
        auto last = fresh.lump_by_index(total - 1);
        ASSERT_TRUE(last) << last.error();
        EXPECT_TRUE((*last)->empty());

        // A file added later counts on from the end of the run.
        ASSERT_TRUE(fresh.add_file(write_wad("after.wad", WadKind::Pwad, {{"NEXT", {9}}})));
        EXPECT_EQ(ok(fresh.lump_index("NEXT")), total) << count;
        // The new file brings no empty name, so the last nameless lump is still the end of the
        // earlier run, not the end of the directory.
        EXPECT_EQ(ok(fresh.lump_index("")), total - 1) << count;
        EXPECT_EQ(fresh.lumps[total]->name, "NEXT");
    }
}

// Each lump costs its 16-byte record and a few bytes of the name index, with no text of its
// own, and every name is still found.
TEST_F(WadSystemTest, DirectoryIsHeldInAFewBytesPerLump) {
    constexpr std::size_t count = 200'000;
    std::vector<TestLump> lumps;
    lumps.reserve(count);
    for (std::size_t i = 0; i < count; ++i) lumps.push_back({fmt::format("L{}", i), {}});
    // The last lump would have been L199999. Renaming it to l7 leaves 199,999 distinct names and
    // checks case folding and replacement together.
    lumps[count - 1].name = "l7";  // a later lump of an earlier name replaces it for lookups
    ASSERT_TRUE(wad.add_file(write_wad("big.wad", WadKind::Iwad, lumps)));
    ASSERT_EQ(wad.lumps.size(), count);
    // The records alone take 16 bytes each, 3,200,000 in all, which leaves 2,400,000 bytes of the
    // bound for the index. Its size is a power of two, so 524,288 slots of 4 bytes (2,097,152
    // bytes) still fit, while doubling them to 1,048,576 would break the bound.
    const std::size_t bytes =
        wad.lumps.held_count() * sizeof(HeldLump) + wad.lumps.index_slots() * sizeof(std::uint32_t);
    EXPECT_LE(bytes, count * 28);
    // Stops one short of the count because the name L199999 was never stored. The queries are in
    // lower case and the stored names in upper case, so each lookup depends on folding as well as
    // on the index.
    for (std::size_t i = 0; i + 1 < count; ++i) {
        const auto found = wad.find_lump_index(fmt::format("l{}", i));
        ASSERT_EQ(found, i == 7 ? count - 1 : i) << i;
    }
    EXPECT_EQ(wad.lumps.name(count - 1), "l7");
}

// The lump directory holds at most max_held_lumps entries of all files together; a file whose
// directory would pass that is refused with its text and leaves the directory as it was.
TEST_F(WadSystemTest, DirectoryBeyondWhatCanBeHeldIsRefused) {
    const std::size_t limit = WadSystem::max_held_lumps;
    // Directories of zeros (empty entries) in sparse files: a header, then nothing written.
    const auto sparse_wad = [&](const std::string& name, std::size_t count, std::uintmax_t size) {
        const fs::path path = write(name, wad_header("IWAD", static_cast<std::int32_t>(count), 12));
        // Growing the file fills it with zeros, and a zeroed entry reads as an empty name with
        // offset 0 and size 0. On file systems with sparse files this takes hardly any disk space.
        fs::resize_file(path, size);
        return path;
    };
    const std::string text =
        "Error while adding WAD file: {} holds {} lumps, more than the {} that the lump directory "
        "can take in all";

    // A file of 2 GiB - 1 bytes that declares 0x0FFFFFFF lumps holds 134,217,728 of them, the
    // last one cut short by the end of the file.
    const fs::path huge = sparse_wad("huge.wad", 0x0FFFFFFF, WadFile::max_size);
    auto refused = wad.add_file(huge);
    ASSERT_FALSE(refused);
    // After the header 2,147,483,635 bytes remain. Divided by 16 that is 134,217,727 whole entries
    // and 3 bytes over, and the partial entry counts as held, which gives 134,217,728.
    EXPECT_EQ(refused.error(), fmt::format(fmt::runtime(text), huge.string(), 134217728, limit));
    EXPECT_TRUE(wad.lumps.empty());
    EXPECT_EQ(wad.lump_total, 0u);

    // The file is just long enough for every declared entry. Were it shorter, the entries past its
    // end would only be counted, not held, and the file could slip under the limit.
    const fs::path one_too_many = sparse_wad("over.wad", limit + 1, 12 + (limit + 1) * 16);
    refused = wad.add_file(one_too_many);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(),
              fmt::format(fmt::runtime(text), one_too_many.string(), limit + 1, limit));

    // Exactly the limit is taken; then no further file, a single lump included.
    ASSERT_TRUE(wad.add_file(sparse_wad("full.wad", limit, 12 + limit * 16)));
    EXPECT_EQ(wad.lumps.size(), limit);
    const fs::path next = write_wad("next.wad", WadKind::Pwad, {{"NEXT", {1}}});
    refused = wad.add_file(next);
    ASSERT_FALSE(refused);
    // The message gives what this one file would add, here 1, not the total that the directory
    // would have reached.
    EXPECT_EQ(refused.error(), fmt::format(fmt::runtime(text), next.string(), 1, limit));
    const fs::path single = write("x.txt", bytes_of("single"));
    refused = wad.add_file(single);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), fmt::format(fmt::runtime(text), single.string(), 1, limit));
    EXPECT_EQ(wad.lumps.size(), limit);
    EXPECT_EQ(wad.lump_total, limit);
    EXPECT_FALSE(wad.lump_exists("NEXT"));
    EXPECT_EQ(wad.find_lump_index(""), limit - 1);
}

#if defined(__linux__) && !defined(__SANITIZE_ADDRESS__)
// Under a memory limit, a lump too large for the memory left is a read error, not an abort.
TEST_F(WadSystemTest, LumpTooLargeForTheMemoryLeftIsAReadError) {
    // One lump of nearly 2 GiB in a sparse file.
    constexpr std::uint32_t size = WadFile::max_size - 64;
    // The lump starts at 32 and ends 32 bytes before the end of the file, so its claim agrees with
    // the file's size. The read can then fail only for want of memory, not because bytes are
    // missing.
    const Bytes file = append(wad_header("IWAD", 1, 12),
                              directory_entry(32, size, Bytes{'H', 'U', 'G', 'E', 0, 0, 0, 0}));
    const fs::path path = write("huge.wad", file);
    fs::resize_file(path, WadFile::max_size);
    ASSERT_TRUE(wad.add_file(path));
    // The block runs in a child process, so the lowered address space doesn't bind the tests that
    // come later. The child may take 256 MiB more against a lump of nearly 2 GiB, and it reports
    // the expected error as exit code 0 and any other outcome as 1.
    EXPECT_EXIT(
        {
            // The address space in use now and a quarter of a GiB more: far less than the lump.
            long pages = 0;
            std::ifstream("/proc/self/statm") >> pages;
            rlimit limit{};
            getrlimit(RLIMIT_AS, &limit);
            limit.rlim_cur =
                static_cast<rlim_t>(pages) * ::sysconf(_SC_PAGESIZE) + (rlim_t{1} << 28);
            setrlimit(RLIMIT_AS, &limit);
            auto read = wad.lump_by_name("HUGE");
            const bool refused =
                !read && read.error() == fmt::format(
                                             "W_ReadLump: not enough memory for {} bytes "
                                             "of lump HUGE",
                                             size);
            std::_Exit(refused ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}
#endif

TEST_F(WadSystemTest, SingleLumpFilesAreNamedAfterTheFile) {
    struct Case {
        std::string file_name;
        std::string lump_name;
        std::string output;
    };
    // The name is cut to 8 bytes first and put in upper case afterwards, which is why the warnings
    // show the cut name in its original case. A name of exactly 8 bytes, such as abcd.lmp, passes
    // without a warning. The last case is cut to four characters of 2 bytes; each grows to 3 bytes
    // in upper case, so the lump's name ends up 12 bytes long.
    const Case cases[] = {
        {"demo1.lmp", "DEMO1.LM", "Warning: Truncated 'demo1.lmp' lump name to 'demo1.lm'.\n"},
        {"x.txt", "X.TXT", ""},
        {"abcd.lmp", "ABCD.LMP", ""},
        {"main.wad.deh", "MAIN.WAD",
         "Warning: Truncated 'main.wad.deh' lump name to 'main.wad'.\n"},
        // The eighth byte would fall inside the fourth "é": the cut keeps whole characters.
        {"a\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9.lmp", "A\xC3\x89\xC3\x89\xC3\x89",
         "Warning: Truncated 'a\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9.lmp' lump name to "
         "'a\xC3\xA9\xC3\xA9\xC3\xA9'.\n"},
        {"\xC3\x9F.txt", "SS.TXT", ""},  // Unicode upper case of the sharp s
        {".hidden.lmp", ".HIDDEN.", "Warning: Truncated '.hidden.lmp' lump name to '.hidden.'.\n"},
        // Upper case makes the name longer than 8 bytes: each U+0149 becomes U+02BC and N.
        {"\xC5\x89\xC5\x89\xC5\x89\xC5\x89.x", "\xCA\xBCN\xCA\xBCN\xCA\xBCN\xCA\xBCN",
         "Warning: Truncated '\xC5\x89\xC5\x89\xC5\x89\xC5\x89.x' lump name to "
         "'\xC5\x89\xC5\x89\xC5\x89\xC5\x89'.\n"},
    };
    for (const Case& c : cases) {
        WadSystem fresh;
        const fs::path path = write(c.file_name, bytes_of("data"));
        ::testing::internal::CaptureStdout();
        auto added = fresh.add_file(path);
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.output) << c.file_name;
        ASSERT_TRUE(added) << added.error();
        ASSERT_EQ(fresh.lumps.size(), 1u);
        EXPECT_EQ(fresh.lumps[0]->name, c.lump_name);
        EXPECT_EQ(fresh.lumps[0]->file_offset, 0u);
        EXPECT_EQ(fresh.lumps[0]->size, 4u);
        EXPECT_EQ(fresh.lump_total, 1u);
        // For the 12-byte name this lookup only works if the long name, which doesn't fit in the
        // record's field, takes part in the name index too.
        EXPECT_EQ(fresh.find_lump_index(c.lump_name), 0u);
        // Two steps lead to the bytes: the first star opens the optional, the second the shared
        // pointer in it. The temporaries live until the end of the statement, so the comparison
        // still sees valid data.
        EXPECT_EQ(**ok(fresh.lump_by_name(c.lump_name)), bytes_of("data"));
    }
}

TEST_F(WadSystemTest, ExtensionDecidesTheKindOfFile) {
    // Every case gets these same bytes, so the lump count tells how the file was taken: 2 means
    // that its directory was parsed, 1 that the whole file became a single lump.
    const Bytes wad_bytes = testing_support::write_wad(
        WadKind::Pwad, std::vector<TestLump>{{"ONE", {1}}, {"TWO", {2}}});
    struct Case {
        std::string file_name;
        std::optional<std::size_t> lumps;  // nothing: the no-extension error
    };
    // The case of the extension doesn't matter, but it must be wad exactly, so wad2 gives a single
    // lump. A lone dot at the end still counts as an extension, while the dot that begins .wad
    // doesn't, so that name is refused like patch.
    const Case cases[] = {
        {"patch.WAD", 2}, {"patch.Wad", 2}, {"patch.wad", 2}, {"patch.wad2", 1},
        {"patch.", 1},    {"patch", {}},    {".wad", {}},
    };
    for (const Case& c : cases) {
        WadSystem fresh;
        const fs::path path = write(c.file_name, wad_bytes);
        auto added = fresh.add_file(path);
        if (c.lumps) {
            ASSERT_TRUE(added) << c.file_name << ": " << added.error();
            EXPECT_EQ(fresh.lumps.size(), *c.lumps) << c.file_name;
        } else {
            ASSERT_FALSE(added) << c.file_name;
            EXPECT_EQ(
                added.error(),
                fmt::format("Error while adding WAD file: {} has no extension.", path.string()));
            EXPECT_TRUE(fresh.lumps.empty());
        }
    }
}

TEST_F(WadSystemTest, MissingFileIsReportedOnOutputAndAsTheError) {
    const fs::path path = dir_ / "absent.wad";
    ::testing::internal::CaptureStdout();
    auto added = wad.add_file(path);
    // The failure is told twice: a short line on standard output and, as the returned error, a
    // fuller text with the system's reason.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              fmt::format(" couldn't open {}\n", path.string()));
    ASSERT_FALSE(added);
#ifdef _WIN32
    const std::string reason = sys::windows::error_text(ERROR_FILE_NOT_FOUND);
#else
    const std::string reason = "No such file or directory";
#endif
    EXPECT_EQ(added.error(), fmt::format("Error while opening file {}: {}", path.string(), reason));
}

// Only a regular file is a data file. Opening never waits for a writer of a named pipe; what is
// not a regular file is refused in the system's words for its kind.
TEST_F(WadSystemTest, OnlyRegularFilesAreOpened) {
    // The folder carries the .wad extension, so it gets past the check of the extension and is
    // refused only for what it is.
    const fs::path folder = dir_ / "folder.wad";
    fs::create_directories(folder);
    struct Case {
        std::string_view label;
        fs::path path;
        std::string reason;
    };
    std::vector<Case> cases = {
#ifdef _WIN32
        {"folder", folder, sys::windows::error_text(ERROR_ACCESS_DENIED)},
#else
        {"folder", folder, "Is a directory"},
        {"named pipe without a writer", dir_ / "pipe.wad", "Illegal seek"},
        {"device", "/dev/null", "Operation not supported"},
#endif
    };
#ifndef _WIN32
    // The pipe must exist before the loop runs. Nothing ever opens it for writing, so an open that
    // waited for a writer would hang the test here instead of failing it.
    ASSERT_EQ(::mkfifo((dir_ / "pipe.wad").c_str(), 0600), 0);
#endif
    for (const Case& c : cases) {
        WadSystem fresh;
        ::testing::internal::CaptureStdout();
        // What the add prints is captured and dropped, which keeps the test's output clear; only
        // the returned error is compared.
        auto added = fresh.add_file(c.path);
        ::testing::internal::GetCapturedStdout();
        ASSERT_FALSE(added) << c.label;
        EXPECT_EQ(added.error(), fmt::format("Error while opening file {}: {}",
                                             text::path_to_utf8(c.path), c.reason))
            << c.label;
        EXPECT_TRUE(fresh.lumps.empty()) << c.label;
    }
}

TEST_F(WadSystemTest, PathThatIsNotUnicodeIsRefused) {
#ifdef _WIN32
    // A path of the system's UTF-16 is no Unicode text when it holds an unpaired surrogate.
    const fs::path path = dir_ / std::wstring(L"bad\xD800name.wad");
#else
    // 0xFF is never valid in UTF-8, yet file names on these systems are plain bytes and may
    // contain it. The file is not created: the path is refused by its text, before any attempt to
    // open it.
    const fs::path path = dir_ / "bad\xFFname.wad";
#endif
    auto added = wad.add_file(path);
    ASSERT_FALSE(added);
    EXPECT_EQ(added.error(),
              fmt::format("Error while checking reload hack: {} is not valid unicode.",
                          text::path_to_utf8(path)));
    // A refused path must not take the reload slot, unlike a prefixed file that merely can't be
    // opened.
    EXPECT_FALSE(wad.reload_file);
}

TEST_F(WadSystemTest, ReloadPrefixTakesOneFileOnly) {
    write_wad("base.wad", WadKind::Iwad, {{"A", {}}, {"B", {}}});
    write_wad("dev.wad", WadKind::Pwad, {{"C", {}}});
    ASSERT_TRUE(wad.add_file(dir_ / "base.wad"));
    // The prefix stands before the whole path, not before the file name, so it is added to the
    // complete string.
    const fs::path reload = "~" + (dir_ / "dev.wad").string();
    auto first = wad.add_file(reload);
    ASSERT_TRUE(first) << first.error();
    EXPECT_EQ((*first)->path, dir_ / "dev.wad");  // opened without the "~"
    EXPECT_EQ(wad.reload_file, reload);
    // This is the value of lump_total before the reload file is counted: the two lumps of
    // base.wad, so the reloaded lumps begin at index 2.
    EXPECT_EQ(wad.reload_first_lump, 2u);
    EXPECT_EQ(wad.lumps.size(), 3u);

    // The file exists and was added without trouble before, so the refusal can only come from the
    // prefix being used a second time.
    auto second = wad.add_file("~" + (dir_ / "base.wad").string());
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error(),
              "Prefixing a WAD filename with '~' indicates that the WAD should be reloaded\n"
              "on each level restart, for use by level authors for rapid development. You\n"
              "can only reload one WAD file, and it must be the last file in the --file list.");
    EXPECT_EQ(wad.reload_file, reload);
    EXPECT_EQ(wad.lumps.size(), 3u);
}

TEST_F(WadSystemTest, ReloadSlotIsTakenEvenWhenTheFileCannotBeOpened) {
    const fs::path missing = "~" + (dir_ / "missing.wad").string();
    ::testing::internal::CaptureStdout();
    auto first = wad.add_file(missing);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              fmt::format(" couldn't open {}\n", (dir_ / "missing.wad").string()));
    ASSERT_FALSE(first);
    // The slot is filled before the file is opened and isn't given back on failure, so the next
    // prefixed file is refused although nothing was loaded.
    EXPECT_EQ(wad.reload_file, missing);

    write_wad("dev.wad", WadKind::Pwad, {{"C", {}}});
    auto second = wad.add_file("~" + (dir_ / "dev.wad").string());
    ASSERT_FALSE(second);
    EXPECT_TRUE(second.error().starts_with("Prefixing a WAD filename with '~'"));
}

TEST_F(WadSystemTest, LookupsFindTheLumpAddedLast) {
    ASSERT_TRUE(wad.add_file(
        write_wad("main.wad", WadKind::Iwad, {{"STBAR", {1}}, {"e1m1", {}}, {"PLAYPAL", {}}})));
    ASSERT_TRUE(wad.add_file(
        write_wad("patch.wad", WadKind::Pwad, {{"stbar", {2, 2}}, {"\xC3\xA9t\xC3\xA9", {}}})));
    struct Case {
        std::string_view name;
        std::optional<std::size_t> index;
    };
    // The main file takes the places 0 to 2 and the patch 3 and 4, so STBAR in any mix of case
    // leads to 3. Lookups neither trim nor match prefixes: "E1M1 " and "E1M" find nothing. The
    // empty name finds nothing either, as no lump here has one. In the name at place 4 only the t
    // is folded; its accented letters must match byte for byte.
    const Case cases[] = {
        {"STBAR", 3},
        {"stbar", 3},
        {"StBaR", 3},
        {"e1m1", 1},
        {"E1M1", 1},
        {"E1M1 ", {}},
        {"E1M", {}},
        {"PLAYPAL", 2},
        {"", {}},
        {"\xC3\xA9T\xC3\xA9", 4},
        {"\xC3\x89T\xC3\x89", {}},  // letters outside A to Z are not folded
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(wad.find_lump_index(c.name), c.index);
        EXPECT_EQ(wad.lump_exists(c.name), c.index.has_value());
        const auto entry = wad.find_lump_entry(c.name);
        EXPECT_TRUE(same_lump(entry, c.index ? wad.lumps[*c.index] : nullptr));
        auto index = wad.lump_index(c.name);
        auto by_name = wad.lump_entry_by_name(c.name);
        if (c.index) {
            EXPECT_EQ(ok(index), *c.index);
            EXPECT_TRUE(same_lump(*ok(by_name), wad.lumps[*c.index]));
        } else {
            // The index lookup has its own wording. Looking up an entry and reading by name share
            // the other message, so a failed read reports the failed lookup unchanged.
            EXPECT_EQ(index.error(), fmt::format("Could not find lump index for {}!", c.name));
            EXPECT_EQ(by_name.error(), fmt::format("Could not find lump with name {}!", c.name));
            EXPECT_EQ(wad.lump_by_name(c.name).error(),
                      fmt::format("Could not find lump with name {}!", c.name));
        }
    }
    auto patch_stbar = wad.lump_by_name("STBAR");
    ASSERT_TRUE(patch_stbar);
    EXPECT_EQ(**patch_stbar, (Bytes{2, 2}));
}

// The reference the name index must agree with: the walk from the last lump to the first.
std::optional<std::size_t> search_from_the_end(const WadSystem& wad, std::string_view name) {
    // The decrement sits in the test, so the body sees size - 1 down to 0, and an empty list ends
    // at once without the unsigned index wrapping round.
    for (std::size_t i = wad.lumps.size(); i-- > 0;)
        if (lump_name_equals(wad.lumps[i]->name, name)) return i;
    return std::nullopt;
}

TEST_F(WadSystemTest, NameIndexAgreesWithTheSearchFromTheEnd) {
    using namespace std::string_literals;
    // Names that a careless fold would merge: '[' and '{', '@' and '`', '^' and '~' differ from
    // each other by the case bit alone; letters outside A to Z; a NUL inside a name; empty names.
    const std::vector<std::string> first = {
        "STBAR", "[A]", "@X", "^", "A\0B"s, "\xC3\xA9", "ABCDEFGH", "e1m1", "F_SKY1", "a",
    };
    // These pair up with the first list so that each is either a true case variant, which must
    // replace the earlier lump, or a near miss, which must stay a name of its own.
    const std::vector<std::string> second = {
        "stbar", "{a}", "`x", "~", "A", "\xC3\x89", "abcdefgh", "E1M1", "F_SKY1", "A\0b"s,
    };
    const auto lumps_of = [](const std::vector<std::string>& names) {
        std::vector<TestLump> lumps;
        for (const auto& name : names) lumps.push_back({name, {}});
        return lumps;
    };
    ASSERT_TRUE(wad.add_file(write_wad("main.wad", WadKind::Iwad, lumps_of(first))));
    ASSERT_TRUE(wad.add_file(write_wad("patch.wad", WadKind::Pwad, lumps_of(second))));
    // The places are now 0 to 9 for the first file, 10 to 19 for the second and 20 for the single
    // lump. The cut directory then takes 21 for CUT and 22 and 23 for its two empty entries.
    ASSERT_TRUE(wad.add_file(write("x.txt", bytes_of("single"))));
    // A directory cut short by the end of its file: its missing entries have empty names.
    const Bytes cut = append(wad_header("PWAD", 3, 12),
                             directory_entry(0, 0, Bytes{'C', 'U', 'T', 0, 0, 0, 0, 0}));
    ASSERT_TRUE(wad.add_file(write("cut.wad", cut)));

    std::vector<std::string> queries = {"",      " ",        "X.TXT",    "x.txt",
                                        "CUT",   "cut ",     "STBAR ",   "ABCDEFGHI",
                                        "F_SKY", "\xC3\xA9", "\xC3\x89", "A\0"s};
    for (const auto& name : first) queries.push_back(name);
    for (const auto& name : second) queries.push_back(name);
    for (std::string name : first) {
        // Letters merely change case and must still be found, but other bytes turn into something
        // else: '[' becomes '{', the digit 1 becomes a control character and a NUL becomes a
        // space. A fold that masked this bit on every byte would wrongly match them.
        for (char& c : name) c = static_cast<char>(c ^ 0x20);  // every byte's case bit flipped
        queries.push_back(name);
    }
    for (const auto& name : queries) {
        SCOPED_TRACE(testing::PrintToString(name));
        const auto expected = search_from_the_end(wad, name);
        EXPECT_EQ(wad.find_lump_index(name), expected);
        EXPECT_TRUE(
            same_lump(wad.find_lump_entry(name), expected ? wad.lumps[*expected] : nullptr));
        EXPECT_EQ(wad.lump_exists(name), expected.has_value());
    }
    // Spot checks of the reference itself.
    EXPECT_EQ(search_from_the_end(wad, "[a]"), 1u);
    // Had '[' and '{' been merged, "[a]" would find this later lump at 11 instead of its own at 1.
    EXPECT_EQ(search_from_the_end(wad, "{A}"), 11u);
    EXPECT_EQ(search_from_the_end(wad, "a"), 14u);
    EXPECT_EQ(search_from_the_end(wad, ""), 23u);
}

TEST_F(WadSystemTest, ReadsByIndexKeepEachLumpsOwnBytes) {
    // The patch shadows FLAT for name lookups; the main file's FLAT is still its own lump.
    const fs::path main = write_wad("main.wad", WadKind::Iwad, {{"FLAT", {1}}, {"OTHER", {2}}});
    ASSERT_TRUE(wad.add_file(main));
    ASSERT_TRUE(wad.add_file(write_wad("patch.wad", WadKind::Pwad, {{"flat", {3, 3}}})));
    // Place 0 still gives the main file's single byte although a later FLAT hides it by name. The
    // cache keys include the file and the offset, so the two lumps can't be served each other's
    // bytes.
    EXPECT_EQ(**ok(wad.lump_by_index(0)), (Bytes{1}));
    EXPECT_EQ(**ok(wad.lump_by_name("FLAT")), (Bytes{3, 3}));
    EXPECT_EQ(**ok(wad.lump_by_index(1)), (Bytes{2}));
    EXPECT_EQ(wad.lump_cache.size(), 3u);

    // The same file added again: its entries equal the first ones by value and share their bytes.
    ASSERT_TRUE(wad.add_file(main));
    const auto again = ok(wad.lump_by_index(3));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->get(), ok(wad.lump_by_index(0))->get());
    // The file added again is now the last one, so its FLAT at place 3 hides the patch's. Its key
    // equals that of place 0, as both copies have the same path and size, and so the bytes cached
    // earlier are returned.
    EXPECT_EQ(ok(wad.lump_by_name("flat"))->get(), again->get());
    EXPECT_EQ(ok(wad.read_lump_cached(wad.lumps[4]))->get(), ok(wad.lump_by_index(1))->get());
    EXPECT_EQ(wad.lump_cache.size(), 3u);

    // An entry that is not in the directory is read, not cached.
    const auto stray = std::make_shared<const LumpEntry>(
        LumpEntry{"STRAY", wad.lumps[1]->file, 1, wad.lumps[1]->file_offset});
    // The stray entry points at OTHER's data but under a name that the directory doesn't hold, so
    // no key is found for it. The bytes are read correctly and the cache keeps its three items.
    EXPECT_EQ(**ok(wad.read_lump_cached(stray)), (Bytes{2}));
    EXPECT_EQ(wad.lump_cache.size(), 3u);
}

TEST_F(WadSystemTest, IndexLookups) {
    ASSERT_TRUE(wad.add_file(write_wad("main.wad", WadKind::Iwad, {{"A", {5}}, {"B", {6, 7}}})));
    EXPECT_TRUE(same_lump(wad.lump_entry_at(1), wad.lumps[1]));
    // Two lumps take the places 0 and 1, so 2 is the first index out of range. Asking for the
    // entry alone gives null, while the calls that return a result turn the same miss into an
    // error text.
    EXPECT_EQ(wad.lump_entry_at(2), nullptr);
    EXPECT_TRUE(same_lump(*ok(wad.lump_entry_by_index(0)), wad.lumps[0]));
    EXPECT_EQ(wad.lump_entry_by_index(2).error(), "Could not find lump with index 2!");
    EXPECT_EQ(wad.lump_by_index(2).error(), "Could not find lump with index 2!");
    auto b = wad.lump_by_index(1);
    ASSERT_TRUE(b);
    EXPECT_EQ(**b, (Bytes{6, 7}));
}

TEST_F(WadSystemTest, WrongGameMessageNamesTheFoundGame) {
    struct Case {
        std::vector<std::string> lumps;
        MissionId expected;
        std::optional<std::string> message;
    };
    // Mirrors the whole message, line breaks included, so any change of wording in the check must
    // be made here as well.
    const auto message = [](std::string_view title, std::string_view expected,
                            std::string_view found) {
        return fmt::format(
            "\nYou are trying to use a {} IWAD file with the brem-{} binary.\nThis isn't going to "
            "work.\nYou probably want to use the brem-{} binary.",
            title, expected, found);
    };
    // IMPXA1 stands for Caldrin, ETTNA1 for Morvane, AGRDA1 for Tessary and POSSA1 for Zarn. A
    // foreign marker is reported even when the expected game's own marker is there too, as in the
    // case that expects Caldrin. Names are folded but not trimmed, so impxa1 counts and "IMPXA1 "
    // doesn't. Without any marker there is no message.
    const Case cases[] = {
        {{"PLAYPAL", "POSSA1"}, MissionId::Zarn, {}},
        {{"impxa1"}, MissionId::Zarn, message("Caldrin", "zarn", "caldrin")},
        // IMPXA1 is tested before ETTNA1, wherever the two stand.
        {{"ETTNA1", "IMPXA1"}, MissionId::Zarn, message("Caldrin", "zarn", "caldrin")},
        {{"IMPXA1", "ETTNA1"}, MissionId::Zarn, message("Caldrin", "zarn", "caldrin")},
        {{"AGRDA1"}, MissionId::Zarn, message("Tessary", "zarn", "tessary")},
        {{"ETTNA1", "AGRDA1"}, MissionId::Zarn, message("Morvane", "zarn", "morvane")},
        {{"POSSA1", "IMPXA1"}, MissionId::Caldrin, message("Zarn", "caldrin", "zarn")},
        {{"IMPXA1"}, MissionId::Caldrin, {}},
        {{"IMPXA1 "}, MissionId::Zarn, {}},
        {{}, MissionId::Zarn, {}},
    };
    for (const Case& c : cases) {
        WadSystem fresh;
        std::vector<TestLump> lumps;
        for (const auto& name : c.lumps) lumps.push_back({name, {}});
        ASSERT_TRUE(fresh.add_file(write_wad("game.wad", WadKind::Iwad, lumps)));
        EXPECT_EQ(fresh.check_iwad_mission(c.expected), c.message)
            << fmt::format("{}", fmt::join(c.lumps, ","));
    }
}

// Lump reads and the cache.

TEST_F(WadSystemTest, SecondReadSharesTheCachedBytes) {
    const fs::path path =
        write_wad("main.wad", WadKind::Iwad, {{"FLAT", {1, 2, 3, 4}}, {"EMPTY", {}}});
    ASSERT_TRUE(wad.add_file(path));
    auto first = wad.lump_by_name("FLAT");
    ASSERT_TRUE(first);
    // Rewriting the file shows whether the second read goes to it.
    Bytes changed = testing_support::write_wad(
        WadKind::Iwad, std::vector<TestLump>{{"FLAT", {9, 9, 9, 9}}, {"EMPTY", {}}});
    // Opening for both reading and writing doesn't truncate, so the bytes change in place while
    // the directory still holds the file open. The lump has the same length at the same offset as
    // before; a read that went to the file would return the nines.
    std::fstream(path, std::ios::in | std::ios::out | std::ios::binary)
        .write(reinterpret_cast<const char*>(changed.data()),
               static_cast<std::streamsize>(changed.size()));
    auto second = wad.lump_by_name("flat");
    ASSERT_TRUE(second);
    // Comparing the pointers shows that the second caller shares the first one's buffer rather
    // than getting an equal copy.
    EXPECT_EQ(second->get(), first->get());
    EXPECT_EQ(**second, (Bytes{1, 2, 3, 4}));
    // Weight is counted in bytes: FLAT was asked for twice but is held once, so it weighs 4 and
    // not 8.
    EXPECT_EQ(wad.lump_cache.weight(), 4u);

    auto empty = wad.lump_by_name("EMPTY");
    ASSERT_TRUE(empty);
    EXPECT_TRUE((*empty)->empty());
}

TEST_F(WadSystemTest, ShortReadIsAnErrorAndIsNotCached) {
    // The entry claims 100 bytes at offset 28 where the file holds 40.
    const Bytes name = {'S', 'H', 'O', 'R', 'T', 0, 0, 0};
    // The header and one entry take 12 + 16 = 28 bytes, so the lump's data begins right behind the
    // directory. After the resize the file is 68 bytes long and 40 of the claimed 100 can be read.
    Bytes file = append(wad_header("IWAD", 1, 12), directory_entry(28, 100, name));
    file.resize(28 + 40, 0xAB);
    const fs::path path = write("short.wad", file);
    ASSERT_TRUE(wad.add_file(path));
    auto first = wad.lump_by_name("SHORT");
    ASSERT_FALSE(first);
    EXPECT_EQ(first.error(), "W_ReadLump: only read 40 of 100 on lump SHORT");
    EXPECT_EQ(wad.lump_cache.size(), 0u);

    // Cut the file: the second read goes to the file again and finds less.
    fs::resize_file(path, 28 + 20);
    auto second = wad.lump_by_name("SHORT");
    ASSERT_FALSE(second);
    // Only 48 bytes are left, 20 of them past offset 28. A count of 40 here would mean that the
    // failed first read had been remembered.
    EXPECT_EQ(second.error(), "W_ReadLump: only read 20 of 100 on lump SHORT");

    // The buffer has the size that the entry claims, as read_lump expects. Calling it directly
    // passes by the cache and must end in the same error text.
    std::vector<std::uint8_t> buffer(100);
    EXPECT_EQ(read_lump(*wad.lumps[0], buffer).error(),
              "W_ReadLump: only read 20 of 100 on lump SHORT");
}

TEST_F(WadSystemTest, EntryClaimingMoreThanTheFileHoldsFailsWithoutAHugeBuffer) {
    const Bytes name = {'H', 'U', 'G', 'E', 0, 0, 0, 0};
    const fs::path path = write("huge.wad", append(wad_header("IWAD", 1, 12),
                                                   directory_entry(0xFFFFFF00, 0xFFFFFFFF, name)));
    // Adding doesn't check that a lump lies within its file, so this entry is accepted and the
    // error comes only when it is read. The claimed size of nearly 4 GiB must not be allocated
    // before it is compared with the 28 bytes that the file has.
    ASSERT_TRUE(wad.add_file(path));
    EXPECT_EQ(wad.lump_by_name("HUGE").error(),
              "W_ReadLump: only read 0 of 4294967295 on lump HUGE");
}

TEST_F(WadSystemTest, LumpHeavierThanTheHotShareIsReturnedButNotKept) {
    struct Case {
        std::size_t size;
        bool kept;
    };
    // The hot share is 0.97 of 6,291,456 bytes, which is 6,102,712.32 and is cut to 6,102,712. A
    // lump of exactly that weight is kept, and one byte more is too heavy.
    const Case cases[] = {{6'102'712, true}, {6'102'713, false}};
    for (const Case& c : cases) {
        WadSystem fresh;
        const fs::path path = write_wad("big.wad", WadKind::Iwad, {{"BIG", Bytes(c.size, 1)}});
        ASSERT_TRUE(fresh.add_file(path));
        auto first = fresh.lump_by_name("BIG");
        ASSERT_TRUE(first);
        EXPECT_EQ((*first)->size(), c.size);
        EXPECT_EQ(fresh.lump_cache.size(), c.kept ? 1u : 0u) << c.size;
        auto second = fresh.lump_by_name("BIG");
        ASSERT_TRUE(second);
        // The first result still holds its buffer, so a second read can't be given the same
        // address by chance; equal pointers mean that the lump came from the cache.
        EXPECT_EQ(second->get() == first->get(), c.kept) << c.size;
    }
}

TEST_F(WadSystemTest, ReadAtReportsWhatArrived) {
    const fs::path path = write("plain.bin", bytes_of("0123456789"));
    auto file = open_wad_file(path);
    ASSERT_TRUE(file) << file.error();
    EXPECT_EQ(file->size, 10u);
    std::array<std::uint8_t, 4> buffer{};
    // A read that runs over the end isn't an error at this level: from offset 8 of 10 only 2 bytes
    // arrive, and the count says so. It is for the caller to compare the count with what it asked
    // for.
    EXPECT_EQ(ok(read_at(*file, 8, buffer)), 2u);
    EXPECT_EQ(buffer[0], '8');
    // Starting beyond the end is no error either, it simply yields 0 bytes.
    EXPECT_EQ(ok(read_at(*file, 20, buffer)), 0u);
    EXPECT_EQ(ok(read_at(*file, 3, buffer)), 4u);
    EXPECT_EQ(buffer[3], '6');
    EXPECT_FALSE(file->borrowed);
}

TEST(WadPluginTest, InsertsAnEmptyDirectoryForTheMainThread) {
    framework::App app;
    app.add_plugins(WadPlugin{});
    // Gives a null pointer when the plugin inserted nothing, so the assertion below must come
    // before the first use.
    const WadSystem* wad = app.world().try_resource<WadSystem>();
    ASSERT_NE(wad, nullptr);
    EXPECT_TRUE(app.world().is_main_thread_resource<WadSystem>());
    EXPECT_TRUE(wad->lumps.empty());
    EXPECT_EQ(wad->lump_cache.size(), 0u);
    // 0x600000 bytes, that is 6 MiB; the hot capacity below is 0.97 of it with the fraction
    // dropped.
    EXPECT_EQ(wad->lump_cache.capacity(), 6'291'456u);
    EXPECT_EQ(wad->lump_cache.hot_capacity(), 6'102'712u);
}

TEST(LumpEntryTest, EntriesCompareByValue) {
    // The handles are empty because the comparison looks at the file's path and size and never
    // reads from it.
    auto file = std::make_shared<WadFile>(WadFile{"a.wad", FileHandle{}, 100});
    auto same_path = std::make_shared<WadFile>(WadFile{"a.wad", FileHandle{}, 100});
    auto other_size = std::make_shared<WadFile>(WadFile{"a.wad", FileHandle{}, 101});
    const LumpEntry base{"NAME", file, 4, 12};
    struct Case {
        LumpEntry entry;
        bool equal;
    };
    // A second WadFile object with the same path and size still compares equal, while a size of
    // 101 instead of 100 makes it another file. Names are compared exactly here, so "name" and
    // "NAME" differ although a lookup would treat them as the same.
    const Case cases[] = {
        {{"NAME", file, 4, 12}, true},        {{"NAME", same_path, 4, 12}, true},
        {{"NAME", other_size, 4, 12}, false}, {{"name", file, 4, 12}, false},
        {{"NAME", file, 5, 12}, false},       {{"NAME", file, 4, 13}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(c.entry == base, c.equal);
}

}  // namespace
}  // namespace engine_core::wad_system
