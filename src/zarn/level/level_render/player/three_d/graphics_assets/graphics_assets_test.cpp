// The graphics assets as the 3D view meets them: wall textures composed from data files built
// here, the flat-name table, the lookup by name, and the loaders' errors.

#include "zarn/level/level_render/player/three_d/graphics_assets/graphics_assets.hpp"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine_core/app/app.hpp"
#include "engine_core/wad_system/wad_system.hpp"
#include "testing/graphics_lumps.hpp"
#include "testing/scratch_folder.hpp"
#include "testing/wad_writer.hpp"
#include "zarn/level/level_render/player/three_d/graphics_assets/flats.hpp"
#include "zarn/level/level_render/player/three_d/graphics_assets/wall_textures.hpp"
#include "zarn/zarn.hpp"

namespace {

using engine_core::wad_system::WadSystem;
using testing_support::Bytes;
using testing_support::Column;
using testing_support::Patch;
using testing_support::Post;
using testing_support::ScratchFolder;
using testing_support::TestLump;
using testing_support::WadTexture;
using testing_support::WadTexturePatch;
using namespace zarn::level::level_render::player::three_d::graphics_assets;

// A data file of the given lumps, added to a lump directory of its own.
struct DataFile {
    // Declared before wad, so it exists when the constructor writes the file and is destroyed
    // after wad.
    ScratchFolder folder;
    WadSystem wad;

    explicit DataFile(const std::vector<TestLump>& lumps) {
        const auto path = folder.path / "graphics.wad";
        testing_support::write_file(
            path, testing_support::write_wad(testing_support::WadKind::Iwad, lumps));
        // ADD_FAILURE records the error and carries on. The ASSERT macros return from the function
        // they stand in, which a constructor does not allow.
        auto added = wad.add_file(path);
        if (!added) ADD_FAILURE() << added.error();
    }
    // Calls the loader directly on wrapped pointers, with no app or schedule, so the test gets the
    // result itself and not what exit_error makes of it.
    framework::Result<void> load_textures(GraphicsAssets& assets) {
        return wall_textures::load(framework::ResMut<WadSystem>(&wad),
                                   framework::ResMut<GraphicsAssets>(&assets));
    }
    framework::Result<void> load_flats(GraphicsAssets& assets) {
        return flats::load(framework::Res<WadSystem>(&wad),
                           framework::ResMut<GraphicsAssets>(&assets));
    }
};

// Takes the row before the pixels, the reverse of Post's own field order, so that the cases below
// read from the top down.
Post post(std::uint8_t top, std::vector<std::uint8_t> pixels) {
    return Post{std::move(pixels), top};
}

// The header's width comes from the number of columns, so the two agree. It must be read before
// the columns are moved into the patch, or it would measure a moved-from vector.
Patch patch_of(std::vector<Column> columns) {
    Patch p;
    p.header.width = static_cast<std::uint16_t>(columns.size());
    p.columns = std::move(columns);
    return p;
}

// `width` columns of one post of 8 pixels from row 0, column c all of colour first + c.
Patch striped(int width, std::uint8_t first) {
    std::vector<Column> columns;
    for (int c = 0; c < width; ++c)
        columns.push_back(
            Column{{post(0, std::vector<std::uint8_t>(8, static_cast<std::uint8_t>(first + c)))}});
    return patch_of(std::move(columns));
}

// The fixed false and 0 have no bearing on the composition: wall_textures::load uses the name, the
// size and the placements.
WadTexture texture(std::string name, std::uint16_t width, std::uint16_t height,
                   std::vector<WadTexturePatch> placements) {
    return WadTexture{std::move(name), false, width, height, 0, std::move(placements)};
}

// `patch` is an index into the PNAMES list, not a lump index; the loader turns one into the other.
WadTexturePatch at(std::int16_t x, std::int16_t y, std::uint16_t patch) {
    return WadTexturePatch{x, y, patch, 0, 0};
}

// A column of `height` rows, 0 but for the runs given (first row, pixels).
Bytes column(std::size_t height, std::vector<std::pair<std::size_t, Bytes>> runs = {}) {
    // Runs are written in order, so a later one overwrites an earlier one: in 8 rows, {0, eight
    // 11s} then {4, {99, 98}} gives 11 in rows 0 to 3, then 99, 98, 11, 11. There is no bounds
    // check, so a run must end within `height`.
    Bytes c(height, 0);
    for (const auto& [row, pixels] : runs)
        for (std::size_t i = 0; i < pixels.size(); ++i) c[row + i] = pixels[i];
    return c;
}

Bytes filled(std::size_t n, std::uint8_t v) {
    return Bytes(n, v);
}

// The parts of a small data file. The names in PNAMES and the patch lumps are given separately, so
// a test can list a name that has no lump or spell it in another letter case.
struct Lumps {
    std::vector<WadTexture> texture1;
    // Nothing leaves the TEXTURE2 lump out of the file altogether, which is not the same as a lump
    // with an empty list.
    std::optional<std::vector<WadTexture>> texture2;
    std::vector<std::string> pnames;
    std::vector<std::pair<std::string, Patch>> patches;

