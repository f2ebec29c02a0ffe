/*
 * Runs the version step against small data files written to a scratch folder, and compares the
 * resulting Zarn with a table of expected values. Lumps are built by marker and demo, options go
 * through the real parser in parse, and game_params::setup runs before the step under test,
 * because that step adjusts the deathmatch number. The second test uses directories that declare
 * far more lumps than the files hold.
 */
#include "zarn/setup/game_version.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine_core/command_line/options.hpp"
#include "engine_core/wad_system/wad_system.hpp"
#include "testing/scratch_folder.hpp"
#include "testing/wad_writer.hpp"
#include "zarn/setup/game_params.hpp"
#include "zarn/setup/setup.hpp"

namespace zarn::setup::game_version {
namespace {

using testing_support::TestLump;
using V = EmulatedVersion;
using M = MissionId;
using R = ReleaseMode;
using C = ContentVariant;

// An empty lump is enough where the step asks only whether a name exists. Named DEMO1 it serves as
// the empty demo that makes the probe fail.
TestLump marker(std::string name) {
    return TestLump{std::move(name), {}};
}
// A demo lump whose header begins with the given version byte.
TestLump demo(std::string name, std::uint8_t first) {
    // The probe looks at the first byte alone; the other seven just make the lump non-empty and do
    // not affect the result.
    return TestLump{std::move(name), {first, 2, 1, 1, 0, 1, 0, 0}};
}

// Puts a program name in front, so that the cases list just their options. A parse failure is
// recorded as a test failure and default options are returned, so callers can still dereference
// the pointer.
engine_core::command_line::SharedCommandLine parse(std::vector<std::string> words) {
    words.insert(words.begin(), "brem-zarn");
    auto parsed = engine_core::command_line::parse_command_line(words);
    EXPECT_TRUE(parsed.has_value()) << (parsed ? "" : parsed.error().error);
    return std::make_shared<const engine_core::command_line::CommandLine>(
        parsed ? *parsed : engine_core::command_line::CommandLine{});
}

// One row of the table: the inputs first, then the error text, then the expected state of Zarn.
// The last two fields have defaults, so a row names them only when the variant or the deathmatch
// number matters.
struct Case {
    const char* label;
    MissionId searched;  // what the data-file search told
    std::vector<TestLump> lumps;
    std::vector<std::string> options;
    std::string error;  // empty: the step succeeds
    MissionId mission;
    ReleaseMode mode;
    EmulatedVersion version;
    ContentVariant variant = C::Plain;
    std::uint32_t deathmatch = 0;
};

// The rows sit on the edges of the rules. Demo bytes 5 and 105 fall just outside the deciding
// ranges, so DEMO3 with 108 decides and gives V1_8. E1M10 and MAP010 show that a longer name is no
// first map. Rows without demo lumps also prove that no demo was read, since a probe would have
// failed with a missing-lump error.
TEST(GameVersionTest, IdentifiesGameReleaseVersionAndContent) {
    // clang-format off
    const Case cases[] = {
        {"four episodes: ultimate without reading demos", M::Zarn, {marker("E1M1"), marker("E3M1"), marker("E4M1")}, {},
         "", M::Zarn, R::FourEpisodes, V::Ultimate},
        {"shareware by demo 1.9 plays three episodes", M::Zarn, {marker("E1M1"), demo("DEMO1", 109)}, {},
         "", M::Zarn, R::ThreeEpisodes, V::V1_9},
        {"old demo header gives 1.2; alt_death becomes deathmatch", M::Zarn,
         {marker("E1M1"), marker("E3M1"), demo("DEMO1", 3), demo("DEMO2", 4), demo("DEMO3", 2)}, {"--altdeath"},
         "", M::Zarn, R::ThreeEpisodes, V::V1_2, C::Plain, 1},
        {"deathmatch stays with 1.2", M::Zarn, {marker("E1M1"), marker("E3M1"), demo("DEMO1", 0)},
         {"--deathmatch", "--altdeath"}, "", M::Zarn, R::ThreeEpisodes, V::V1_2, C::Plain, 1},
        {"alt_death stays for other versions", M::Zarn, {marker("E1M1"), marker("E4M1")}, {"--altdeath"},
         "", M::Zarn, R::FourEpisodes, V::Ultimate, C::Plain, 2},
        {"no demo decides: 1.9", M::Zarn2, {marker("MAP01"), demo("demo1", 110), demo("demo2", 111), demo("demo3", 112)},
         {}, "", M::Zarn2, R::ThreeEpisodes, V::V1_9},
        {"demo 1.7", M::Zarn2, {marker("MAP01"), demo("DEMO1", 107)}, {}, "", M::Zarn2, R::ThreeEpisodes, V::V1_7},
        {"demo 1.666 keeps the map series", M::Zarn2, {marker("MAP01"), demo("DEMO1", 106)}, {},
         "", M::Zarn2, R::MapSeries, V::V1_666},
        {"bytes 5 and 105 pass on to the next demo", M::Zarn2,
         {marker("MAP01"), demo("DEMO1", 5), demo("DEMO2", 105), demo("DEMO3", 108)}, {},
         "", M::Zarn2, R::ThreeEpisodes, V::V1_8},
        {"vexaria is final", M::Vexaria, {marker("MAP01")}, {}, "", M::Vexaria, R::MapSeries, V::Final},
        {"vexaria as ultimate plays as zarn2", M::Vexaria, {marker("MAP01")}, {"--gameversion", "ultimate"},
         "", M::Zarn2, R::MapSeries, V::Ultimate},
        {"korrin as ultimate plays as zarn2", M::Korrin, {marker("MAP01")}, {"--gameversion", "ultimate"},
         "", M::Zarn2, R::MapSeries, V::Ultimate},
        {"pack before the version rules: no demo read", M::Zarn2, {marker("MAP01")}, {"--pack", "korrin"},
         "", M::Korrin, R::MapSeries, V::Final},
        {"plim keeps its episodes", M::Plim, {marker("E1M1"), marker("E4M1")}, {}, "", M::Plim, R::FourEpisodes, V::Plim},
        {"nulvo plays three episodes", M::Nulvo, {marker("MAP01")}, {}, "", M::Nulvo, R::ThreeEpisodes, V::Nulvo},
        {"version option 1.2", M::Zarn, {marker("E1M1"), marker("E4M1")}, {"--gameversion", "1.2"},
         "", M::Zarn, R::ThreeEpisodes, V::V1_2},
        {"unidentified with MAP01 is zarn2", M::Unidentified, {marker("STBAR"), marker("MAP01"), demo("DEMO1", 106)}, {},
         "", M::Zarn2, R::MapSeries, V::V1_666},
        {"unidentified with MAP01 takes the pack", M::Unidentified, {marker("MAP01")}, {"--pack", "vexaria"},
         "", M::Vexaria, R::MapSeries, V::Final},
        {"unidentified: e1m1 first decides", M::Unidentified, {marker("e1m1"), marker("MAP01")},
         {"--gameversion", "1.666"}, "", M::Zarn, R::Shareware, V::V1_666},
        {"unidentified: map01 first decides", M::Unidentified, {marker("map01"), marker("E1M1")},
         {"--gameversion", "1.666"}, "", M::Zarn2, R::MapSeries, V::V1_666},
        {"unidentified without a first map", M::Unidentified, {marker("E1M10"), marker("MAP010"), marker("E2M1")}, {},
         "Unknown or invalid IWAD file.", M::Unidentified, R::Indeterminate, V::Final2},
        {"opalmere", M::Zarn, {marker("E4M1"), marker("OPALMERE")}, {}, "", M::Zarn, R::FourEpisodes, V::Ultimate,
         C::Opalmere},
        {"kestov alone", M::Zarn2, {marker("MAP01"), marker("KESTOV")}, {"--gameversion", "final"},
         "", M::Zarn2, R::MapSeries, V::Final, C::KestovOnly},
        {"opalmere and kestov", M::Zarn2, {marker("KESTOV"), marker("MAP01"), marker("opalmere")},
         {"--gameversion", "final"}, "", M::Zarn2, R::MapSeries, V::Final, C::Kestov},
        {"probe without demo1", M::Zarn, {marker("E1M1")}, {}, "Could not find lump with name demo1!", M::Zarn,
         R::Shareware, V::Final2},
        {"probe without the next demo", M::Zarn2, {marker("MAP01"), demo("DEMO1", 200)}, {},
         "Could not find lump with name demo2!", M::Zarn2, R::MapSeries, V::Final2},
        {"empty demo lump", M::Zarn2, {marker("MAP01"), marker("DEMO1")}, {},
         "detect_demo_version: demo lump demo1 is empty!", M::Zarn2, R::MapSeries, V::Final2},
    };
    // clang-format on
    for (const Case& c : cases) {
        // Adds the row's label to failure messages, as the rows share the same assertions.
        SCOPED_TRACE(c.label);
        // A new folder, WadSystem and Zarn for each row keep lumps and results from leaking into
        // the next.
        testing_support::ScratchFolder scratch;
        const std::filesystem::path file = scratch.path / "test.wad";
        testing_support::write_file(
            file, testing_support::write_wad(testing_support::WadKind::Iwad, c.lumps));
        engine_core::wad_system::WadSystem wad_system;
        // Stops the whole test if the file cannot be added, since the checks below would mean
        // nothing without its lumps.
        ASSERT_TRUE(wad_system.add_file(file).has_value());

        const engine_core::command_line::SharedCommandLine options = parse(c.options);
        Zarn zarn;
        // Stands in for the data-file search, which does not run here.
        zarn.mission = c.searched;
        // Must run before setup: "--altdeath" first gives deathmatch 2, which version 1.2 then
        // lowers to 1. Run the other way round, the row would end with 2.
        game_params::setup(framework::Res(&options), framework::ResMut(&zarn));
        const framework::Result<void> result = setup(
            framework::Res(&options), framework::ResMut(&wad_system), framework::ResMut(&zarn));

        if (c.error.empty()) {
            EXPECT_TRUE(result.has_value()) << result.error();
        } else {
            // An assertion rather than an expectation, because error() is read next and needs a
            // failed result.
            ASSERT_FALSE(result.has_value());
            EXPECT_EQ(result.error(), c.error);
        }
        // Checked after failures too, which pins down what a failed step leaves behind. Without
        // demo1, mission and mode are already written (Zarn, Shareware) while version still has
        // its starting value, Final2. An unidentified file without a first map fails before
        // anything is written.
        EXPECT_EQ(zarn.mission, c.mission);
        EXPECT_EQ(zarn.mode, c.mode);
        EXPECT_EQ(zarn.version, c.version);
        EXPECT_EQ(zarn.variant, c.variant);
        EXPECT_EQ(zarn.deathmatch, c.deathmatch);
    }
}

// Directories that declare far more lumps than their files hold: the lumps past the end of a
// file are empty and never a first map, and the walk for one passes over them to the next file.
TEST(GameVersionTest, FirstMapIsFoundAmongTheLumpsTheFilesHold) {
    using testing_support::Bytes;
    // The header, then the directory's first entry, if any, and nothing more.
    const auto declaring = [](std::int32_t count, std::optional<TestLump> first) {
        // The header takes 12 bytes: four letters, the lump count and the directory's offset. The
        // offset is therefore 12, so the directory starts right where the header ends.
        Bytes out = {'I', 'W', 'A', 'D'};
        testing_support::put_i32(out, count);
        testing_support::put_u32(out, 12);
        if (first) {
            // A directory entry is 16 bytes: position 0, size 0 and an eight-byte name. With it
            // the file is 28 bytes long, whatever count the header declares.
            testing_support::put_u32(out, 0);
            testing_support::put_u32(out, 0);
            testing_support::put_name8(out, first->name);
        }
        return out;
    };
    // The count 0x0FFFFFFF is 268,435,455 entries; at 16 bytes each, the declared directory would
    // take 4,294,967,280 bytes, just below 4 GiB. The rows place the first map nowhere, in the one
    // entry held, and in a second file behind all the empty entries.
    const struct {
        const char* label;
        std::vector<Bytes> files;
        std::string error;
        MissionId mission;
    } cases[] = {
        {"a 12-byte file declaring 0x0FFFFFFF lumps",
         {declaring(0x0FFFFFFF, {})},
         "Unknown or invalid IWAD file.",
         M::Unidentified},
        {"a held map before the empty ones",
         {declaring(0x0FFFFFFF, marker("MAP01"))},
         "",
         M::Zarn2},
        {"a map in the next file",
         {declaring(0x0FFFFFFF, {}),
          testing_support::write_wad(testing_support::WadKind::Pwad,
                                     std::vector<TestLump>{marker("E1M1")})},
         "",
         M::Zarn},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        testing_support::ScratchFolder scratch;
        engine_core::wad_system::WadSystem wad_system;
        // Files are added in the order of the row, so the second file's lumps come after the
        // declared ones of the first. The index keeps the file names apart.
        for (std::size_t i = 0; i < c.files.size(); ++i) {
            const auto file = scratch.path / ("file" + std::to_string(i) + ".wad");
            testing_support::write_file(file, c.files[i]);
            ASSERT_TRUE(wad_system.add_file(file).has_value());
        }
        // Naming the version keeps the demo probe out of the test, as these files hold no demo
        // lumps and it would fail.
        const engine_core::command_line::SharedCommandLine options =
            parse({"--gameversion", "1.666"});
        Zarn zarn;
        // Only an unidentified mission makes setup look for a first map.
        zarn.mission = M::Unidentified;
        game_params::setup(framework::Res(&options), framework::ResMut(&zarn));
        const framework::Result<void> result = setup(
            framework::Res(&options), framework::ResMut(&wad_system), framework::ResMut(&zarn));
        if (c.error.empty()) {
            EXPECT_TRUE(result.has_value()) << result.error();
        } else {
            ASSERT_FALSE(result.has_value());
            EXPECT_EQ(result.error(), c.error);
        }
        // The mission alone is compared, since it shows which first map was found; in the failing
        // row it stays Unidentified.
        EXPECT_EQ(zarn.mission, c.mission);
    }
}

}  // namespace
}  // namespace zarn::setup::game_version
