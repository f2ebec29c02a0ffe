/*
 * Reads the sample data file back from disk and checks that its levels, textures, flats and
 * status-bar pictures convert, agree with each other and keep to set sizes. The fixture loads the
 * file once for the suite and copies its lumps into a shared vector with the same indexes as the
 * engine's directory. Tests look a name up in the directory, take the bytes from the copy and
 * convert them afresh, so no test sees another's changes. The helpers record a failure and return
 * something empty where a lump is missing or broken, so a test runs on and can report more than
 * one problem.
 */
#include "testing/sample_wad.hpp"

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <numbers>
#include <set>

#include "engine_core/wad_system/defs/patch.hpp"
#include "engine_core/wad_system/defs/texture.hpp"
#include "engine_core/wad_system/wad_system.hpp"
#include "testing/graphics_lumps.hpp"
#include "testing/level_check.hpp"

namespace testing_support {
namespace {

using engine_core::wad_system::WadSystem;
using engine_core::wad_system::defs::texture::WadTextures;
using engine_core::wad_system::defs::texture::WallPatchesNames;

// A level is checked by the loops below only if its marker stands here, so a new sample level must
// be added to this list too.
const std::vector<std::string> kLevels = {"E1M1", "E1M2", "E1M3", "E1M4", "E2M1",
                                          "E3M1", "E4M1", "E1M5", "E2M2", "E1M6"};

// The sample file as the build wrote it, read through the engine's lump directory.
class SampleWad : public testing::Test {
  protected:
    // Runs once before the first test of the suite. The assertions leave this function at once,
    // since the later steps use what the earlier ones loaded.
    static void SetUpTestSuite() {
        wad_ = new WadSystem;
        auto added = wad_->add_file(BZ_SAMPLE_WAD);
        ASSERT_TRUE(added.has_value()) << added.error();
        lumps_ = new std::vector<TestLump>;
        // Markers and empty lumps are copied too. Skipping one would shift the later entries, and
        // an index from wad_ would then pick the wrong lump in lumps_.
        for (std::size_t i = 0; i < wad_->lumps.size(); ++i) {
            auto bytes = wad_->lump_by_index(i);
            ASSERT_TRUE(bytes.has_value()) << bytes.error();
            lumps_->push_back({wad_->lumps[i]->name, **bytes});
        }
    }
    static void TearDownTestSuite() {
        delete lumps_;
        delete wad_;
    }

    // The result is a reference, so a missing name must yield an object that outlives the call;
    // the static empty value serves for that. The caller carries on with zero bytes after the
    // recorded failure.
    static const Bytes& lump(std::string_view name) {
        auto index = wad_->lump_index(name);
        if (!index) {
            ADD_FAILURE() << index.error();
            static const Bytes none;
            return none;
        }
        return (*lumps_)[*index].data;
    }

    // Finds the marker and lets read_level convert the lumps from that index on. ASSERT macros
    // need a function returning void, so a failure is recorded with ADD_FAILURE and an empty level
    // comes back.
    static BuiltLevel level(const std::string& marker) {
        auto index = wad_->lump_index(marker);
        if (!index) {
            ADD_FAILURE() << index.error();
            return {};
        }
        auto read = read_level(*lumps_, *index);
        if (!read) ADD_FAILURE() << marker << ": " << read.error();
        return read.value_or(BuiltLevel{});
    }

    // Joins both texture lumps, those of TEXTURE1 first. A lump that does not convert is reported
    // and adds nothing, while the other one still counts.
    static std::vector<WadTexture> textures() {
        std::vector<WadTexture> all;
        for (const char* name : {"TEXTURE1", "TEXTURE2"}) {
            auto converted = WadTextures::try_from(lump(name));
            if (!converted)
                ADD_FAILURE() << name << ": " << converted.error();
            else
                all.insert(all.end(), converted->textures.begin(), converted->textures.end());
        }
        return all;
    }

    // Takes the names strictly between the two markers: with F_START at 100 and F_END at 110 it
    // visits 101 to 109. A missing marker gives an empty list without a failure of its own; the
    // flats the levels name then fail the lookup in EveryNameTheLevelsUseExists.
    static std::vector<std::string> flat_names() {
        std::vector<std::string> names;
        const auto first = wad_->lump_index("F_START"), last = wad_->lump_index("F_END");
        if (!first || !last) return names;
        for (std::size_t i = *first + 1; i < *last; ++i) {
            const std::string& name = (*lumps_)[i].name;
            // Inner markers, as in real data files.
            if (!name.ends_with("_START") && !name.ends_with("_END")) names.push_back(name);
        }
        return names;
    }