    // Leaves the members as they are, so a test can change one and build a second file from the
    // rest.
    std::vector<TestLump> build() const {
        std::vector<TestLump> lumps{{"TEXTURE1", testing_support::encode_textures(texture1)}};
        if (texture2) lumps.push_back({"TEXTURE2", testing_support::encode_textures(*texture2)});
        lumps.push_back({"PNAMES", testing_support::encode_patch_names(pnames)});
        lumps.push_back({"P_START", {}});
        for (const auto& [name, p] : patches)
            lumps.push_back({name, testing_support::encode_patch(p)});
        lumps.push_back({"P_END", {}});
        return lumps;
    }
};

// Every column of the texture that a patch covers.
std::map<std::uint32_t, Bytes> columns_of(const WallTexture& t) {
    std::map<std::uint32_t, Bytes> out;
    // A null column is one that no patch covers. It gets no key, so an absent column and a covered
    // column of zeroes compare as different. Just the texture's own height is copied, not the
    // repeated rows below it.
    for (std::uint32_t x = 0; x < t.width; ++x)
        if (const std::uint8_t* c = t.column(x)) out[x] = Bytes(c, c + t.height);
    return out;
}

// One texture, the patches it places and the columns it must end up with. A column number missing
// from `columns` must be missing from the texture too. The definition has to be named T, as the
// test looks it up by that name.
struct CompositionCase {
    const char* what;
    WadTexture definition;
    std::vector<Patch> patches;  // PNAMES lists them as P0, P1, ... in this order
    std::map<std::uint32_t, Bytes> columns;
};

std::vector<CompositionCase> composition_cases() {
    std::vector<CompositionCase> cases;
    {
        CompositionCase c{"a negative origin takes the patch's later columns",
                          texture("T", 16, 8, {at(-8, 0, 0)}),
                          {striped(16, 10)},
                          {}};
        // Texture column x shows patch column x + 8, whose colour is 10 + x + 8: 18 in column 0 up
        // to 25 in column 7. The patch ends at -8 + 16 = 8, so columns 8 to 15 stay absent.
        for (std::uint32_t x = 0; x < 8; ++x)
            c.columns[x] = filled(8, static_cast<std::uint8_t>(18 + x));
        cases.push_back(std::move(c));
    }
    {
        // 32,760 + 16 is past 32,767: in 16 bits it is negative, and the patch adds nothing.
        CompositionCase c{"an end past 32767 wraps negative and adds nothing",
                          texture("T", 40000, 2, {at(32760, 0, 0), at(32000, 0, 0)}),
                          {striped(16, 10)},
                          {}};
        // The second placement ends at 32,016, which still fits in 16 bits, so all 16 columns are
        // drawn. The patch's 8 rows are cut to the texture's 2.
        for (std::uint32_t x = 0; x < 16; ++x)
            c.columns[32000 + x] = filled(2, static_cast<std::uint8_t>(10 + x));
        cases.push_back(std::move(c));
    }
    // The post's row is 0 - 3 = -3, which shortens the count to 10 - 3 = 7, but the copy still
    // begins at the first pixel: rows 0 to 6 hold 1 to 7, not 4 to 10.
    cases.push_back({"a post starting 3 rows above the top writes its first 7 pixels",
                     texture("T", 1, 16, {at(0, -3, 0)}),
                     {patch_of({Column{{post(0, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10})}}})},
                     {{0, column(16, {{0, {1, 2, 3, 4, 5, 6, 7}}})}}});
    // The count is 10 - 20 = -10, so nothing is copied. The column's zeroed bytes are set aside
    // before the posts are read, which is why it counts as covered.
    cases.push_back({"a post wholly above the top writes nothing, yet the column is there",
                     texture("T", 1, 16, {at(0, -20, 0)}),
                     {patch_of({Column{{post(0, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10})}}})},
                     {{0, column(16)}}});
    // In column 0 the first post lands on row 16, the height, so the post at row 2 is skipped
    // although it would fit. The skip holds for that column alone: column 1 draws both its posts,
    // the second cut from 6 pixels to 16 - 12 = 4.
    cases.push_back(
        {"a post at the texture's height ends the column; later posts are not looked at",
         texture("T", 2, 16, {at(0, 0, 0)}),
         {patch_of({Column{{post(16, {5, 5}), post(2, {7, 7})}},
                    Column{{post(2, {7, 7}), post(12, {1, 2, 3, 4, 5, 6})}}})},
         {{0, column(16)}, {1, column(16, {{2, {7, 7}}, {12, {1, 2, 3, 4}}})}}});
    // The row is 1 + 5 = 6, which leaves 8 - 6 = 2 rows for the post's 4 pixels.
    cases.push_back({"an origin below the top moves the posts down and cuts them at the bottom",
                     texture("T", 1, 8, {at(0, 5, 0)}),
                     {patch_of({Column{{post(1, {1, 2, 3, 4})}}})},
                     {{0, column(8, {{6, {1, 2}}})}}});
    // The first patch covers columns 2 to 7 and the second columns 3 and 4. The second replaces
    // just the pixels its posts hold: in column 3 rows 4 and 5 become 99 and 98, and the other
    // rows keep the first patch's 11.
    cases.push_back(
        {"a later patch writes over an earlier one; uncovered columns are absent",
         texture("T", 8, 8, {at(2, 0, 0), at(3, 4, 1)}),
         {striped(16, 10), patch_of({Column{{post(0, {99, 98})}}, Column{{post(1, {97})}}})},
         {{2, filled(8, 10)},
          {3, column(8, {{0, filled(8, 11)}, {4, {99, 98}}})},
          {4, column(8, {{0, filled(8, 12)}, {5, {97}}})},
          {5, filled(8, 13)},
          {6, filled(8, 14)},
          {7, filled(8, 15)}}});
    // Such a texture is not an error: it still gets its entry in the map, with its width and
    // height.
    cases.push_back(
        {"a texture without placements has no columns", texture("T", 64, 64, {}), {}, {}});
    // The patch would end at 1 + 16 = 17 and is cut at 3, so columns 1 and 2 show its columns 0
    // and 1, and column 0 stays absent.
    cases.push_back({"a patch wider than the texture stops at its width",
                     texture("T", 3, 8, {at(1, 0, 0)}),
                     {striped(16, 10)},
                     {{1, filled(8, 10)}, {2, filled(8, 11)}}});
    return cases;
}

