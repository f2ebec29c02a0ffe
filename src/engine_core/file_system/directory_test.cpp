/*
 * Checks the table-driven lookups of the header: the words and names that missions and release
 * modes format as, the titles, and the canonical file names. Each test walks a list of inputs with
 * their expected text and reports the failing input beside the mismatch. The expected titles and
 * file names depend on the row order of `KNOWN_IWADS`, so moving or inserting a row there can
 * break them. No test needs a file system or a fixture, so they can run in any order.
 */
#include "engine_core/file_system/directory.hpp"

#include <gtest/gtest.h>

namespace engine_core::file_system::directory {
namespace {

// Formats through the `fmt::formatter` specialisation, so the formatter and `to_string` are
// checked together.
TEST(MissionIdTest, DisplaysItsWord) {
    const std::pair<MissionId, std::string_view> cases[] = {
        {MissionId::Zarn, "zarn"},       {MissionId::Zarn2, "zarn2"},
        {MissionId::Caldrin, "caldrin"}, {MissionId::Morvane, "morvane"},
        {MissionId::Plim, "plim"},       {MissionId::Nulvo, "nulvo"},
        {MissionId::Vexaria, "vexaria"}, {MissionId::Korrin, "korrin"},
        {MissionId::Tessary, "tessary"}, {MissionId::Unidentified, "zarn"},
    };
    for (const auto& [mission, word] : cases) {
        // The failure message gives the number because the word is ambiguous: `Zarn` and
        // `Unidentified` both display as "zarn".
        EXPECT_EQ(fmt::format("{}", mission), word) << static_cast<int>(mission);
    }
}

TEST(ReleaseModeTest, DisplaysItsName) {
    const std::pair<ReleaseMode, std::string_view> cases[] = {
        {ReleaseMode::Shareware, "Shareware"},
        {ReleaseMode::ThreeEpisodes, "ThreeEpisodes"},
        {ReleaseMode::MapSeries, "MapSeries"},
        {ReleaseMode::FourEpisodes, "FourEpisodes"},
        {ReleaseMode::Indeterminate, "Indeterminate"},
    };
    for (const auto& [mode, name] : cases) EXPECT_EQ(fmt::format("{}", mode), name);
}

TEST(GameTitleTest, FirstRowOfMissionAndMode) {
    struct Case {
        MissionId mission;
        ReleaseMode mode;
        std::string_view title;
    };
    // Zarn shows the row order at work: "zarn.wad" stands before "zarn1.wad", so `Indeterminate`
    // stops at "Zarn", while `Shareware` passes over that row and gives "Zarn Shareware". A known
    // mission with a mode that none of its rows has, such as Zarn with `MapSeries`, gets the
    // fallback title.
    const Case cases[] = {
        {MissionId::Zarn, ReleaseMode::Indeterminate, "Zarn"},
        {MissionId::Zarn2, ReleaseMode::Indeterminate, "Zarn II"},
        {MissionId::Caldrin, ReleaseMode::Indeterminate, "Caldrin"},
        {MissionId::Morvane, ReleaseMode::Indeterminate, "Morvane"},
        {MissionId::Plim, ReleaseMode::Indeterminate, "Plim Quest"},
        {MissionId::Nulvo, ReleaseMode::Indeterminate, "Nulvo"},
        {MissionId::Vexaria, ReleaseMode::Indeterminate, "Final Zarn: Vexaria Experiment"},
        {MissionId::Korrin, ReleaseMode::Indeterminate, "Final Zarn: Korrin: Grimsend"},
        {MissionId::Tessary, ReleaseMode::Indeterminate, "Tessary"},
        {MissionId::Unidentified, ReleaseMode::Indeterminate, "Unknown game?"},
        {MissionId::Zarn, ReleaseMode::Shareware, "Zarn Shareware"},
        {MissionId::Zarn, ReleaseMode::FourEpisodes, "Zarn"},
        {MissionId::Zarn, ReleaseMode::MapSeries, "Unknown game?"},
        {MissionId::Zarn, ReleaseMode::ThreeEpisodes, "Unknown game?"},
        {MissionId::Caldrin, ReleaseMode::Shareware, "Caldrin Shareware"},
        {MissionId::Zarn2, ReleaseMode::FourEpisodes, "Unknown game?"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(game_title(c.mission, c.mode), c.title)
            << to_string(c.mission) << " " << to_string(c.mode);
    }
}

TEST(IwadFileNameTest, VariantThenFirstRowOfMission) {
    struct Case {
        MissionId mission;
        ContentVariant variant;
        std::string_view name;
    };
    // A variant changes the name only for some missions: `Opalmere` for Zarn and Zarn2 but not
    // Caldrin, `Kestov` for Zarn2 but not Zarn. `KestovOnly` leaves Zarn2 at "zarn2.wad". The
    // value 200 is a valid one for an enum with a fixed 8-bit underlying type, though it names no
    // enumerator, so it must reach the fallback.
    const Case cases[] = {
        {MissionId::Zarn, ContentVariant::Opalmere, "opalmere1.wad"},
        {MissionId::Zarn2, ContentVariant::Opalmere, "opalmere2.wad"},
        {MissionId::Zarn, ContentVariant::Kestov, "zarn.wad"},
        {MissionId::Zarn2, ContentVariant::Kestov, "kestov.wad"},
        {MissionId::Caldrin, ContentVariant::Opalmere, "caldrin.wad"},
        {MissionId::Zarn2, ContentVariant::KestovOnly, "zarn2.wad"},
        {MissionId::Zarn, ContentVariant::Plain, "zarn.wad"},
        {MissionId::Zarn2, ContentVariant::Plain, "zarn2.wad"},
        {MissionId::Caldrin, ContentVariant::Plain, "caldrin.wad"},
        {MissionId::Morvane, ContentVariant::Plain, "morvane.wad"},
        {MissionId::Plim, ContentVariant::Kestov, "plim.wad"},
        {MissionId::Nulvo, ContentVariant::Plain, "nulvo.wad"},
        {MissionId::Vexaria, ContentVariant::Plain, "vexaria.wad"},
        {MissionId::Korrin, ContentVariant::Plain, "korrin.wad"},
        {MissionId::Tessary, ContentVariant::Plain, "tessary1.wad"},
        {MissionId::Unidentified, ContentVariant::Opalmere, "unknown.wad"},
        {static_cast<MissionId>(200), ContentVariant::Plain, "unknown.wad"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(iwad_file_name(c.mission, c.variant), c.name)
            << static_cast<int>(c.mission) << " " << static_cast<int>(c.variant);
    }
}

}  // namespace
}  // namespace engine_core::file_system::directory
