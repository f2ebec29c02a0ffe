// The sample's graphics and levels hold what real data files hold, so that code refusing any of
// it fails here.

#include "testing/sample_art.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>

#include "testing/map_lumps.hpp"
#include "testing/sample_wad.hpp"

namespace testing_support {
namespace {

using engine_core::wad_system::defs::texture::WadTextures;
using engine_core::wad_system::defs::texture::WallPatchesNames;

// Copies each lump's bytes under its name, so the order of the lumps is lost and, of two lumps
// with one name, the later wins. Tests that depend on order use names_of instead.
std::map<std::string, Bytes> by_name(const std::vector<TestLump>& lumps) {
    std::map<std::string, Bytes> out;
    for (const TestLump& lump : lumps) out[lump.name] = lump.data;
    return out;
}

// Keeps order and duplicates, so a position in the result is also the position of that lump in
// `lumps`.
std::vector<std::string> names_of(const std::vector<TestLump>& lumps) {
    std::vector<std::string> out;
    for (const TestLump& lump : lumps) out.push_back(lump.name);
    return out;
}

// How the columns of one picture lump are packed.
struct Packing {
    bool shares_columns = false;     // two columns with posts at one offset
    bool ends_in_lone_mark = false;  // a column 1 to 3 bytes before the end, all of them 0xFF
};

// A lump that does not parse fails the running test without stopping it and comes back with both
// traits false, so it adds nothing to the counts of the caller.
Packing packing_of(const Bytes& lump) {
    auto patch = Patch::try_from(lump);
    EXPECT_TRUE(patch.has_value()) << patch.error();
    Packing p;
    if (!patch) return p;
    for (std::size_t c = 0; c < patch->columns.size(); ++c) {
        const std::uint32_t at = patch->column_offsets[c];
        const std::size_t left = lump.size() - at;
        // With 200 bytes and a column at 198, two bytes are left and both must be 0xFF. The lower
        // bound matters because all_of is true for an empty range, so an offset equal to the lump
        // size would otherwise count.
        if (left >= 1 && left <= 3 &&
            std::all_of(lump.begin() + at, lump.end(), [](std::uint8_t b) { return b == 0xFF; }))
            p.ends_in_lone_mark = true;
        // Looking only at earlier columns meets each pair once. Columns without posts are passed
        // over, since sharing a bare end marker is not sharing picture data.
        for (std::size_t d = 0; d < c; ++d)
            if (patch->column_offsets[d] == at && !patch->columns[c].posts.empty())
                p.shares_columns = true;
    }
    return p;
}

TEST(RealFileTraits, WallPatchesAndStatusBarPicturesArePackedTight) {
    const auto texture_lumps = by_name(sample_texture_lumps());
    auto pnames = WallPatchesNames::try_from(texture_lumps.at("PNAMES"));
    ASSERT_TRUE(pnames.has_value()) << pnames.error();
    std::vector<Bytes> walls;
    for (const std::string& name : pnames->names) walls.push_back(texture_lumps.at(name));
    std::vector<Bytes> bar;
    for (const TestLump& lump : sample_status_bar_lumps()) bar.push_back(lump.data);
    for (const auto& [label, pictures] : {std::pair{"wall patches", walls}, {"status bar", bar}}) {
        SCOPED_TRACE(label);
        int shared = 0, lone = 0;
        for (const Bytes& lump : pictures) {
            const Packing p = packing_of(lump);
            // Each bool adds 0 or 1, so these totals count pictures, not columns.
            shared += p.shares_columns;
            lone += p.ends_in_lone_mark;
        }
        EXPECT_GT(shared, 0) << "no picture shares column data";
        EXPECT_GT(lone, 0) << "no picture ends in a short lone end marker";
    }
}

TEST(RealFileTraits, FlatsAndPatchesLieBetweenMarkersHoldingEmptyInnerPairs) {
    const std::vector<TestLump> lumps = sample_texture_lumps();
    const std::vector<std::string> names = names_of(lumps);
    // Gives the first match, or the number of lumps when the name is absent.
    auto at = [&](const std::string& name) {
        return std::find(names.begin(), names.end(), name) - names.begin();
    };
    for (const std::string kind : {"F", "P"}) {
        SCOPED_TRACE(kind);
        const auto start = at(kind + "_START"), end = at(kind + "_END");
        // Only the end marker needs this check: an absent start marker would sit at the lump
        // count, and no inner marker could then lie beyond it.
        ASSERT_LT(end, static_cast<long>(names.size()));
        for (const std::string& inner : {kind + "1_START", kind + "1_END", kind + "2_START"}) {
            EXPECT_GT(at(inner), start) << inner;
            EXPECT_LT(at(inner), end) << inner;
            // The checks above do not stop the test, so an absent marker still gets here and would
            // index past the end.
            if (at(inner) < static_cast<long>(lumps.size())) {
                EXPECT_TRUE(lumps[static_cast<std::size_t>(at(inner))].data.empty()) << inner;
            }
        }
        EXPECT_EQ(at(kind + "2_END"), at(kind + "2_START") + 1) << "an empty inner pair";
    }
}

TEST(RealFileTraits, SomeTexturesAreLowerThanAPictureTheyShow) {
    const auto lumps = by_name(sample_texture_lumps());
    auto pnames = WallPatchesNames::try_from(lumps.at("PNAMES"));
    ASSERT_TRUE(pnames.has_value()) << pnames.error();
    int lower = 0;
    for (const char* lump : {"TEXTURE1", "TEXTURE2"}) {
        auto textures = WadTextures::try_from(lumps.at(lump));
        ASSERT_TRUE(textures.has_value()) << textures.error();
        for (const WadTexture& t : textures->textures)
            for (const WadTexturePatch& placed : t.patches) {
                // A placed patch holds an index into PNAMES, and the name found there leads to the
                // picture lump.
                auto patch = Patch::try_from(lumps.at(pnames->names.at(placed.patch)));
                ASSERT_TRUE(patch.has_value()) << patch.error();
                // Only pictures placed at the texture's top row count, so the surplus hangs off
                // the bottom: 128 rows at origin 0 in a texture 72 high adds 1, the same picture
                // at -56 adds 0.
                lower += patch->header.height > t.height && placed.origin_y == 0;
            }
    }
    EXPECT_GT(lower, 0);
}

TEST(RealFileTraits, ALevelHoldsALineFlaggedTwoSidedWithoutABackSide) {
    int found = 0;
    for (const SampleLevel& level : sample_levels()) {
        auto built = build_level(level.description);
        ASSERT_TRUE(built.has_value()) << level.marker << ": " << built.error();
        // winding_rooms() asks for such lines by passing kLineTwoSided to wall_flags for its
        // corridor, whose one-sided walls take the flag.
        for (const WadLineDef& line : built->line_defs)
            found += (line.flags & kLineTwoSided) != 0 && line.back_side == WadLineDef::no_side;
    }
    EXPECT_GT(found, 0);
}

}  // namespace
}  // namespace testing_support