TEST(WallTextureComposition, PatchesArePlacedClippedAndCutAsTheirOriginsSay) {
    for (const CompositionCase& c : composition_cases()) {
        Lumps lumps;
        lumps.texture1 = {c.definition};
        for (std::size_t i = 0; i < c.patches.size(); ++i) {
            // The list and the lump get the same name, so a placement with index n reaches
            // patches[n] of the case.
            lumps.pnames.push_back(fmt::format("P{}", i));
            lumps.patches.emplace_back(fmt::format("P{}", i), c.patches[i]);
        }
        DataFile file(lumps.build());
        GraphicsAssets assets;
        auto loaded = file.load_textures(assets);
        // The streamed text is evaluated only when the check fails, so error() is not called on a
        // successful result.
        ASSERT_TRUE(loaded) << c.what << ": " << loaded.error();
        ASSERT_EQ(assets.wall_textures.size(), 1u) << c.what;
        const WallTexture& t = assets.wall_textures.at("T");
        EXPECT_EQ(t.name, "T");
        EXPECT_EQ(t.width, c.definition.width) << c.what;
        EXPECT_EQ(t.height, c.definition.height) << c.what;
        EXPECT_EQ(columns_of(t), c.columns) << c.what;
        EXPECT_EQ(t.column_count(), c.columns.size()) << c.what;
        if (t.rows_repeated) {
            for (const auto& [x, bytes] : c.columns)
                for (std::uint32_t row = t.height; row < 128; ++row)
                    ASSERT_EQ(t.column(x)[row], bytes[row % t.height])
                        << c.what << " column " << x << " row " << row;
        }
        // Fatal, because the loop below indexes both lists by the same i.
        ASSERT_EQ(t.patches.size(), c.definition.patches.size()) << c.what;
        for (std::size_t i = 0; i < t.patches.size(); ++i) {
            // The loaded texture keeps lump indices where the definition has PNAMES indices, so
            // the expected index is looked up by name in the same lump directory.
            const auto& placed = c.definition.patches[i];
            EXPECT_EQ(t.patches[i],
                      (WallTexturePatch{*file.wad.find_lump_index(fmt::format("P{}", placed.patch)),
                                        placed.origin_x, placed.origin_y}))
                << c.what;
        }
    }
}

