#pragma once
// The level-loading frame: the requests and announcements of a level load, the level map that the
// loaders fill, and the sets that order the loaders within the fixed step that serves a request.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include "engine_core/geometry/components.hpp"
#include "engine_core/wad_system/defs.hpp"
#include "engine_core/wad_system/defs/block_map.hpp"
#include "engine_core/wad_system/wad_system.hpp"
#include "framework/app.hpp"
#include "zarn/game_state.hpp"

namespace zarn::level::load_level {

// Asks for a level by episode and map number.
struct LoadLevel {
    std::uint32_t episode = 0;
    std::uint32_t map = 0;
};

// The lump index of the requested level's marker lump; the loaders read the lumps after it.
struct LoadLevelLump {
    std::size_t marker_lump = 0;
};

// Sent when every loader has run.
struct LoadLevelDone {};

// The loaded level. Entry n of each entity list is the entity made from record n of its lump, so
// a record index inside a lump is resolved by indexing the matching list.
struct LevelMap {
    engine_core::wad_system::defs::block_map::BlockMap block_map;
    // Every node after both of its subtrees: the root of the tree is the last entry.
    std::vector<engine_core::geometry::BspChild> nodes;
    std::vector<framework::Entity> lines;
    engine_core::wad_system::defs::RejectTable reject_table;
    std::vector<framework::Entity> sectors;
    std::vector<framework::Entity> segments;
    std::vector<framework::Entity> sides;
    std::vector<framework::Entity> sub_sectors;
    std::vector<engine_core::wad_system::defs::WadThing> things;
    std::vector<framework::Entity> vertexes;

    // The root of the BSP tree, or nothing before a level with nodes has loaded.
    std::optional<engine_core::geometry::BspChild> root_bsp_node() const {
        if (nodes.empty()) return std::nullopt;
        return nodes.back();
    }
};

// Line flag: the line has a sector on both sides.
inline constexpr std::uint16_t TWO_SIDED = 0x0004;

// What a segment takes from its line: the line itself, its sides and the sector of each, read
// together from one place.
struct LineSides {
    framework::Entity line;
    framework::Entity front_side;
    framework::Entity front_sector;
    framework::Entity back_side;    // when has_back
    framework::Entity back_sector;  // when has_back
    bool has_back = false;
    bool two_sided = false;
};

// What the loaders read of the entities that the loaders before them spawned in the same load,
// by list index: each list is written by the loader that spawns the entities, entry n for entry n
// of its list in the level map, and emptied with that list by its clear system. Reading it costs
// a load by index where the components would each be found in their store and read whole (a Side
// is over 100 bytes, of which a line needs the sector). A reader takes a list only while it is as
// long as the level map's, as it always is when the loaders fill the level map; otherwise (a level
// map listed by other means) it reads the listed components. Resizing a list leaves its new
// entries unwritten: the loader that fills it writes each entry it keeps.
struct LoadedFields {
    template <class T>
    using List = std::vector<T, framework::UnsetOnResize<T>>;

    List<engine_core::geometry::Vertex> vertexes;  // the Vertex of each listed vertex
    List<framework::Entity> side_sectors;          // the sector of each listed side
    List<LineSides> line_sides;                    // what each listed line gives a segment
    List<framework::Entity> segment_sectors;       // the front sector of each listed segment
};

// A value made by `make` where it is to be stored: `list.emplace_back(BuiltBy{make})` builds the
// element in the list's own memory (the conversion's result initialises it directly), where
// `push_back` of a value built first writes every field twice.
template <class F>
struct BuiltBy {
    F make;
    operator std::invoke_result_t<F&>() { return make(); }
};
template <class F>
BuiltBy(F) -> BuiltBy<F>;

// Component: every clear system and loader; Done: load_level_done, after all of them. Both run
// only in a fixed step in which a LoadLevelLump is pending.
FRAMEWORK_ENUM(LoadLevelSet, std::uint8_t, Component, Done)

// One set per loader plugin, holding its clear system and its loader (in that order), so that
// the plugins order themselves against each other's loaders whether or not those are written yet.
FRAMEWORK_ENUM(LoaderSet, std::uint8_t, BlockMap, Lines, Nodes, RejectTable, Sectors, Segments,
               Sides, SubSectors, Things, Vertexes)

// Distances of a level's lumps from its marker lump, whatever their names.
inline constexpr std::size_t THINGS_OFFSET = 1;
inline constexpr std::size_t LINEDEFS_OFFSET = 2;
inline constexpr std::size_t SIDEDEFS_OFFSET = 3;
inline constexpr std::size_t VERTEXES_OFFSET = 4;
inline constexpr std::size_t SEGS_OFFSET = 5;
inline constexpr std::size_t SSECTORS_OFFSET = 6;
inline constexpr std::size_t NODES_OFFSET = 7;
inline constexpr std::size_t SECTORS_OFFSET = 8;
inline constexpr std::size_t REJECT_OFFSET = 9;
inline constexpr std::size_t BLOCKMAP_OFFSET = 10;

// "E{episode}M{map}": the only form of marker name a level request makes.
std::string marker_name(const LoadLevel& request);

// Serves the last pending request: finds its marker lump and sends its index.
framework::Result<void> load_level(framework::Res<engine_core::wad_system::WadSystem> wad,
                                   framework::EventReader<LoadLevel> requests,
                                   framework::EventWriter<LoadLevelLump> lumps);

// Announces the loaded level and asks for GameState Level (applied in the next frame).
void load_level_done(framework::EventWriter<LoadLevelDone> done,
                     framework::NextState<GameState> next);

// The records of the level's lump at `offset` from the marker, read through the lump cache; or
// the read's or the conversion's error text.
template <class List>
framework::Result<List> read_level_lump(engine_core::wad_system::WadSystem& wad,
                                        const LoadLevelLump& lump, std::size_t offset) {
    FRAMEWORK_TRY_ASSIGN(auto bytes, wad.lump_by_index(lump.marker_lump + offset));
    return List::try_from(*bytes);
}

// A level's lump of records without names, read through the lump cache and checked for its
// length; its records are decoded one at a time where a loader uses them, no list of them kept.
template <class Record>
struct LumpRecords {
    // Records with names are decoded where they are kept, with their errors.
    static_assert(!requires(std::span<const std::uint8_t, Record::size> b, Record& r) {
        Record::decode_into(b, r);
    });

