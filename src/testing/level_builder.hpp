#pragma once
// Builds a level's map lumps from a description in rooms: axis-aligned rectangles whose corners
// may be cut off by diagonal walls, joined by openings along the edges they share. Each room is a
// sector of its own unless openings merge it with its neighbours into one sector of any shape.
// The builder makes the lines and sides (one-sided walls, two-sided openings), a BSP tree whose
// every sub-sector is a convex polygon closed by its segments, the block map and an empty reject
// table.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "framework/result.hpp"
#include "testing/map_lumps.hpp"
#include "testing/wad_writer.hpp"

namespace testing_support {

enum class Corner { SouthWest, NorthWest, NorthEast, SouthEast };

// A one-sided diagonal wall across a corner of a room: it meets the room's north or south edge
// `along_x` units from the corner and its west or east edge `along_y` units from it, and the
// triangle beyond it is outside the level. Every partition line of the tree must meet it at a
// point of the map's integer grid: with room edges on multiples of 16, leg ratios of 1, 2 and 4
// (either way) and legs up to 64 do.
struct CornerCut {
    Corner corner = Corner::SouthWest;
    int along_x = 0;
    int along_y = 0;
};

struct Room {
    // Corners in map units: x0 < x1, y0 < y1 (y grows to the north).
    int x0 = 0;
    int y0 = 0;
    int x1 = 0;
    int y1 = 0;
    int floor_height = 0;
    int ceiling_height = 128;
    std::string floor_flat;
    std::string ceiling_flat;
    int light_level = 160;
    std::string wall_texture;            // middle texture of the walls that face into the room
    std::vector<CornerCut> corner_cuts;  // at most one per corner; the walls show wall_texture
    // Added to the flags of the one-sided walls along the room's edges: for example the
    // two-sided flag, which real levels set on a few lines without a back side.
    std::uint16_t wall_flags = 0;
};

// Whether the point lies inside the room: in its rectangle and not beyond a corner cut.
bool room_contains(const Room& room, double x, double y);

// The textures of one side of an opening: what a viewer in that side's room sees above (upper)
// and below (lower) the gap. Empty names take the room's wall texture.
struct OpeningSide {
    std::string upper_texture;
    std::string lower_texture;
    std::int16_t x_offset = 0;
    std::int16_t y_offset = 0;
};

// A two-sided line on the edge that rooms `front` and `back` share. `from`/`to` are coordinates
// along that edge (x on an edge that runs east-west, y on one that runs north-south); without
// them the opening covers the whole stretch the two rooms share.
struct Opening {
    int front = 0;
    int back = 0;
    std::optional<int> from;
    std::optional<int> to;
    OpeningSide front_side;
    OpeningSide back_side;
    std::uint16_t extra_flags = 0;  // for example the unpegged bits
    // The two rooms are one sector: the opening is an invisible line (not on the automap, its
    // sides without textures), and the rooms must agree in heights, flats and light.
    bool same_sector = false;
};

struct ThingPlacement {
    int x = 0;
    int y = 0;
    int angle = 0;  // degrees
    int type = 1;
    int flags = 7;
};

struct LevelDescription {
    std::vector<Room> rooms;
    std::vector<Opening> openings;
    std::vector<ThingPlacement> things;
};

struct BuiltLevel {
    std::vector<WadThing> things;
    std::vector<WadLineDef> line_defs;
    std::vector<WadSideDef> side_defs;
    std::vector<WadVertex> vertexes;
    std::vector<WadSegment> segments;
    std::vector<WadSubSector> sub_sectors;
    std::vector<WadNode> nodes;  // each node after its children; the root is last
    std::vector<WadSector> sectors;
    Bytes reject;
    BlockMapRecord block_map;
    std::vector<std::uint16_t> room_sectors;  // the sector of each room of the description

    // The marker lump, then THINGS, LINEDEFS, SIDEDEFS, VERTEXES, SEGS, SSECTORS, NODES, SECTORS,
    // REJECT and BLOCKMAP.
    std::vector<TestLump> lumps(const std::string& marker) const;
};

// The level, or an error text naming what is wrong with the description (rooms that overlap or
// are empty, corner cuts that do not fit their room, an opening between rooms that share no edge,
// outside their shared stretch or into a corner cut, two openings that overlap, coordinates that
// do not fit the map format, a partition that meets a corner cut off the integer grid, rooms made
// one sector that differ in heights, flats or light).
framework::Result<BuiltLevel> build_level(const LevelDescription& level);

}  // namespace testing_support