TEST(WallTextureComposition, ShortTexturesRepeatTheirRowsTo128WithinTheirBudget) {
    // Heights that are powers of two from 2 to 64 are drawn from fewer bits of the position and
    // keep their own height, as do 128 and more; the rest below 128 repeat their rows.
    const std::vector<std::pair<std::uint16_t, bool>> heights{
        {1, true},  {2, false}, {3, true},   {8, false},   {10, true},   {64, false},
        {72, true}, {96, true}, {127, true}, {128, false}, {200, false}, {0, false}};
    Lumps lumps;
    lumps.pnames = {"P0"};
    lumps.patches = {{"P0", striped(4, 10)}};
    // The loader spends the repeat budget in definition order, so these go before the wide ones. A
    // repeating texture takes 4 x (128 - height) bytes: 508 for height 1, 4 for height 127, and
    // 1,836 for the six together.
    for (const auto& [height, repeats] : heights)
        lumps.texture1.push_back(texture(fmt::format("H{}", height), 4, height, {at(0, 0, 0)}));
    // Each of these counts 65535 x 127 bytes of repeated rows: the budget takes two of them.
    for (const char* name : {"WIDE1", "WIDE2", "WIDE3"})
        lumps.texture1.push_back(texture(name, 65535, 1, {}));
    DataFile file(lumps.build());
    GraphicsAssets assets;
    ASSERT_TRUE(file.load_textures(assets));
    for (const auto& [height, repeats] : heights) {
        const WallTexture& t = assets.wall_textures.at(fmt::format("H{}", height));
        EXPECT_EQ(t.rows_repeated, repeats) << height;
        // An unrepeated column holds no more rows than its height, so reading 128 rows of the
        // height 2 texture would run past its end.
        if (!repeats || height == 0) continue;
        // The patch fills 8 rows and the rest stay 0, and this pattern comes round again after
        // each `height` rows. At height 10, rows 8 and 9 are 0 and row 10 has the colour of row 0
        // again.
        for (std::uint32_t x = 0; x < 4; ++x)
            for (std::uint32_t row = 0; row < 128; ++row)
                ASSERT_EQ(t.column(x)[row], row % height < 8 ? 10 + x : 0)
                    << height << " column " << x << " row " << row;
    }
    // Running out of this budget is no error: the third wide texture is loaded like the others,
    // but without repeated rows.
    EXPECT_TRUE(assets.wall_textures.at("WIDE1").rows_repeated);
    EXPECT_TRUE(assets.wall_textures.at("WIDE2").rows_repeated);
    EXPECT_FALSE(assets.wall_textures.at("WIDE3").rows_repeated);
}