    engine_core::wad_system::LumpBytes bytes;
    std::size_t count = 0;

    // Records without names have no conversion error.
    Record operator[](std::size_t i) const { return at(*bytes, i); }
    // The lump's bytes, for a loop to decode its records from with `at`: a view held in
    // registers, where the shared bytes would be found again at every step.
    std::span<const std::uint8_t> view() const { return *bytes; }
    static Record at(std::span<const std::uint8_t> view, std::size_t i) {
        return *Record::from_record(engine_core::wad_system::defs::record_bytes<Record>(view, i));
    }
};

// The lump at `offset` from the marker, as read_level_lump gives it, with the same errors.
template <class Record>
framework::Result<LumpRecords<Record>> read_lump_records(engine_core::wad_system::WadSystem& wad,
                                                         const LoadLevelLump& lump,
                                                         std::size_t offset) {
    FRAMEWORK_TRY_ASSIGN(auto bytes, wad.lump_by_index(lump.marker_lump + offset));
    FRAMEWORK_TRY_ASSIGN(const std::size_t count,
                         engine_core::wad_system::defs::count_records<Record>(*bytes));
    return LumpRecords<Record>{std::move(bytes), count};
}

// The component of an entity that the level map lists, which its loader gave it; its absence is
// an internal failure.
[[noreturn]] void listed_without_component(std::string_view component, framework::Entity entity);

// Inlined: the loaders call it once per listed entity, and in their loops the store it reads is
// found once.
template <class C>
[[gnu::always_inline]] inline const C& listed_component(framework::Query<const C>& query,
                                                        framework::Entity entity) {
    auto found = query.get(entity);
    if (!found) listed_without_component(framework::type_name<C>(), entity);
    return std::get<0>(*found);
}

// What `take` makes of the component of each entity of `list`, into out[i] for entry i; an entity
// without the component is an internal failure. `out` is sized first (a list kept from the level
// before keeps its size when the next one matches it) and written through a pointer, so that the
// loop looks the store up in registers instead of after every write to the list.
template <class C, class T, class F>
void gather_listed(framework::Query<const C>& query, const std::vector<framework::Entity>& list,
                   std::vector<T>& out, F take) {
    out.resize(list.size());
    T* written = out.data();
    const framework::Entity* entities = list.data();
    const std::size_t count = list.size();
    for (std::size_t i = 0; i < count; ++i)
        written[i] = take(listed_component(query, entities[i]), entities[i]);
}

// Queues a despawn for every listed entity, in list order, and the emptying of the list (which
// keeps its memory), both done when the queue is applied, straight after the clear system.
void despawn_listed(framework::Commands& commands, std::vector<framework::Entity>& list);

// Adds the loader plugin's systems to the fixed pre-update stage, in set Component and in the
// plugin's own loader set: a clear system and its loader form one chain.
void add_loader_systems(framework::App& app, LoaderSet set, framework::SystemConfigs systems);

// Orders a loader plugin's systems after those of the given loader plugins.
template <class... L>
void order_loader_after(framework::App& app, LoaderSet set, L... earlier) {
    auto configs = framework::sets(set);
    ((configs = std::move(configs).after(earlier)), ...);
    app.configure_sets(framework::Stage::FixedPreUpdate, std::move(configs));
}

struct LoadLevelPlugin {
    void build(framework::App& app) const;
};

}  // namespace zarn::level::load_level
