/*
 * Checks how a path is classified, first by its name alone and then by the leading bytes of real
 * ".lmp" files. The name cases use paths that need not exist, because only the lower-case
 * extension "lmp" makes the detection open a file. The other tests write their files, pipe or
 * folder into a scratch folder that the fixture makes anew for each test and removes afterwards.
 */
#include "engine_core/file_system/file_format.hpp"

#include <gtest/gtest.h>
#include <unistd.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

namespace engine_core::file_system::file_format {
namespace {

class DetectFileFormat : public testing::Test {
  protected:
    // The process id keeps test processes running at the same time out of each other's folder. Ids
    // are reused, so anything an earlier, interrupted run left under the same name is removed
    // first.
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("bz_file_format_" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    std::filesystem::path dir_;
};

TEST_F(DetectFileFormat, TellsTypesByName) {
    // The whole last component is compared with the table, so "zarn.wad.deh" is no main data file
    // and is judged by its extension. A trailing separator is ignored, which makes "zarn.wad/"
    // match. A name with only a leading dot, like ".deh", has no extension, and "", "/" and "x/.."
    // have no last component at all.
    const struct {
        std::string path;
        FileFormat format;
    } cases[] = {
        {"zarn.wad", FileFormat::Iwad},
        {"/games/zarn/zarn.wad", FileFormat::Iwad},
        {"relative/korrin.wad", FileFormat::Iwad},
        {"tessary1.wad", FileFormat::Iwad},
        {"zarn.wad/", FileFormat::Iwad},
        {"ZARN.WAD", FileFormat::Other},
        {"Zarn.wad", FileFormat::Other},
        {"tessary.wad", FileFormat::Other},
        {"mymap.wad", FileFormat::Other},
        {"zarn.wad.deh", FileFormat::Deh},
        {"zarn.wad.bak", FileFormat::Other},
        {"fix.deh", FileFormat::Deh},
        {"/x/fix.hhe", FileFormat::Deh},
        {"fix.seh", FileFormat::Deh},
        {"a.b.deh", FileFormat::Deh},
        {"FIX.DEH", FileFormat::Other},
        {"fix.Deh", FileFormat::Other},
        {".deh", FileFormat::Other},
        {"/x/.deh", FileFormat::Other},
        {"fix.deh.txt", FileFormat::Other},
        {"noextension", FileFormat::Other},
        {"trailing.", FileFormat::Other},
        {"", FileFormat::Other},
        {"/", FileFormat::Other},
        {"x/..", FileFormat::Other},
        {"DEMO.LMP", FileFormat::Other},
    };
    for (const auto& c : cases) EXPECT_EQ(detect_file_format(c.path), c.format) << c.path;
}

// A 12-byte file beginning with the given bytes.
std::vector<unsigned char> header(std::initializer_list<unsigned char> first) {
    std::vector<unsigned char> bytes(first);
    // Pads with zeros to the full header size, so a case lists only the bytes that matter: `{104}`
    // becomes version 104 with skill, episode and map 0, which is a plausible demo.
    bytes.resize(12);
    return bytes;
}

TEST_F(DetectFileFormat, TestsTheDemoHeaderOfLmpFiles) {
    // Most cases sit on either side of a limit: map 33 passes and 34 fails, and an old-layout
    // skill of 6 passes while 7 fails. The eleven-byte file begins like a valid demo but is one
    // byte short, so it stays a lump. In the file of a hundred ones only the first 12 bytes count,
    // and they read as version 1, episode 1, map 1.
    const struct {
        const char* name;
        std::optional<std::vector<unsigned char>> bytes;  // none: no file at all
        FileFormat format;
    } cases[] = {
        {"no file", std::nullopt, FileFormat::Lump},
        {"empty", std::vector<unsigned char>{}, FileFormat::Lump},
        {"eleven bytes", std::vector<unsigned char>{3, 1, 5, 0, 0, 0, 0, 0, 0, 0, 0},
         FileFormat::Lump},
        {"longer than a header", std::vector<unsigned char>(100, 1), FileFormat::Demo},
        {"old 3 1 5", header({3, 1, 5}), FileFormat::Demo},
        {"old 4 7 1", header({4, 7, 1}), FileFormat::Lump},
        {"old 4 6 1", header({4, 6, 1}), FileFormat::Demo},
        {"old 0 0 34", header({0, 0, 34}), FileFormat::Lump},
        {"old 0 0 33", header({0, 0, 33}), FileFormat::Demo},
        {"old ignores byte 3", header({2, 1, 1, 255}), FileFormat::Demo},
        {"5", header({5}), FileFormat::Lump},
        {"103", header({103}), FileFormat::Lump},
        {"new 109 4 2 33", header({109, 4, 2, 33}), FileFormat::Demo},
        {"new 109 5 1 1", header({109, 5, 1, 1}), FileFormat::Lump},
        {"new 109 0 7 1", header({109, 0, 7, 1}), FileFormat::Lump},
        {"new 109 0 1 34", header({109, 0, 1, 34}), FileFormat::Lump},
        {"new 111 0 6 0", header({111, 0, 6, 0}), FileFormat::Demo},
        {"new 104 0 0 0", header({104}), FileFormat::Demo},
        {"110", header({110}), FileFormat::Lump},
        {"112", header({112}), FileFormat::Lump},
        {"255", header({255}), FileFormat::Lump},
    };
    int n = 0;
    for (const auto& c : cases) {
        // A number per case gives each its own file, so the case without a file can't pick up one
        // written earlier.
        const std::filesystem::path path = dir_ / ("case" + std::to_string(n++) + ".lmp");
        if (c.bytes) {
            // The stream is a temporary that is destroyed at the end of this statement, which
            // flushes and closes the file before the detection reads it.
            std::ofstream(path, std::ios::binary)
                .write(reinterpret_cast<const char*>(c.bytes->data()),
                       static_cast<std::streamsize>(c.bytes->size()));
        }
        EXPECT_EQ(detect_file_format(path.string()), c.format) << c.name;
    }
}

#ifndef _WIN32
// Opening a named pipe without a writer would wait for one: only a regular file is read.
TEST_F(DetectFileFormat, AnLmpThatIsNoRegularFileIsALump) {
    const std::filesystem::path pipe = dir_ / "pipe.lmp";
    // The test must stop if the pipe can't be made: a missing file is also reported as a lump, so
    // the check below would pass without having met a pipe.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const std::filesystem::path folder = dir_ / "folder.lmp";
    std::filesystem::create_directories(folder);
    for (const auto& path : {pipe, folder}) {
        EXPECT_EQ(detect_file_format(path.string()), FileFormat::Lump) << path;
    }
}
#endif

// "zarn.wad.lmp" as a whole matches no table row, so the text after the last dot decides and the
// header is read.
TEST_F(DetectFileFormat, AKnownNameWithADemoExtensionIsTestedAsADemo) {
    const std::filesystem::path path = dir_ / "zarn.wad.lmp";
    // Version 109 with skill 2, episode 1 and map 1 lies within the new layout's limits; the
    // remaining bytes are zero.
    const unsigned char header[12] = {109, 2, 1, 1};
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(header), sizeof header);
    EXPECT_EQ(detect_file_format(path.string()), FileFormat::Demo);
    // The same name in a folder that doesn't exist can't be opened, so it falls back to a lump.
    EXPECT_EQ(detect_file_format((dir_ / "absent" / "zarn.wad.lmp").string()), FileFormat::Lump);
}

}  // namespace
}  // namespace engine_core::file_system::file_format