TEST(WallTextureComposition, TheWidthMaskIsTheLargestPowerOfTwoNotAboveTheWidthLessOne) {
    // For width 96 the power of two is 64 and the mask 63. Width 0 has no such power, and its mask
    // must be 0 rather than wrap round to 65535.
    const std::vector<std::pair<std::uint16_t, std::uint16_t>> rows{
        {0, 0}, {1, 0}, {2, 1}, {3, 1}, {64, 63}, {96, 63}, {127, 63}, {128, 127}, {65535, 32767}};
    for (const auto& [width, mask] : rows) EXPECT_EQ(width_mask_of(width), mask) << width;

    // The patch covers a single column of the 96. A mask taken from the covered columns would be
    // 0, so the 63 below shows that the defined width is used.
    Lumps lumps{
        {texture("W96", 96, 8, {at(0, 0, 0)})}, std::nullopt, {"P0"}, {{"P0", striped(1, 1)}}};
    DataFile file(lumps.build());
    GraphicsAssets assets;
    ASSERT_TRUE(file.load_textures(assets));
    EXPECT_EQ(assets.wall_textures.at("W96").width_mask, 63);
}

TEST(WallTextureComposition, TheFirstDefinitionOfANameWinsAndTexture2AddsTheRest) {
    Lumps lumps;
    lumps.pnames = {"P0"};
    lumps.patches = {{"P0", striped(4, 10)}};
    // The widths tell the definitions apart: 1 is the DUP that must win, 4 the repeat in the same
    // lump and 3 the one in TEXTURE2. Names that differ in letter case are different textures.
    lumps.texture1 = {texture("DUP", 1, 8, {at(0, 0, 0)}), texture("DUP", 4, 8, {at(0, 0, 0)}),
                      texture("dup", 2, 8, {at(0, 0, 0)})};
    lumps.texture2 = {{texture("DUP", 3, 8, {at(0, 0, 0)}), texture("ONLY2", 2, 8, {at(0, 0, 0)})}};
    DataFile file(lumps.build());
    GraphicsAssets assets;
    ASSERT_TRUE(file.load_textures(assets));
    // Collected in the map's own order, which the expected list follows: upper case sorts before
    // lower case, so "dup" comes last.
    std::vector<std::string> names;
    for (const auto& [name, t] : assets.wall_textures) names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{"DUP", "ONLY2", "dup"}));
    EXPECT_EQ(assets.wall_textures.at("DUP").width, 1);
    EXPECT_EQ(assets.wall_textures.at("dup").width, 2);
    EXPECT_EQ(assets.wall_textures.at("ONLY2").column_count(), 2u);

    // A missing TEXTURE2 is not an error, unlike a missing TEXTURE1. What remains is DUP and dup.
    lumps.texture2.reset();
    DataFile without_texture2(lumps.build());
    GraphicsAssets only1;
    ASSERT_TRUE(without_texture2.load_textures(only1));
    EXPECT_EQ(only1.wall_textures.size(), 2u);
    EXPECT_FALSE(only1.wall_textures.contains("ONLY2"));
}

TEST(WallTextureComposition, APatchNameWithoutALumpKeepsItsPlaceInThePatchList) {
    Lumps lumps;
    lumps.pnames = {"p0", "GONE", "P2"};  // names find their lumps whatever the letter case
    lumps.patches = {{"P0", striped(1, 10)}, {"P2", striped(1, 30)}};
    // GONE holds index 1 without a lump, so index 2 is still P2, of colour 30. If the loader
    // dropped the name, index 2 would lie past the end of the list and the load would fail. GONE
    // does no harm here because no placement uses it.
    lumps.texture1 = {texture("LATER", 1, 8, {at(0, 0, 2)}), texture("FIRST", 1, 8, {at(0, 0, 0)})};
    DataFile file(lumps.build());
    GraphicsAssets assets;
    ASSERT_TRUE(file.load_textures(assets));
    EXPECT_EQ(columns_of(assets.wall_textures.at("LATER")),
              (std::map<std::uint32_t, Bytes>{{0, filled(8, 30)}}));
    EXPECT_EQ(columns_of(assets.wall_textures.at("FIRST")),
              (std::map<std::uint32_t, Bytes>{{0, filled(8, 10)}}));
}