    // Static because the test framework makes a new fixture object for each test; plain members
    // would mean loading the whole file again every time.
    static inline WadSystem* wad_ = nullptr;
    static inline std::vector<TestLump>* lumps_ = nullptr;
};

// The limit 6u << 20 is 6,291,456 bytes, and the file must be smaller than that. The size also
// goes into the test report as a property.
TEST_F(SampleWad, IsASmallMainDataFile) {
    const auto size = std::filesystem::file_size(BZ_SAMPLE_WAD);
    RecordProperty("bytes", std::to_string(size));
    std::cout << "sample main data file: " << size << " bytes\n";
    // A city of real size takes most of it; the whole file stays far below a real main data file.
    EXPECT_LT(size, 6u << 20);
    // The four-letter kind at the head of the file is read directly, without the engine. If the
    // file is shorter, the rest of id stays zero and the comparison fails.
    std::ifstream file(BZ_SAMPLE_WAD, std::ios::binary);
    std::string id(4, '\0');
    file.read(id.data(), 4);
    EXPECT_EQ(id, "IWAD");
    // No sibling game's marker lump, so the start-up check accepts it.
    EXPECT_EQ(wad_->check_iwad_mission(engine_core::file_system::directory::MissionId::Zarn),
              std::nullopt);
}

TEST_F(SampleWad, EveryLevelConvertsAndHasASoundTreeAndAPlayerStart) {
    for (const std::string& marker : kLevels) {
        SCOPED_TRACE(marker);
        const BuiltLevel l = level(marker);
        EXPECT_THAT(check_level(l), testing::IsEmpty());
        // The reject table has one bit for each ordered pair of sectors, rounded up to whole
        // bytes: 10 sectors need 100 bits, and (100 + 7) / 8 gives 13 bytes.
        EXPECT_EQ(l.reject.size(), (l.sectors.size() * l.sectors.size() + 7) / 8);
        // Thing type 1 is the start of the first player. The assertion after the search must end
        // the test if there is none, because the iterator is dereferenced next.
        const auto start = std::find_if(l.things.begin(), l.things.end(),
                                        [](const WadThing& t) { return t.type == 1; });
        ASSERT_NE(start, l.things.end());
        // The tree walk takes 16.16 fixed-point coordinates, so whole map units are multiplied by
        // 65536: 32 becomes 2097152.
        const std::size_t k = locate_sub_sector(l.nodes, start->x * 65536, start->y * 65536);
        // Walking the tree ends in some sub-sector for any point, even one in the void outside the
        // walls, so finding one proves nothing until this check confirms that the point lies in
        // it.
        EXPECT_TRUE(sub_sector_contains(l, k, start->x, start->y, 16))
            << "the start lies outside the level";
    }
}

// The large levels the benchmarks run on: the town, the city of the size and shape of the largest
// real levels and the base of the size and shape of a real first level, the last two with
// sectors of several sub-sectors each as real node builders leave them.
TEST_F(SampleWad, TheLargeLevelsHaveTheSizeAndShapeOfRealOnes) {
    // The rows below are filled by position, so a field added or moved here needs the same change
    // in each row. Fields without min or max in their names are lower bounds only.
    struct Case {
        const char* marker;
        std::size_t min_lines, max_lines, segments, min_sub_sectors, max_sub_sectors, steps, sky,
            depth, diagonal_angles;
        double min_sub_sectors_per_sector, max_sub_sectors_per_sector;
        std::size_t min_sectors, max_sectors;
    };
    // The bounds of a row work together. E2M2 needs at least 5000 sub-sectors at no more than 4.0
    // per sector, hence at least 1250 sectors, which is tighter than its own minimum of 1200.
    const Case cases[] = {
        {"E1M5", 800, 6000, 1300, 450, 1000, 300, 20, 10, 8, 0.5, 2.0, 400, 1000},
        {"E2M2", 10000, 20000, 18000, 5000, 7000, 2000, 4, 14, 4, 3.0, 4.0, 1200, 2000},
        {"E1M6", 800, 1100, 1500, 450, 600, 150, 10, 10, 6, 3.0, 4.0, 110, 170},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.marker);
        const BuiltLevel l = level(c.marker);
        std::size_t steps = 0, sky = 0;
        std::set<std::uint16_t> diagonal_angles;
        for (const WadLineDef& line : l.line_defs) {
            const WadVertex& a = l.vertexes[line.start_vertex];
            const WadVertex& b = l.vertexes[line.end_vertex];
            if (a.x != b.x && a.y != b.y) {
                // Gives the direction as a fraction of a turn from -0.5 to 0.5, then rounds it to
                // 64ths. Adding 1 keeps the value positive for the remainder. A line from (0, 0)
                // to (64, 64) is 0.125 of a turn: 1.125 * 64 = 72, and 72 % 64 = 8. The same wall
                // drawn the other way gives 40, so opposite directions count as two.
                const double turn = std::atan2(b.y - a.y, b.x - a.x) / (2 * std::numbers::pi);
                diagonal_angles.insert(
                    static_cast<std::uint16_t>(std::lround((turn + 1) * 64) % 64));
            }
            // A one-sided line has no sector behind it, and no_side must not be used as an index
            // into side_defs.
            if (line.back_side == WadLineDef::no_side) continue;
            const WadSector& f = l.sectors[l.side_defs[line.front_side].sector];
            const WadSector& k = l.sectors[l.side_defs[line.back_side].sector];
            // A line counts once, whether the floor, the ceiling or both differ.
            if (f.floor_height != k.floor_height || f.ceiling_height != k.ceiling_height) ++steps;
        }
        for (const WadSector& s : l.sectors) sky += s.ceiling_texture == "F_SKY1";
        // The depth of the tree: the longest way from the root to a sub-sector.
        std::vector<std::size_t> depth(l.nodes.size(), 0);
        std::size_t deepest = 0;
        // The root is the last node and children stand before their parents, so going down from
        // the end means depth[i] is final when it is read. A chain 2, 1, 0 gets depths 0, 1, 2 and
        // makes deepest 3. With no nodes the loop does not run and deepest stays 0.
        for (std::size_t i = l.nodes.size(); i-- > 0;) {
            deepest = std::max(deepest, depth[i] + 1);
            // A child with the flag set is a sub-sector number, not a node index, and would reach
            // outside depth.
            for (std::uint16_t child : {l.nodes[i].right_child, l.nodes[i].left_child})
                if (!(child & WadNode::sub_sector_flag)) depth[child] = depth[i] + 1;
        }
        // Every sector holds at least one sub-sector.
        std::vector<std::size_t> per_sector(l.sectors.size(), 0);
        // The first segment is enough to find the sector, as all segments of a sub-sector face the
        // same one. A nonzero direction means the segment runs against its line, so its sector is
        // the one on the back side.
        for (const WadSubSector& ss : l.sub_sectors) {
            const WadSegment& seg = l.segments[ss.first_segment];
            const WadLineDef& line = l.line_defs[seg.line_def];
            ++per_sector[l.side_defs[seg.direction ? line.back_side : line.front_side].sector];
        }
        EXPECT_EQ(std::count(per_sector.begin(), per_sector.end(), 0u), 0)
            << "sectors without a sub-sector";
        const double ratio = static_cast<double>(l.sub_sectors.size()) / l.sectors.size();
        std::cout << c.marker << ": " << l.line_defs.size() << " lines, " << l.side_defs.size()
                  << " sides, " << l.segments.size() << " segments, " << l.sub_sectors.size()
                  << " sub-sectors, " << l.sectors.size() << " sectors (" << sky
                  << " under the sky), " << l.nodes.size() << " nodes " << deepest << " deep, "
                  << l.vertexes.size() << " vertexes, " << steps
                  << " two-sided lines between differing heights, " << diagonal_angles.size()
                  << " directions of diagonal walls\n";
        // These are EXPECT checks, so one run reports each bound that a level misses and still
        // goes on to the next level.
        EXPECT_GE(l.line_defs.size(), c.min_lines);
        EXPECT_LE(l.line_defs.size(), c.max_lines);
        EXPECT_GE(l.segments.size(), c.segments);
        EXPECT_GE(l.sub_sectors.size(), c.min_sub_sectors);
        EXPECT_LE(l.sub_sectors.size(), c.max_sub_sectors);
        EXPECT_GE(steps, c.steps);
        EXPECT_GE(sky, c.sky);
        EXPECT_GE(deepest, c.depth);
        EXPECT_GE(diagonal_angles.size(), c.diagonal_angles);
        EXPECT_GE(ratio, c.min_sub_sectors_per_sector);
        EXPECT_LE(ratio, c.max_sub_sectors_per_sector);
        EXPECT_GE(l.sectors.size(), c.min_sectors);
        EXPECT_LE(l.sectors.size(), c.max_sectors);
    }
}

TEST_F(SampleWad, LevelsDifferFromEachOther) {
    auto lines = [&](const std::string& marker) -> const Bytes& {
        // The lumps of a level follow its marker in a fixed order, things first and then lines, so
        // the lines are two places after the marker.
        return (*lumps_)[*wad_->lump_index(marker) + 2].data;
    };
    for (std::size_t i = 0; i < kLevels.size(); ++i)
        for (std::size_t j = i + 1; j < kLevels.size(); ++j)
            EXPECT_NE(lines(kLevels[i]), lines(kLevels[j])) << kLevels[i] << " " << kLevels[j];
}

// Between them the levels show steps of 24 and more, a ledge, the sky, windows and closed
// openings, and walls of the 96-wide and the 72-high textures.
TEST_F(SampleWad, LevelsHoldEveryFeatureTheRendererDraws) {
    std::map<std::string, WadTexture> by_name;
    // emplace keeps the first entry for a name, so a texture in TEXTURE1 wins over one of the same
    // name in TEXTURE2.
    for (const WadTexture& t : textures()) by_name.emplace(t.name, t);
    std::set<int> steps;
    bool sky = false, window = false, closed = false, wide_wall = false, short_wall = false;
    // The flags and the set of steps gather over all levels, so a feature needs to appear in just
    // one of them.
    for (const std::string& marker : kLevels) {
        const BuiltLevel l = level(marker);
        for (const WadSector& s : l.sectors) sky = sky || s.ceiling_texture == "F_SKY1";
        // Names not in the map, such as "-" for no texture, are passed over here;
        // EveryNameTheLevelsUseExists is the test that reports unknown names.
        for (const WadSideDef& side : l.side_defs)
            for (const std::string& name :
                 {side.upper_texture, side.lower_texture, side.middle_texture})
                if (auto t = by_name.find(name); t != by_name.end()) {
                    wide_wall = wide_wall || t->second.width == 96;
                    short_wall = short_wall || t->second.height == 72;
                }
        for (const WadLineDef& line : l.line_defs) {
            if (line.back_side == WadLineDef::no_side) continue;
            const WadSector& a = l.sectors[l.side_defs[line.front_side].sector];
            const WadSector& b = l.sectors[l.side_defs[line.back_side].sector];
            steps.insert(std::abs(a.floor_height - b.floor_height));
            // Each line is looked at from both sides because a window shows from one side only.
            // From a room of 0 to 128, an opening of 40 to 88 is a window; from within the
            // opening, the room's floor is lower and the test is false.
            for (const auto& [near, far] : {std::pair(&a, &b), std::pair(&b, &a)}) {
                // Shut means that the two height ranges do not overlap. A far sector with floor
                // and ceiling both at 0 is shut for a room of 0 to 128, since 0 <= 0; touching
                // ranges count as shut.
                const bool shut = far->ceiling_height <= near->floor_height ||
                                  far->floor_height >= near->ceiling_height;
                closed = closed || shut;
                window = window || (!shut && far->floor_height > near->floor_height &&
                                    far->ceiling_height < near->ceiling_height &&
                                    near->ceiling_texture != "F_SKY1");
            }
        }
    }
    // 24 units is the highest step a player can walk up, so a step of exactly 24 and one just
    // above it are asked for separately.
    EXPECT_TRUE(steps.contains(24));
    EXPECT_TRUE(std::any_of(steps.begin(), steps.end(), [](int d) { return d > 24 && d < 64; }))
        << "a step above 24";
    EXPECT_TRUE(std::any_of(steps.begin(), steps.end(), [](int d) { return d >= 64; }))
        << "a ledge";
    EXPECT_TRUE(sky);
    EXPECT_TRUE(window);
    EXPECT_TRUE(closed);
    EXPECT_TRUE(wide_wall);
    EXPECT_TRUE(short_wall);
}

TEST_F(SampleWad, EveryTextureIsComposedOfPatchesThatCoverIt) {
    auto names = WallPatchesNames::try_from(lump("PNAMES"));
    ASSERT_TRUE(names.has_value()) << names.error();
    std::vector<Patch> patches;
    // Textures refer to patches by their position in PNAMES, so patches must keep that order
    // without gaps. This is why a patch that does not convert ends the test instead of being
    // skipped.
    for (const std::string& name : names->names) {
        auto patch = Patch::try_from(lump(name));
        ASSERT_TRUE(patch.has_value()) << name << ": " << patch.error();
        patches.push_back(*patch);
    }
    for (const WadTexture& t : textures()) {
        SCOPED_TRACE(t.name);
        // One flag per texel, row by row. Each patch marks the texels its posts fill, and a gap
        // between posts stays unmarked unless another patch fills it.
        std::vector<bool> covered(std::size_t{t.width} * t.height);
        for (const WadTexturePatch& placement : t.patches) {
            // Must come before the lookup below, which does not check its index.
            ASSERT_LT(placement.patch, patches.size());
            const Patch& p = patches[placement.patch];
            for (std::size_t c = 0; c < p.columns.size(); ++c)
                for (const Post& post : p.columns[c].posts)
                    for (std::size_t r = 0; r < post.data.size(); ++r) {
                        // Signed arithmetic, because a patch may start left of or above the
                        // texture. With origin_x -8, column 3 lands at -5 and is dropped below,
                        // while column 10 lands at 2.
                        const long x = placement.origin_x + static_cast<long>(c);
                        // top_delta is the row in the patch where the post starts: origin 16,
                        // top_delta 4 and r 5 give row 25.
                        const long y = placement.origin_y + post.top_delta + static_cast<long>(r);
                        if (x >= 0 && y >= 0 && x < t.width && y < t.height)
                            covered[static_cast<std::size_t>(y * t.width + x)] = true;
                    }
        }
        EXPECT_EQ(std::count(covered.begin(), covered.end(), false), 0) << "texels no patch covers";
    }
}

TEST_F(SampleWad, TexturesIncludeTheSkyAndSizesAndCompositionsTheDrawersHandle) {
    const std::vector<WadTexture> all = textures();
    // Returns an iterator into all, or its end if the name is absent, so the assertion on SKY1 has
    // to precede the lines that dereference the result.
    auto find = [&](const std::string& name) {
        return std::find_if(all.begin(), all.end(),
                            [&](const WadTexture& t) { return t.name == name; });
    };
    ASSERT_NE(find("SKY1"), all.end());
    EXPECT_EQ(find("SKY1")->width, 256);
    EXPECT_EQ(find("SKY1")->height, 128);
    EXPECT_TRUE(
        std::any_of(all.begin(), all.end(), [](const WadTexture& t) { return t.width == 96; }));
    EXPECT_TRUE(
        std::any_of(all.begin(), all.end(), [](const WadTexture& t) { return t.height == 72; }));
    // Each lump is converted on its own here, since textures() joins them and would hide that one
    // of the two lacks such a texture.
    for (const char* lump_name : {"TEXTURE1", "TEXTURE2"}) {
        auto in_lump = WadTextures::try_from(lump(lump_name));
        ASSERT_TRUE(in_lump.has_value());
        EXPECT_TRUE(std::any_of(in_lump->textures.begin(), in_lump->textures.end(),
                                [](const WadTexture& t) {
                                    // Two patches at (0, 0) and (64, 0) satisfy this; two patches
                                    // both at (0, 0) do not.
                                    return t.patches.size() > 1 &&
                                           std::any_of(t.patches.begin(), t.patches.end(),
                                                       [](const WadTexturePatch& p) {
                                                           return p.origin_x != 0 ||
                                                                  p.origin_y != 0;
                                                       });
                                }))
            << lump_name << " lacks a texture of several patches placed with offsets";
    }
}

TEST_F(SampleWad, EveryNameTheLevelsUseExists) {
    std::set<std::string> texture_names, flats;
    for (const WadTexture& t : textures()) texture_names.insert(t.name);
    for (const std::string& name : flat_names()) {
        flats.insert(name);
        // The inner markers are already left out by flat_names(), so each name here must belong to
        // a real flat of full size.
        EXPECT_EQ(lump(name).size(), kFlatSize) << name;
    }
    for (const std::string& marker : kLevels) {
        const BuiltLevel l = level(marker);
        for (const WadSideDef& side : l.side_defs)
            for (const std::string& name :
                 {side.upper_texture, side.lower_texture, side.middle_texture})
                if (name != "-") {
                    EXPECT_TRUE(texture_names.contains(name))
                        << marker << " names texture " << name;
                }
        // Unlike a side, a sector has no "-" for nothing, so both names must exist. That includes
        // F_SKY1, which needs a flat of that name even though the sky itself is a texture.
        for (const WadSector& s : l.sectors)
            for (const std::string& name : {s.floor_texture, s.ceiling_texture})
                EXPECT_TRUE(flats.contains(name)) << marker << " names flat " << name;
    }
}

// Builds the 82 lump names the status bar test loads. The face and digit sets are numbered, so
// they come from loops.
std::vector<std::string> status_bar_names() {
    std::vector<std::string> names;
    for (int k = 0; k < 6; ++k) names.push_back(fmt::format("STKEYS{}", k));
    for (int t = 0; t < 5; ++t) {
        for (int i = 0; i < 3; ++i) names.push_back(fmt::format("STFST{}{}", t, i));
        // For t = 2 these give STFTR20, STFTL20, STFOUCH2, STFEVL2 and STFKILL2; the 0 after the
        // braces is plain text. fmt::runtime is needed because the format is a loop variable and
        // cannot be checked at compile time.
        for (const char* f : {"STFTR{}0", "STFTL{}0", "STFOUCH{}", "STFEVL{}", "STFKILL{}"})
            names.push_back(fmt::format(fmt::runtime(f), t));
    }
    names.push_back("STFGOD0");
    names.push_back("STFDEAD0");
    names.push_back("STTMINUS");
    names.push_back("STTPRCNT");
    for (const char* set : {"STGNUM", "STYSNUM"})
        for (int d = 0; d < 10; ++d) names.push_back(fmt::format("{}{}", set, d));
    names.push_back("STBAR");
    for (int d = 0; d < 10; ++d) names.push_back(fmt::format("STTNUM{}", d));
    names.push_back("STARMS");
    return names;
}

// Loads all the pictures first and keeps just their headers; the size checks then compare these
// with each other and with the 320 by 32 bar.
TEST_F(SampleWad, EveryStatusBarPictureConvertsAndFitsWhereItIsDrawn) {
    std::map<std::string, PatchHeader> headers;
    for (const std::string& name : status_bar_names()) {
        auto patch = Patch::try_from(lump(name));
        ASSERT_TRUE(patch.has_value()) << name << ": " << patch.error();
        headers[name] = patch->header;
    }
    EXPECT_EQ(headers["STBAR"], (PatchHeader{320, 32, 0, 0}));
    // The picture starts at x = 104, which leaves it at most 216 columns.
    EXPECT_LE(104 + headers["STARMS"].width, 320);
    EXPECT_LE(headers["STARMS"].height, 32);
    // Numbers are laid out with the width of digit 0, and erasing uses the size of the first
    // face and key, so each set must be of one size.
    auto same_size = [&](const std::string& prefix, int count, const std::string& first) {
        // Indexing the map with an unknown name would insert an empty header, so prefix and count
        // must stay within the names loaded above.
        for (int i = 0; i < count; ++i) {
            const std::string name = fmt::format("{}{}", prefix, i);
            EXPECT_EQ(headers[name].width, headers[first].width) << name;
            EXPECT_EQ(headers[name].height, headers[first].height) << name;
        }
    };
    same_size("STTNUM", 10, "STTNUM0");
    same_size("STGNUM", 10, "STGNUM0");
    same_size("STYSNUM", 10, "STYSNUM0");
    // Only STKEYS0 to STKEYS2 are compared; the other three just have to convert.
    same_size("STKEYS", 3, "STKEYS0");
    // The prefix takes in the numbered faces as well as STFGOD0 and STFDEAD0.
    for (const std::string& name : status_bar_names())
        if (name.starts_with("STF")) {
            EXPECT_EQ(headers[name].width, headers["STFST00"].width) << name;
            EXPECT_EQ(headers[name].height, headers["STFST00"].height) << name;
        }
    // The face sits in the bar at (143, 168), the keys at (239, 171 + 10k).
    EXPECT_LE(143 + headers["STFST00"].width, 320);
    // The face starts at 168, the top row of the bar, so it may use the full 32 rows.
    EXPECT_LE(headers["STFST00"].height, 32);
    // The third key is 20 rows below the first, so it starts 171 - 168 + 20 = 23 rows into the
    // bar, and a key may be at most 9 high.
    EXPECT_LE(171 - 168 + 20 + headers["STKEYS0"].height, 32);
}

}  // namespace
}  // namespace testing_support