// A whole data file, given lump by lump because Lumps cannot leave out a required lump or hold a
// malformed one, and the exact text the loader must return.
struct ErrorCase {
    const char* what;
    std::vector<TestLump> lumps;
    std::string error;
};

std::vector<ErrorCase> error_cases() {
    // Two names give three kinds of placement index: 0 finds its lump, 1 is listed but has no
    // lump, and 2 is past the end of the list.
    const Bytes names = testing_support::encode_patch_names({"P0", "GONE"});
    const Bytes patch = testing_support::encode_patch(striped(1, 1));
    auto textures = [](std::vector<WadTexture> t) { return testing_support::encode_textures(t); };
    const Bytes good = textures({texture("T", 1, 8, {at(0, 0, 0)})});
    // The loader reads TEXTURE1, TEXTURE2 and PNAMES in that order, then the patches, and stops at
    // the first error, so each file is sound up to the point it tests. HUGE needs 65535 x 65535 =
    // 4,294,836,225 bytes for its pixels alone and is refused before they are allocated.
    return {
        {"no TEXTURE1",
         {{"PNAMES", names}, {"P0", patch}},
         "Could not find lump with name TEXTURE1!"},
        {"no PNAMES", {{"TEXTURE1", good}, {"P0", patch}}, "Could not find lump with name PNAMES!"},
        {"a short TEXTURE1",
         {{"TEXTURE1", {1, 0}}, {"PNAMES", names}},
         "Error while converting WadTextures: byte array must have at least 4 elements!"},
        {"a short TEXTURE2",
         {{"TEXTURE1", good}, {"TEXTURE2", {1, 0, 0}}, {"PNAMES", names}, {"P0", patch}},
         "Error while converting WadTextures: byte array must have at least 4 elements!"},
        {"a short PNAMES",
         {{"TEXTURE1", good}, {"PNAMES", {0}}, {"P0", patch}},
         "Error while converting WallPatchesNames: byte array must be at least 4 bytes!"},
        {"a broken patch lump",
         {{"TEXTURE1", good}, {"PNAMES", names}, {"P0", {1, 2, 3}}},
         "A patch header must be at least 8 bytes long"},
        {"a placement naming a patch without a lump",
         {{"TEXTURE1",
           textures({texture("OK", 1, 8, {at(0, 0, 0)}), texture("HOLE", 1, 8, {at(0, 0, 1)})})},
          {"PNAMES", names},
          {"P0", patch}},
         "create_patches: Missing patch in texture HOLE"},
        {"a placement past the end of the patch list",
         {{"TEXTURE1", textures({texture("PAST", 1, 8, {at(0, 0, 0), at(0, 0, 2)})})},
          {"PNAMES", names},
          {"P0", patch}},
         "create_patches: Missing patch in texture PAST"},
        {"a texture too large to compose",
         {{"TEXTURE1", textures({texture("HUGE", 65535, 65535, {at(0, 0, 0)})})},
          {"PNAMES", names},
          {"P0", patch}},
         "create_patches: Texture HUGE does not fit in the 268435456 bytes of composed textures"},
    };
}

TEST(WallTextureComposition, ErrorsEndTheLoaderWithTheirTextAndLeaveTheMapAsItWas) {
    for (const ErrorCase& c : error_cases()) {
        DataFile file(c.lumps);
        GraphicsAssets assets;
        // An entry from before the load must outlive the failure. The loader composes into a map
        // of its own and moves it in at the end, so even the HOLE case, where the texture OK is
        // finished first, adds nothing.
        assets.wall_textures["OLD"].name = "OLD";
        auto loaded = file.load_textures(assets);
        ASSERT_FALSE(loaded) << c.what;
        EXPECT_EQ(loaded.error(), c.error) << c.what;
        ASSERT_EQ(assets.wall_textures.size(), 1u) << c.what;
        EXPECT_TRUE(assets.wall_textures.contains("OLD")) << c.what;
    }
}

struct LookupCase {
    std::string asked;
    std::optional<std::string> found;  // the texture's name, or nothing for the error
};

// The map is filled by hand, so the lookup is tested without a loader. AAA is the first name in
// key order, and it is what a dash gives here.
TEST(WallTextureLookup, ExactThenUpperCaseAndADashGivesSomeTexture) {
    GraphicsAssets assets;
    for (const char* name : {"ZBRICK", "AAA", "lower", "STRASSE"})
        assets.wall_textures[name].name = name;
    // Just the asked name is put in upper case, never the stored one, so LOWER does not find
    // "lower". The ß becomes two letters, which a byte-by-byte conversion would not do. A leading
    // dash decides at once, even when the rest names a texture, and a trailing space is not
    // trimmed.
    for (const LookupCase& c : std::vector<LookupCase>{
             {"ZBRICK", "ZBRICK"},
             {"zbrick", "ZBRICK"},
             {"zBrIcK", "ZBRICK"},
             {"lower", "lower"},
             {"LOWER", std::nullopt},
             {"straße", "STRASSE"},
             {"-", "AAA"},
             {"-ZBRICK", "AAA"},
             {"", std::nullopt},
             {"NOPE", std::nullopt},
             {"ZBRICK ", std::nullopt},
         }) {
        auto found = wall_texture(assets, c.asked);
        if (c.found) {
            ASSERT_TRUE(found) << c.asked << ": " << found.error();
            EXPECT_EQ((*found)->name, *c.found) << c.asked;
        } else {
            ASSERT_FALSE(found) << c.asked;
            EXPECT_EQ(found.error(), "wall_texture: " + c.asked + " not found!");
        }
    }
    // With no textures at all, a dash has nothing to give and must end in the ordinary error, not
    // in a read of an empty map's first entry.
    GraphicsAssets empty;
    auto dash = wall_texture(empty, "-");
    ASSERT_FALSE(dash);
    EXPECT_EQ(dash.error(), "wall_texture: - not found!");
}

// Lump names in file order and the flat names expected from them. `error` is compared just for the
// cases that must fail; the others leave it empty.
struct FlatCase {
    const char* what;
    std::vector<std::string> lumps;
    std::optional<std::vector<std::string>> flats;  // nothing: the loader fails
    std::string error;
};

TEST(FlatNames, AreTheLumpsStrictlyBetweenTheMarkers) {
    // With the end before the start, F_START has index 2 and F_END index 0, so the loop would
    // begin at 3 and takes no step. Inner markers such as F1_START have no special meaning and are
    // kept as names.
    for (const FlatCase& c : std::vector<FlatCase>{
             {"markers side by side",
              {"A", "F_START", "F_END", "B"},
              std::vector<std::string>{},
              ""},
             {"flats and inner markers",
              {"F_START", "ZFLOOR", "F1_START", "ZCEIL", "F1_END", "zfloor", "F_END", "AFTER"},
              std::vector<std::string>{"F1_END", "F1_START", "ZCEIL", "ZFLOOR", "zfloor"},
              ""},
             {"a name twice",
              {"F_START", "ZFLOOR", "ZFLOOR", "F_END"},
              std::vector<std::string>{"ZFLOOR"},
              ""},
             {"the end before the start",
              {"F_END", "ZFLOOR", "F_START"},
              std::vector<std::string>{},
              ""},
             {"no start",
              {"ZFLOOR", "F_END"},
              std::nullopt,
              "Could not find lump index for F_START!"},
             {"no end",
              {"F_START", "ZFLOOR"},
              std::nullopt,
              "Could not find lump index for F_END!"},
         }) {
        std::vector<TestLump> lumps;
        // The lumps hold four bytes of 7, which match none of the names, so a table filled from
        // lump data would fail the comparison below.
        for (const std::string& name : c.lumps) lumps.push_back({name, Bytes(4, 7)});
        DataFile file(lumps);
        GraphicsAssets assets;
        // Must be gone after a successful load, which replaces the table rather than adding to it,
        // and must still be there after a failed one.
        assets.flats["OLD"] = {};
        auto loaded = file.load_flats(assets);
        if (!c.flats) {
            ASSERT_FALSE(loaded) << c.what;
            EXPECT_EQ(loaded.error(), c.error) << c.what;
            EXPECT_EQ(assets.flats.size(), 1u) << c.what;
            continue;
        }
        ASSERT_TRUE(loaded) << c.what << ": " << loaded.error();
        // The table is walked in key order, so the expected lists are sorted and not in file
        // order.
        std::vector<std::string> names;
        for (const auto& [name, bytes] : assets.flats) {
            names.push_back(name);
            EXPECT_EQ(bytes, Bytes(name.begin(), name.end())) << c.what;
        }
        EXPECT_EQ(names, *c.flats) << c.what;
    }
}

// The whole program at start-up.
struct Program {
    // Members are built in this order and destroyed in reverse: the folder must exist before the
    // guard takes its path, and the app is gone before either of them.
    ScratchFolder work;
    testing_support::CurrentFolderGuard in_work{work.path};
    framework::App app;

    // Runs the program up to and including its first update. The start-up loaders have finished by
    // the time the constructor returns, so the tests can read the assets and the error straight
    // away.
    explicit Program(const std::filesystem::path& iwad) {
        zarn::build_app(app, {"brem-zarn", "--nogui", "--iwad", iwad.string()});
        app.finish_plugins();
        app.cleanup_plugins();
        app.update();
    }
    GraphicsAssets& assets() { return app.world().resource<GraphicsAssets>(); }
    // Copies the text out of the app's world; a null pointer means that no error is pending.
    std::optional<std::string> error() {
        const auto* e = engine_core::app::pending_exit_error(app.world());
        return e ? std::optional<std::string>(e->text) : std::nullopt;
    }
};

TEST(GraphicsAssetsAtStartUp, TheSampleDataFileGivesItsTexturesAndFlats) {
    Program program(BZ_SAMPLE_WAD);
    EXPECT_EQ(program.error(), std::nullopt);
    auto& assets = program.assets();
    for (const char* name : {"SKY1", "ZBRICK", "ZSTEP", "ZDOOR"}) {
        auto t = wall_texture(assets, name);
        ASSERT_TRUE(t) << t.error();
        // Equal counts mean that the texture's patches leave no column uncovered.
        EXPECT_EQ((*t)->column_count(), (*t)->width) << name;
    }
    for (const char* name : {"ZFLOOR", "ZCEIL", "F_SKY1", "ZGRASS"})
        EXPECT_TRUE(assets.flats.contains(name)) << name;
}

TEST(GraphicsAssetsAtStartUp, ALoaderErrorIsReportedAndTheOtherLoaderStillRuns) {
    const ScratchFolder data;
    const auto iwad = data.path / "zarn.wad";
    // The file has both flat markers but no TEXTURE1, so the wall texture loader fails at its
    // first lookup while the flat loader has what it needs.
    testing_support::write_file(
        iwad, testing_support::write_wad(testing_support::WadKind::Iwad,
                                         std::vector<TestLump>{{"DEMO1", {109}},
                                                               {"E1M1", {}},
                                                               {"F_START", {}},
                                                               {"ZFLOOR", Bytes(4096, 1)},
                                                               {"F_END", {}}}));
    Program program(iwad);
    // The loader's text must arrive unchanged through exit_error.
    EXPECT_EQ(program.error(), "Could not find lump with name TEXTURE1!");
    EXPECT_TRUE(program.assets().wall_textures.empty());
    // Holds because each loader is piped into an exit_error of its own: the failure of one does
    // not stop the other.
    EXPECT_TRUE(program.assets().flats.contains("ZFLOOR"));
}

}  // namespace
