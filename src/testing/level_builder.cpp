/*
 * Turns a description made of rectangular rooms, corner cuts, openings and things into the records
 * of a map, from vertexes and lines to nodes and block map. Builder::run checks the input and
 * fills its tables, gathers lines that have no numbers yet, and then splits the rooms into a
 * binary tree whose leaves are convex pieces. Splitting adds lines of its own, so lines are joined
 * and numbered after it, and segments follow because they refer to final line numbers. A faulty
 * description comes back as a failed Result, while a broken internal expectation stops the
 * program.
 */
#include "testing/level_builder.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <map>
#include <memory>
#include <numbers>
#include <tuple>
#include <unordered_map>
#include <utility>

#include "framework/fatal.hpp"

namespace testing_support {

namespace {

constexpr int kMinCoordinate = std::numeric_limits<std::int16_t>::min();
constexpr int kMaxCoordinate = std::numeric_limits<std::int16_t>::max();
constexpr int kBlockSize = 128;

bool fits16(int v) {
    return v >= kMinCoordinate && v <= kMaxCoordinate;
}

// A line of the plane that holds edges: x = c when vertical, y = c otherwise.
struct Carrier {
    bool vertical = false;
    int c = 0;
    friend bool operator==(const Carrier&, const Carrier&) = default;
};

// A point on a carrier at coordinate t along it.
WadVertex point_on(Carrier carrier, int t) {
    return carrier.vertical
               ? WadVertex{static_cast<std::int16_t>(carrier.c), static_cast<std::int16_t>(t)}
               : WadVertex{static_cast<std::int16_t>(t), static_cast<std::int16_t>(carrier.c)};
}

// The binary angle (upper 16 bits) of a direction along a carrier.
std::uint16_t direction_angle(Carrier carrier, bool increasing) {
    // A full turn is 65536, counted anticlockwise from east. North is a quarter turn (0x4000),
    // west a half (0x8000) and south three quarters (0xC000).
    if (carrier.vertical) return increasing ? 0x4000 : 0xC000;
    return increasing ? 0x0000 : 0x8000;
}

struct Pt {
    int x = 0;
    int y = 0;
    friend bool operator==(const Pt&, const Pt&) = default;
};

// Negative when b lies to the right of the line from o to a, positive to the left, zero on it. For
// o (0,0), a (0,10) and b (5,0) it gives 0 * 0 - 10 * 5 = -50: b is right of a walk north. The
// products need 64 bits, because two differences of 16-bit coordinates can multiply beyond 32.
std::int64_t cross(Pt o, Pt a, Pt b) {
    return std::int64_t{a.x - o.x} * (b.y - o.y) - std::int64_t{a.y - o.y} * (b.x - o.x);
}

// The binary angle (upper 16 bits) of the direction from p to q, to the nearest
// unit.
std::uint16_t angle_of(Pt p, Pt q) {
    double turn = std::atan2(q.y - p.y, q.x - p.x) / (2 * std::numbers::pi);
    if (turn < 0) turn += 1;
    // A direction just below east can round up to 65536, and the mask brings that full turn back
    // to 0. For p (0,0) and q (-1,-1) the turn is -0.375, then 0.625 after the wrap, which gives
    // 40960 or 0xA000.
    return static_cast<std::uint16_t>(std::lround(turn * 65536) & 0xFFFF);
}

// The diagonal wall of a corner cut, from A to B with the room on its right:
// the way the room's outline runs clockwise.
std::pair<Pt, Pt> cut_line(const Room& r, const CornerCut& c) {
    // A room from (0,0) to (100,100) with a south-west cut of 20 along x and 30 along y gets the
    // wall (20,0) to (0,30). The order of the two points matters: clip, room_contains and the
    // segment code all take the right side of A to B as the inside.
    switch (c.corner) {
        case Corner::SouthWest:
            return {{r.x0 + c.along_x, r.y0}, {r.x0, r.y0 + c.along_y}};
        case Corner::NorthWest:
            return {{r.x0, r.y1 - c.along_y}, {r.x0 + c.along_x, r.y1}};
        case Corner::NorthEast:
            return {{r.x1 - c.along_x, r.y1}, {r.x1, r.y1 - c.along_y}};
        case Corner::SouthEast:
            return {{r.x1, r.y0 + c.along_y}, {r.x1 - c.along_x, r.y0}};
    }
    return {};
}

// The part of the clockwise convex polygon on the right of the line a -> b (the
// line itself included), clockwise; nothing when a corner of it would fall
// between the integer grid points.
std::optional<std::vector<Pt>> clip(const std::vector<Pt>& poly, Pt a, Pt b) {
    std::vector<Pt> out;
    // Walks the edges p to q, keeps p when it is on the right or on the line, and adds the
    // crossing point when the edge passes from one side to the other. The crossing test is strict
    // on both ends, so a corner that lies exactly on the line is added once as a corner and not
    // again as a crossing.
    for (std::size_t i = 0; i < poly.size(); ++i) {
        const Pt p = poly[i], q = poly[(i + 1) % poly.size()];
        const std::int64_t sp = cross(a, b, p), sq = cross(a, b, q);
        if (sp <= 0) out.push_back(p);
        if ((sp < 0 && sq > 0) || (sp > 0 && sq < 0)) {
            // p + (q - p) * sp / (sp - sq), exactly.
            const std::int64_t nx = std::int64_t{q.x - p.x} * sp, ny = std::int64_t{q.y - p.y} * sp;
            // The signs of sp and sq differ here, so d cannot be zero. With p (0,0), q (0,40), sp
            // = -30 and sq = 10, d is -40 and ny is -1200, which puts the crossing at (0,30). With
            // q at (0,41) and the same sp and sq, ny would be -1230, which -40 does not divide,
            // and the clip fails instead of rounding.
            const std::int64_t d = sp - sq;
            if (nx % d != 0 || ny % d != 0) return std::nullopt;
            out.push_back({p.x + static_cast<int>(nx / d), p.y + static_cast<int>(ny / d)});
        }
    }
    // Drop repeated corners and corners on a straight stretch.
    std::vector<Pt> clean;
    for (const Pt& v : out)
        if (clean.empty() || !(clean.back() == v)) clean.push_back(v);
    while (clean.size() > 1 && clean.front() == clean.back()) clean.pop_back();
    bool changed = true;
    // Removing a corner gives its two neighbours a new neighbour, so the scan starts again after a
    // removal until a full pass finds no straight corner.
    while (changed && clean.size() >= 3) {
        changed = false;
        for (std::size_t i = 0; i < clean.size(); ++i) {
            const Pt prev = clean[(i + clean.size() - 1) % clean.size()];
            const Pt next = clean[(i + 1) % clean.size()];
            if (cross(prev, clean[i], next) == 0) {
                clean.erase(clean.begin() + static_cast<std::ptrdiff_t>(i));
                changed = true;
                break;
            }
        }
    }
    // Fewer than three corners enclose no area. The polygon is returned empty, which make_piece
    // treats like a corner off the grid.
    if (clean.size() < 3) clean.clear();
    return clean;
}

std::vector<Pt> rectangle(int x0, int y0, int x1, int y1) {
    return {{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}};
}

// The room's outline, clockwise, or nothing when a cut corner falls off the
// grid.
std::optional<std::vector<Pt>> clip_to_room(std::vector<Pt> poly, const Room& room) {
    // The polygon may be just a part of the room. The cut lines still come from the whole room, so
    // that pieces of one room are trimmed along the same diagonals.
    for (const CornerCut& c : room.corner_cuts) {
        const auto [a, b] = cut_line(room, c);
        auto clipped = clip(poly, a, b);
        if (!clipped) return std::nullopt;
        poly = std::move(*clipped);
    }
    return poly;
}

// One edge of a rectangle, walked clockwise so that the rectangle lies on its
// right.
struct Edge {
    Carrier carrier;
    int lo = 0;
    int hi = 0;
    bool increasing = false;
};

std::array<Edge, 4> clockwise_edges(int x0, int y0, int x1, int y1) {
    return {{
        {{true, x0}, y0, y1, true},    // west side, walked north
        {{false, y1}, x0, x1, true},   // north side, walked east
        {{true, x1}, y0, y1, false},   // east side, walked south
        {{false, y0}, x0, x1, false},  // south side, walked west
    }};
}

// The stretch of a room edge that its corner cuts leave.
Edge without_cuts(const Room& r, Edge e) {
    // Cuts at either end of the edge shorten it, and cuts elsewhere are skipped. In a room from
    // (0,0) to (100,100), a south-west cut of 20 by 30 raises lo to 30 on the west edge and to 20
    // on the south edge. The walking direction does not change.
    for (const CornerCut& c : r.corner_cuts) {
        const bool west = c.corner == Corner::SouthWest || c.corner == Corner::NorthWest;
        const bool south = c.corner == Corner::SouthWest || c.corner == Corner::SouthEast;
        if (e.carrier.vertical) {
            if (e.carrier.c != (west ? r.x0 : r.x1)) continue;
            if (south)
                e.lo += c.along_y;
            else
                e.hi -= c.along_y;
        } else {
            if (e.carrier.c != (south ? r.y0 : r.y1)) continue;
            if (west)
                e.lo += c.along_x;
            else
                e.hi -= c.along_x;
        }
    }
    return e;
}

// One side of a line. It names a room and not a sector, and the sector number is looked up in
// room_sectors_ when needed. The texture name "-" is the map format's way to say that there is no
// texture.
struct SideSpec {
    int room = 0;
    std::string upper = "-";
    std::string lower = "-";
    std::string middle = "-";
    std::int16_t x_offset = 0;
    std::int16_t y_offset = 0;
};

// A line before numbering: it runs along its carrier from coordinate `from` to
// `to`.
struct LineSpec {
    Carrier carrier;
    int from = 0;
    int to = 0;
    std::uint16_t flags = 0;
    // The front room lies to the right of the walk from `from` to `to`. Without a back the line is
    // a one-sided wall.
    SideSpec front;
    std::optional<SideSpec> back;

    bool increasing() const { return to > from; }
    int lo() const { return std::min(from, to); }
    int hi() const { return std::max(from, to); }
};

struct ResolvedOpening {
    Carrier carrier;
    int lo = 0;
    int hi = 0;
    bool front_increasing = false;  // the direction of the front room's clockwise edge
};

// A rectangle of one room, and the part of it that lies inside the room (its
// sub-sector when it becomes a leaf) with that part's bounds.
struct Piece {
    int x0 = 0;
    int y0 = 0;
    int x1 = 0;
    int y1 = 0;
    int room = 0;
    std::vector<Pt> outline;
    // These bounds can be tighter than the rectangle where a corner cut takes away one of its
    // sides. place_of and the node boxes work with them, while candidates takes its partitions
    // from the rectangle.
    int bx0 = 0;
    int by0 = 0;
    int bx1 = 0;
    int by1 = 0;
};

// Starts inside out, so that the first add sets all four bounds. record() needs at least one add
// before it. Multiplying by 65536 still fits a 32-bit int, because the coordinates were checked to
// fit 16 bits.
struct Box {
    int x0 = std::numeric_limits<int>::max();
    int y0 = std::numeric_limits<int>::max();
    int x1 = std::numeric_limits<int>::min();
    int y1 = std::numeric_limits<int>::min();
    void add(int ax0, int ay0, int ax1, int ay1) {
        x0 = std::min(x0, ax0);
        y0 = std::min(y0, ay0);
        x1 = std::max(x1, ax1);
        y1 = std::max(y1, ay1);
    }
    void add(const Piece& p) { add(p.bx0, p.by0, p.bx1, p.by1); }
    // In the node record's order, 16.16.
    WadNodeBox record() const { return {y1 * 65536, y0 * 65536, x0 * 65536, x1 * 65536}; }
};

Box bounds(const std::vector<Piece>& pieces) {
    Box box;
    for (const Piece& p : pieces) box.add(p);
    return box;
}

// The tree before numbering: a leaf holds one piece, a node its partition and
// two subtrees.
struct TreeNode {
    // Set for leaves only. The partition and the subtrees then keep their defaults, so emit_tree
    // looks at this field first.
    std::optional<Piece> leaf;
    Carrier partition;
    Box box;
    std::unique_ptr<TreeNode>
        right;  // front: east of a vertical partition, south of a horizontal one
    std::unique_ptr<TreeNode> left;
};

enum class Place { Front, Back, Across };

// Front is east of a vertical partition and south of a horizontal one. A piece that merely touches
// the partition counts as wholly on its side: for x = 64, a piece over 64..128 is in front, one
// over 0..64 behind, and one over 32..96 across.
Place place_of(const Piece& p, Carrier partition) {
    if (partition.vertical) {
        if (p.bx0 >= partition.c) return Place::Front;
        if (p.bx1 <= partition.c) return Place::Back;
    } else {
        if (p.by1 <= partition.c) return Place::Front;
        if (p.by0 >= partition.c) return Place::Back;
    }
    return Place::Across;
}

class Builder {
  public:
    explicit Builder(const LevelDescription& level) : level_(level) {}

    framework::Result<BuiltLevel> run() {
        // The order of the checks matters. resolve_openings relies on rooms that are not empty and
        // do not overlap, and group_sectors uses the room numbers of openings as indexes, which
        // resolve_openings has checked by then.
        if (auto ok = check_rooms(); !ok) return framework::fail(ok.error());
        if (auto ok = resolve_openings(); !ok) return framework::fail(ok.error());
        if (auto ok = group_sectors(); !ok) return framework::fail(ok.error());
        if (auto ok = check_things(); !ok) return framework::fail(ok.error());
        make_wall_lines();
        make_opening_lines();
        make_diagonal_lines();

        std::vector<Piece> pieces;
        for (std::size_t i = 0; i < level_.rooms.size(); ++i) {
            const Room& r = level_.rooms[i];
            pieces.push_back(make_piece(r.x0, r.y0, r.x1, r.y1, static_cast<int>(i)));
        }
        // split adds an invisible line for each piece it cuts, so joining has to wait for it. It
        // has no Result to return, so a corner off the grid is left in error_ and read here,
        // before the pieces are used any further.
        std::unique_ptr<TreeNode> root = split(std::move(pieces), true);
        if (!error_.empty()) return framework::fail(error_);
        join_continuing_lines();

        BuiltLevel out;
        // Lines go first, because emit_tree finds the lines along each sub-sector through the
        // index that emit_lines builds, and diagonal walls are numbered after the final count of
        // lines_.
        emit_lines(out);
        emit_tree(*root, out);
        // The top bit of a child number marks a sub-sector, so nodes and sub-sectors have 15 bits
        // for their numbers and the other records 16. The numbers were already narrowed while
        // emitting. If a count is too large, the whole result is dropped here and no wrapped
        // number gets out.
        if (out.nodes.size() > 0x7FFF || out.sub_sectors.size() > 0x7FFF ||
            out.vertexes.size() > 0xFFFF || out.segments.size() > 0xFFFF ||
            out.line_defs.size() > 0xFFFF || out.side_defs.size() > 0xFFFF)
            return framework::fail("the level has more map records than the map format can number");
        emit_sectors_and_things(out);
        out.reject = encode_empty_reject(out.sectors.size());
        out.block_map = make_block_map(out);
        return out;
    }

  private:
    framework::Result<void> check_rooms() const {
        if (level_.rooms.empty()) return framework::fail("a level needs at least one room");
        // For each room the first room before it that it overlaps: a sweep from west to east
        // tries only the rooms whose spans of x meet.
        constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();
        // Overlaps are noted here and reported in the second loop, which goes by room number. The
        // error therefore names the first faulty room in the description, whatever order the sweep
        // took.
        std::vector<std::size_t> first_overlap(level_.rooms.size(), kNone);
        std::vector<std::size_t> by_x(level_.rooms.size());
        for (std::size_t i = 0; i < by_x.size(); ++i) by_x[i] = i;
        std::sort(by_x.begin(), by_x.end(), [&](std::size_t a, std::size_t b) {
            return level_.rooms[a].x0 < level_.rooms[b].x0;
        });
        for (std::size_t k = 0; k < by_x.size(); ++k) {
            const Room& a = level_.rooms[by_x[k]];
            // Rooms are sorted by their west edge, so the first one that starts at or beyond a.x1
            // ends the search. Rooms at 0..64 and 64..128 share an edge but do not overlap, since
            // 64 < 64 is false.
            for (std::size_t m = k + 1; m < by_x.size() && level_.rooms[by_x[m]].x0 < a.x1; ++m) {
                const Room& b = level_.rooms[by_x[m]];
                // Empty rooms are passed over, as the second loop reports them with a message of
                // their own.
                if (b.x1 <= b.x0 || std::max(a.y0, b.y0) >= std::min(a.y1, b.y1) || a.y0 >= a.y1 ||
                    b.y0 >= b.y1)
                    continue;
                const std::size_t lo = std::min(by_x[k], by_x[m]), hi = std::max(by_x[k], by_x[m]);
                first_overlap[hi] = std::min(first_overlap[hi], lo);
            }
        }
        Box all;
        for (std::size_t i = 0; i < level_.rooms.size(); ++i) {
            const Room& r = level_.rooms[i];
            if (r.x0 >= r.x1 || r.y0 >= r.y1)
                return framework::fail(fmt::format("room {} is empty", i));
            if (!fits16(r.x0) || !fits16(r.y0) || !fits16(r.x1) || !fits16(r.y1) ||
                !fits16(r.floor_height) || !fits16(r.ceiling_height) || !fits16(r.light_level))
                return framework::fail(fmt::format("room {} has a value outside 16 bits", i));
            // Added after the 16-bit check, so the differences taken from this box below cannot
            // overflow an int.
            all.add(r.x0, r.y0, r.x1, r.y1);
            if (auto ok = check_cuts(r, i); !ok) return ok;
            if (first_overlap[i] != kNone)
                return framework::fail(fmt::format("rooms {} and {} overlap", first_overlap[i], i));
        }
        // A level of one room is halved to give the tree its one node.
        if (level_.rooms.size() == 1 && all.x1 - all.x0 < 2 && all.y1 - all.y0 < 2)
            return framework::fail(
                "a level of one room needs a room at least 2 units wide or high");
        // Partition vectors span the level, so its extent must fit a signed 16-bit
        // number.
        if (all.x1 - all.x0 > kMaxCoordinate || all.y1 - all.y0 > kMaxCoordinate)
            return framework::fail("the level is wider or higher than 32767 units");
        return {};
    }

    static framework::Result<void> check_cuts(const Room& r, std::size_t i) {
        // Counts the cuts at each corner of the room, so that a second cut at the same corner is
        // refused.
        std::array<int, 4> seen{};
        for (const CornerCut& c : r.corner_cuts) {
            if (c.along_x <= 0 || c.along_y <= 0 || c.along_x >= r.x1 - r.x0 ||
                c.along_y >= r.y1 - r.y0 || seen[static_cast<std::size_t>(c.corner)]++ > 0)
                return framework::fail(
                    fmt::format("room {} has a corner cut that does not fit", i));
        }
        // Two cuts may each fit and still use up an edge together. In a room 100 wide, south cuts
        // of 60 and 40 along x move lo to 60 and hi to 60, and the room is refused. Later code can
        // thus count on some straight wall between any two cuts.
        for (const Edge& e : clockwise_edges(r.x0, r.y0, r.x1, r.y1))
            if (without_cuts(r, e).lo >= without_cuts(r, e).hi)
                return framework::fail(
                    fmt::format("room {} has corner cuts that leave no edge between them", i));
        return {};
    }

    // The room's edge on the carrier, without what its corner cuts take.
    static Edge room_edge(const Room& r, Carrier carrier) {
        // The four edges of a room that is not empty lie on four different carriers, so at most
        // one matches. resolve_openings passes a carrier that shared_edge took from the same room,
        // which is why a miss stops the program instead of failing the Result.
        for (const Edge& e : clockwise_edges(r.x0, r.y0, r.x1, r.y1))
            if (e.carrier == carrier) return without_cuts(r, e);
        framework::fatal("level builder: a room has no edge on the carrier");
    }

    framework::Result<void> check_things() const {
        for (std::size_t i = 0; i < level_.things.size(); ++i) {
            const ThingPlacement& t = level_.things[i];
            if (!fits16(t.x) || !fits16(t.y) || !fits16(t.angle) || !fits16(t.type) ||
                !fits16(t.flags))
                return framework::fail(fmt::format("thing {} has a value outside 16 bits", i));
        }
        return {};
    }

    // Finds the edge the two rooms share, as the front room's clockwise edge.
    static std::optional<ResolvedOpening> shared_edge(const Room& a, const Room& b) {
        // The strict comparisons refuse rooms that meet at a corner only. The last field is the
        // direction in which a's clockwise outline walks the edge. With a over 0..128 both ways
        // and b starting at x = 128 and covering y 64..256, the result is the carrier x = 128 from
        // 64 to 128, not increasing, since a's east side is walked south.
        const int ylo = std::max(a.y0, b.y0), yhi = std::min(a.y1, b.y1);
        const int xlo = std::max(a.x0, b.x0), xhi = std::min(a.x1, b.x1);
        if (ylo < yhi && a.x1 == b.x0) return ResolvedOpening{{true, a.x1}, ylo, yhi, false};
        if (ylo < yhi && a.x0 == b.x1) return ResolvedOpening{{true, a.x0}, ylo, yhi, true};
        if (xlo < xhi && a.y1 == b.y0) return ResolvedOpening{{false, a.y1}, xlo, xhi, true};
        if (xlo < xhi && a.y0 == b.y1) return ResolvedOpening{{false, a.y0}, xlo, xhi, false};
        return std::nullopt;
    }

    framework::Result<void> resolve_openings() {
        const auto room_count = static_cast<int>(level_.rooms.size());
        openings_of_room_.assign(level_.rooms.size(), {});
        for (std::size_t i = 0; i < level_.openings.size(); ++i) {
            const Opening& o = level_.openings[i];
            if (o.front < 0 || o.front >= room_count || o.back < 0 || o.back >= room_count ||
                o.front == o.back)
                return framework::fail(
                    fmt::format("opening {} must join two different rooms of the level", i));
            auto edge = shared_edge(level_.rooms[static_cast<std::size_t>(o.front)],
                                    level_.rooms[static_cast<std::size_t>(o.back)]);
            if (!edge)
                return framework::fail(
                    fmt::format("rooms {} and {} of opening {} share no edge", o.front, o.back, i));
            // The given ends are coordinates on the map, not distances from the start of the
            // shared edge. An end that was left out takes the end of the shared edge.
            const int lo = o.from.value_or(edge->lo), hi = o.to.value_or(edge->hi);
            if (lo >= hi || lo < edge->lo || hi > edge->hi)
                return framework::fail(fmt::format(
                    "opening {} must lie within {}..{} of the shared edge", i, edge->lo, edge->hi));
            edge->lo = lo;
            edge->hi = hi;
            // shared_edge knows the whole rectangles and not their corner cuts, so the opening is
            // held against what the cuts leave in both rooms. An opening without given ends is
            // refused when a cut reaches into it, not shortened.
            for (int r : {o.front, o.back}) {
                const Edge left =
                    room_edge(level_.rooms[static_cast<std::size_t>(r)], edge->carrier);
                if (lo < left.lo || hi > left.hi)
                    return framework::fail(
                        fmt::format("opening {} runs into a corner cut of room {}", i, r));
            }
            std::vector<std::size_t>& on_carrier = openings_on_[carrier_key(edge->carrier)];
            // Openings can overlap only on the same carrier, so just those are compared. Two that
            // touch end to end are allowed. The index j is smaller than i, so resolved_[j] exists
            // already.
            for (std::size_t j : on_carrier) {
                const ResolvedOpening& p = resolved_[j];
                if (std::max(p.lo, lo) < std::min(p.hi, hi))
                    return framework::fail(fmt::format("openings {} and {} overlap", j, i));
            }
            on_carrier.push_back(i);
            openings_of_room_[static_cast<std::size_t>(o.front)].push_back(i);
            openings_of_room_[static_cast<std::size_t>(o.back)].push_back(i);
            // Added last and once per opening, which keeps resolved_ and level_.openings in step:
            // the same index means the same opening in both.
            resolved_.push_back(*edge);
        }
        return {};
    }

    // Numbers the sectors: the rooms that openings make one sector share the
    // number of the first of them, and the sectors follow in the order of their
    // first rooms.
    framework::Result<void> group_sectors() {
        std::vector<std::size_t> parent(level_.rooms.size());
        for (std::size_t i = 0; i < parent.size(); ++i) parent[i] = i;
        // Finds the room that stands for the group of r. It shortens the path as it climbs by
        // pointing rooms at their grandparents, so that long chains of joined rooms stay quick to
        // follow.
        auto root = [&](std::size_t r) {
            while (parent[r] != r) r = parent[r] = parent[parent[r]];
            return r;
        };
        for (const Opening& o : level_.openings) {
            if (!o.same_sector) continue;
            const std::size_t a = root(static_cast<std::size_t>(o.front)),
                              b = root(static_cast<std::size_t>(o.back));
            // The lower number becomes the parent, so a group is represented by its first room.
            // Openings 2-1 and 1-0 give parent[2] = 1 and parent[1] = 0, and all three rooms end
            // at room 0. The loop below needs this: it meets the first room of a group before the
            // others and can copy its sector number.
            parent[std::max(a, b)] = std::min(a, b);
        }
        room_sectors_.assign(level_.rooms.size(), 0);
        for (std::size_t i = 0; i < level_.rooms.size(); ++i) {
            const std::size_t first = root(i);
            if (first == i) {
                room_sectors_[i] = static_cast<std::uint16_t>(sector_rooms_.size());
                sector_rooms_.push_back(i);
                continue;
            }
            const Room& r = level_.rooms[i];
            const Room& f = level_.rooms[first];
            // The sector record is written from the first room alone, so a room that differs would
            // lose its own heights, flats or light without notice.
            if (r.floor_height != f.floor_height || r.ceiling_height != f.ceiling_height ||
                r.floor_flat != f.floor_flat || r.ceiling_flat != f.ceiling_flat ||
                r.light_level != f.light_level)
                return framework::fail(
                    fmt::format("rooms {} and {} are one sector but "
                                "differ in heights, flats or light",
                                first, i));
            room_sectors_[i] = room_sectors_[first];
        }
        if (sector_rooms_.size() > 0xFFFF)
            return framework::fail("the level has more sectors than the map format can number");
        return {};
    }

    SideSpec wall_side(int room) const {
        SideSpec side;
        side.room = room;
        side.middle = level_.rooms[static_cast<std::size_t>(room)].wall_texture;
        return side;
    }

    SideSpec opening_side(int room, const OpeningSide& given) const {
        const std::string& wall = level_.rooms[static_cast<std::size_t>(room)].wall_texture;
        SideSpec side;
        side.room = room;
        // A texture left out falls back to the room's wall texture. The middle stays "-", so that
        // the opening itself is not covered.
        side.upper = given.upper_texture.empty() ? wall : given.upper_texture;
        side.lower = given.lower_texture.empty() ? wall : given.lower_texture;
        side.x_offset = given.x_offset;
        side.y_offset = given.y_offset;
        return side;
    }

    // One-sided walls: each room edge minus the openings on it, each remaining
    // stretch one line.
    void make_wall_lines() {
        for (std::size_t r = 0; r < level_.rooms.size(); ++r) {
            const Room& room = level_.rooms[r];
            for (const Edge& full : clockwise_edges(room.x0, room.y0, room.x1, room.y1)) {
                const Edge e = without_cuts(room, full);
                // An opening is listed under both its rooms, and the carrier tells which edge of
                // this room it lies on.
                std::vector<std::pair<int, int>> gaps;
                for (std::size_t i : openings_of_room_[r])
                    if (resolved_[i].carrier == e.carrier)
                        gaps.emplace_back(resolved_[i].lo, resolved_[i].hi);
                std::sort(gaps.begin(), gaps.end());
                std::vector<std::pair<int, int>> walls;
                int at = e.lo;
                // Takes the gaps in rising order and keeps what lies between them. For an edge
                // 0..256 with gaps 64..128 and 128..160 the walls are 0..64 and 160..256. Touching
                // gaps leave no wall of zero length, because lo > at is strict.
                for (auto [lo, hi] : gaps) {
                    if (lo > at) walls.emplace_back(at, lo);
                    at = std::max(at, hi);
                }
                if (at < e.hi) walls.emplace_back(at, e.hi);
                // The stretches were collected from low to high. Edges walked the other way are
                // turned round, so that the lines follow the clockwise outline with the room on
                // their right.
                if (!e.increasing) std::reverse(walls.begin(), walls.end());
                for (auto [lo, hi] : walls) {
                    LineSpec line;
                    line.carrier = e.carrier;
                    line.from = e.increasing ? lo : hi;
                    line.to = e.increasing ? hi : lo;
                    line.flags = static_cast<std::uint16_t>(kLineBlocking | room.wall_flags);
                    line.front = wall_side(static_cast<int>(r));
                    lines_.push_back(std::move(line));
                }
            }
        }
    }

    void make_opening_lines() {
        for (std::size_t i = 0; i < resolved_.size(); ++i) {
            const Opening& o = level_.openings[i];
            const ResolvedOpening& e = resolved_[i];
            LineSpec line;
            line.carrier = e.carrier;
            line.from = e.front_increasing ? e.lo : e.hi;
            line.to = e.front_increasing ? e.hi : e.lo;
            // Between rooms of one sector there is no step in floor or ceiling, so the line gets
            // no textures and is kept off the map. The front's direction decides which end is
            // `from`: with front_increasing false, a stretch 64..128 runs from 128 to 64.
            if (o.same_sector) {
                line.flags =
                    static_cast<std::uint16_t>(kLineTwoSided | kLineNotOnMap | o.extra_flags);
                line.front.room = o.front;
                line.back = SideSpec{};
                line.back->room = o.back;
            } else {
                line.flags = static_cast<std::uint16_t>(kLineTwoSided | o.extra_flags);
                line.front = opening_side(o.front, o.front_side);
                line.back = opening_side(o.back, o.back_side);
            }
            lines_.push_back(std::move(line));
        }
    }

    // The diagonal walls of the corner cuts, one line each, after all the others.
    void make_diagonal_lines() {
        for (std::size_t r = 0; r < level_.rooms.size(); ++r)
            for (const CornerCut& c : level_.rooms[r].corner_cuts) {
                // Diagonals are kept apart from lines_, because they have no carrier and so take
                // no part in joining or in the lookup by carrier.
                const auto [a, b] = cut_line(level_.rooms[r], c);
                diagonals_.push_back({a, b, wall_side(static_cast<int>(r))});
            }
    }

    // The piece of the room inside the rectangle. A corner off the grid is
    // remembered as the level's error; the piece then keeps its rectangle.
    Piece make_piece(int x0, int y0, int x1, int y1, int room) {
        Piece p{x0, y0, x1, y1, room, {}, x0, y0, x1, y1};
        auto outline =
            clip_to_room(rectangle(x0, y0, x1, y1), level_.rooms[static_cast<std::size_t>(room)]);
        if (!outline || outline->empty()) {
            // The piece keeps its rectangle and an empty outline, so splitting can run to its end.
            // run() then finds error_ set and throws the tree away.
            off_grid(room);
            return p;
        }
        p.outline = std::move(*outline);
        p.bx0 = p.bx1 = p.outline.front().x;
        p.by0 = p.by1 = p.outline.front().y;
        for (const Pt& v : p.outline) {
            p.bx0 = std::min(p.bx0, v.x);
            p.bx1 = std::max(p.bx1, v.x);
            p.by0 = std::min(p.by0, v.y);
            p.by1 = std::max(p.by1, v.y);
        }
        return p;
    }

    void off_grid(int room) {
        // The first error stays, and later ones do not overwrite it.
        if (error_.empty())
            error_ =
                fmt::format("a partition meets a corner cut of room {} off the integer grid", room);
    }

    // An invisible two-sided line where a partition cuts through a room, so that
    // both halves stay closed by lines. It spans the stretch of the partition
    // inside the piece's outline.
    void add_cut_line(const Piece& p, Carrier partition) {
        // Collects the lowest and highest point where the outline meets the partition. The names
        // ending in a hold the coordinate across the partition, those ending in b the one along
        // it, so one loop serves both directions.
        int lo = std::numeric_limits<int>::max(), hi = std::numeric_limits<int>::min();
        for (std::size_t i = 0; i < p.outline.size(); ++i) {
            const Pt u = p.outline[i], v = p.outline[(i + 1) % p.outline.size()];
            const int ua = partition.vertical ? u.x : u.y, va = partition.vertical ? v.x : v.y;
            const int ub = partition.vertical ? u.y : u.x, vb = partition.vertical ? v.y : v.x;
            if (ua == partition.c) {
                lo = std::min(lo, ub);
                hi = std::max(hi, ub);
            }
            // Goes on only with edges that pass from one side to the other. Edges that end on the
            // partition are left out, as their corners are taken by the test above when the walk
            // starts from them.
            if ((ua < partition.c) == (va < partition.c) || ua == partition.c || va == partition.c)
                continue;
            // Distance along the edge by proportion. For the partition x = 64 and an edge from
            // (0,0) to (128,32), n is 64 * 32 = 2048, and 2048 / 128 puts the crossing at y = 16.
            // A remainder means a point off the grid and is recorded as the level's error.
            const std::int64_t n = std::int64_t{partition.c - ua} * (vb - ub);
            if (n % (va - ua) != 0) off_grid(p.room);
            const int at = ub + static_cast<int>(n / (va - ua));
            lo = std::min(lo, at);
            hi = std::max(hi, at);
        }
        // Happens when the outline is empty or unusable after an earlier error. The rectangle's
        // extent keeps the line longer than zero until run() reports that error.
        if (lo >= hi) {
            lo = partition.vertical ? p.y0 : p.x0;
            hi = partition.vertical ? p.y1 : p.x1;
        }
        LineSpec line;
        line.carrier = partition;
        line.from = lo;
        line.to = hi;
        line.flags = kLineTwoSided | kLineNotOnMap;
        line.front.room = p.room;
        line.back = SideSpec{};
        line.back->room = p.room;
        lines_.push_back(std::move(line));
    }

    static std::vector<Carrier> candidates(const std::vector<Piece>& pieces, const Box& box) {
        std::vector<Carrier> out;
        // Only rectangle edges: where they meet a corner cut, the grid point is
        // known to exist.
        for (const Piece& p : pieces) {
            // Edges on the border of the box are left out, since a partition there would have
            // nothing on one of its sides.
            for (int x : {p.x0, p.x1})
                if (x > box.x0 && x < box.x1) out.push_back({true, x});
            for (int y : {p.y0, p.y1})
                if (y > box.y0 && y < box.y1) out.push_back({false, y});
        }
        // Vertical carriers come first, then lower coordinates. Sorting brings equal carriers
        // together, which std::unique needs, and fixes the order in which choose_partition tries
        // them.
        std::sort(out.begin(), out.end(), [](Carrier a, Carrier b) {
            return std::pair(!a.vertical, a.c) < std::pair(!b.vertical, b.c);
        });
        out.erase(std::unique(out.begin(), out.end()), out.end());
        return out;
    }

    // The partition that cuts the fewest rooms, then the one that balances the
    // two sides best.
    static Carrier choose_partition(const std::vector<Piece>& pieces, const Box& box) {
        // Without candidates the box is halved. A box 5 wide from 0 is cut at 2, into widths of 2
        // and 3. check_rooms asks for at least 2 units in one direction of a lone room, so that
        // neither half is empty.
        std::vector<Carrier> options = candidates(pieces, box);
        if (options.empty()) {
            // A single rectangle at the root: halve it along its longer side.
            if (box.x1 - box.x0 >= box.y1 - box.y0) return {true, box.x0 + (box.x1 - box.x0) / 2};
            return {false, box.y0 + (box.y1 - box.y0) / 2};
        }
        Carrier best = options.front();
        long best_cost = std::numeric_limits<long>::max();
        for (Carrier c : options) {
            long front = 0, back = 0, across = 0;
            for (const Piece& p : pieces) {
                switch (place_of(p, c)) {
                    case Place::Front:
                        ++front;
                        break;
                    case Place::Back:
                        ++back;
                        break;
                    case Place::Across:
                        ++across;
                        break;
                }
            }
            if (front + across == 0 || back + across == 0) continue;
            // A cut piece weighs as much as a difference of 16 pieces between the sides. Three in
            // front and one behind cost 2, while two on each side and one across cost 16, so the
            // first is chosen. On a tie the earlier candidate stays, because the comparison below
            // is strict, and the same level gives the same tree.
            const long cost = across * 16 + std::labs(front - back);
            if (cost < best_cost) {
                best_cost = cost;
                best = c;
            }
        }
        return best;
    }

    std::unique_ptr<TreeNode> split(std::vector<Piece> pieces, bool is_root) {
        auto node = std::make_unique<TreeNode>();
        node->box = bounds(pieces);
        // A lone piece at the root is still split, so that the tree has at least one node. Below
        // the root a single piece becomes a leaf.
        if (pieces.size() == 1 && !is_root) {
            node->leaf = pieces.front();
            return node;
        }
        const Carrier partition = choose_partition(pieces, node->box);
        std::vector<Piece> front, back;
        for (const Piece& p : pieces) {
            switch (place_of(p, partition)) {
                case Place::Front:
                    front.push_back(p);
                    break;
                case Place::Back:
                    back.push_back(p);
                    break;
                case Place::Across: {
                    add_cut_line(p, partition);
                    // Both halves are clipped again from their rectangles, so their outlines and
                    // bounds fit the part of the room they cover. The front half takes the east or
                    // the south, in agreement with place_of.
                    if (partition.vertical) {
                        front.push_back(make_piece(partition.c, p.y0, p.x1, p.y1, p.room));
                        back.push_back(make_piece(p.x0, p.y0, partition.c, p.y1, p.room));
                    } else {
                        front.push_back(make_piece(p.x0, p.y0, p.x1, partition.c, p.room));
                        back.push_back(make_piece(p.x0, partition.c, p.x1, p.y1, p.room));
                    }
                    break;
                }
            }
        }
        // With one side empty, the other call would get the same pieces again and the recursion
        // would not end.
        if (front.empty() || back.empty())
            framework::fatal("level builder: a partition left one side empty");
        node->partition = partition;
        node->right = split(std::move(front), false);
        node->left = split(std::move(back), false);
        return node;
    }

    std::uint16_t sector_of(int room) const {
        return room_sectors_[static_cast<std::size_t>(room)];
    }
    std::uint16_t sector_of(const SideSpec& s) const { return sector_of(s.room); }

    // Whether the two sides look the same and face the same sector.
    bool alike(const SideSpec& a, const SideSpec& b) const {
        // Compares sectors and not rooms, because lines of different rooms are meant to join when
        // those rooms form one sector.
        return sector_of(a) == sector_of(b) && a.upper == b.upper && a.lower == b.lower &&
               a.middle == b.middle && a.x_offset == b.x_offset && a.y_offset == b.y_offset;
    }

    // Whether `next` continues `line` (it starts where `line` ends, the same way,
    // with the same flags and alike sides) and comes from other rooms of the same
    // sectors.
    bool continues(const LineSpec& line, const LineSpec& next) const {
        if (!(line.carrier == next.carrier) || line.to != next.from ||
            line.increasing() != next.increasing() || line.flags != next.flags ||
            line.back.has_value() != next.back.has_value() || !alike(line.front, next.front) ||
            (line.back && !alike(*line.back, *next.back)))
            return false;
        // Two touching openings between the same two rooms stay separate lines, since the room
        // changes on neither side. A change of room on one side is enough to allow joining.
        return line.front.room != next.front.room ||
               (line.back && line.back->room != next.back->room);
    }

    // Where walls, openings or invisible lines of rooms that share a sector
    // continue each other along a carrier, they become one line, as a level's
    // author would draw them.
    void join_continuing_lines() {
        std::map<std::tuple<bool, int, bool>, std::vector<std::size_t>> runs;
        for (std::size_t i = 0; i < lines_.size(); ++i) {
            const LineSpec& l = lines_[i];
            runs[{l.carrier.vertical, l.carrier.c, l.increasing()}].push_back(i);
        }
        std::vector<bool> absorbed(lines_.size(), false);
        for (auto& [key, run] : runs) {
            const bool increasing = std::get<2>(key);
            // Sorted in walking order, so that a line that carries on from another comes after it
            // in the run. Decreasing lines therefore start with the highest coordinate.
            std::sort(run.begin(), run.end(), [&](std::size_t a, std::size_t b) {
                return increasing ? lines_[a].from < lines_[b].from
                                  : lines_[a].from > lines_[b].from;
            });
            std::size_t head = run.front();
            for (std::size_t k = 1; k < run.size(); ++k) {
                LineSpec& h = lines_[head];
                const LineSpec& next = lines_[run[k]];
                // The head grows step by step: 0..64 followed by 64..128 becomes 0..128, and the
                // next line is then compared with the end at 128. The joined line keeps the rooms
                // of its first part, so later code must compare sectors when it asks whether the
                // line borders a room.
                if (continues(h, next)) {
                    h.to = next.to;
                    absorbed[run[k]] = true;
                } else {
                    head = run[k];
                }
            }
        }
        std::vector<LineSpec> kept;
        // The remaining lines keep their order but move to new indexes, so an index into lines_
        // taken before this point is no longer valid.
        for (std::size_t i = 0; i < lines_.size(); ++i)
            if (!absorbed[i]) kept.push_back(std::move(lines_[i]));
        lines_ = std::move(kept);
    }

    std::uint16_t vertex(BuiltLevel& out, WadVertex v) {
        // Both coordinates go through an unsigned 16-bit type first, or the sign bits of a
        // negative y would spill into the half that holds x. The point (-1, 2) gets the key
        // 0xFFFF0002.
        const std::uint32_t key = static_cast<std::uint32_t>(static_cast<std::uint16_t>(v.x))
                                      << 16 |
                                  static_cast<std::uint16_t>(v.y);
        // The size before the push is the index the new vertex will have. For a known point
        // nothing is inserted, and the index stored earlier is returned, so lines and segments
        // that meet share one vertex.
        auto [it, added] = vertex_index_.try_emplace(key, out.vertexes.size());
        if (added) out.vertexes.push_back(v);
        return static_cast<std::uint16_t>(it->second);
    }

    std::uint16_t side(BuiltLevel& out, const SideSpec& s) {
        // A new record for each call, even when an equal one exists, so a side belongs to one
        // line.
        out.side_defs.push_back({s.x_offset, s.y_offset, s.upper, s.lower, s.middle,
                                 room_sectors_[static_cast<std::size_t>(s.room)]});
        return static_cast<std::uint16_t>(out.side_defs.size() - 1);
    }

    void emit_lines(BuiltLevel& out) {
        for (std::size_t i = 0; i < lines_.size(); ++i) {
            const LineSpec& l = lines_[i];
            // Built here and not earlier, because joining has changed the indexes. Direction is
            // part of the key, so lines that lie on top of each other in opposite directions stay
            // in separate runs.
            lines_on_[{l.carrier.vertical, l.carrier.c, l.increasing()}].push_back(i);
        }
        for (auto& [key, run] : lines_on_)
            std::sort(run.begin(), run.end(), [&](std::size_t a, std::size_t b) {
                return lines_[a].lo() < lines_[b].lo();
            });
        // Records are written in the order of lines_, so an index into lines_ is also the number
        // of the line. Diagonal walls follow, and diagonal k has the number lines_.size() + k.
        for (const LineSpec& l : lines_) {
            WadLineDef rec;
            rec.start_vertex = vertex(out, point_on(l.carrier, l.from));
            rec.end_vertex = vertex(out, point_on(l.carrier, l.to));
            rec.flags = l.flags;
            rec.front_side = side(out, l.front);
            if (l.back) rec.back_side = side(out, *l.back);
            out.line_defs.push_back(rec);
        }
        for (const DiagonalSpec& d : diagonals_) {
            WadLineDef rec;
            rec.start_vertex =
                vertex(out, {static_cast<std::int16_t>(d.a.x), static_cast<std::int16_t>(d.a.y)});
            rec.end_vertex =
                vertex(out, {static_cast<std::int16_t>(d.b.x), static_cast<std::int16_t>(d.b.y)});
            rec.flags = kLineBlocking;
            rec.front_side = side(out, d.front);
            out.line_defs.push_back(rec);
        }
    }

    // The segments of one sub-sector, clockwise round its outline: each
    // axis-aligned edge cut where the lines along it change, each diagonal edge
    // one segment of its cut's wall.
    void emit_segments(const Piece& p, BuiltLevel& out) {
        // The outline is clockwise, so the sub-sector lies to the right of the walk from u to v.
        // An axis-aligned edge is passed on with its bounds in rising order and the direction kept
        // in a flag.
        for (std::size_t i = 0; i < p.outline.size(); ++i) {
            const Pt u = p.outline[i], v = p.outline[(i + 1) % p.outline.size()];
            if (u.x == v.x)
                emit_axis_segments(
                    p, {{true, u.x}, std::min(u.y, v.y), std::max(u.y, v.y), v.y > u.y}, out);
            else if (u.y == v.y)
                emit_axis_segments(
                    p, {{false, u.y}, std::min(u.x, v.x), std::max(u.x, v.x), v.x > u.x}, out);
            else
                emit_diagonal_segment(p, u, v, out);
        }
    }

    void emit_diagonal_segment(const Piece& p, Pt u, Pt v, BuiltLevel& out) {
        for (std::size_t k = 0; k < diagonals_.size(); ++k) {
            const DiagonalSpec& d = diagonals_[k];
            // A partition may have cut the wall into parts, so the edge is matched by lying on the
            // wall's line, not by equal end points. The room must match as well, as diagonals of
            // two rooms can lie on one line.
            if (d.front.room != p.room || cross(d.a, d.b, u) != 0 || cross(d.a, d.b, v) != 0)
                continue;
            WadSegment seg;
            seg.start_vertex =
                vertex(out, {static_cast<std::int16_t>(u.x), static_cast<std::int16_t>(u.y)});
            seg.end_vertex =
                vertex(out, {static_cast<std::int16_t>(v.x), static_cast<std::int16_t>(v.y)});
            seg.angle = angle_of(u, v);
            seg.line_def = static_cast<std::uint16_t>(lines_.size() + k);
            seg.direction = false;
            // The distance from the wall's start, rounded to whole units. On a wall that starts at
            // (20,0), a segment from (10,15) has the offset 18, from a length of about 18.03. The
            // outline runs the same way as the wall, so the segment is on its front and the start
            // is the right end to measure from.
            seg.offset =
                static_cast<std::int16_t>(std::lround(std::hypot(u.x - d.a.x, u.y - d.a.y)));
            out.segments.push_back(seg);
            return;
        }
        framework::fatal("level builder: a diagonal sub-sector edge lies on no corner cut");
    }

    void emit_axis_segments(const Piece& p, const Edge& e, BuiltLevel& out) {
        struct Cover {
            int lo, hi;
            std::size_t line;
            bool back;
        };
        std::vector<Cover> covers;
        // Lines of both directions can border the edge. One that runs the same way as the edge
        // shows its front to this sub-sector, one that runs against it shows its back. A one-sided
        // wall running against it belongs to a neighbour and is skipped.
        for (bool increasing : {true, false}) {
            const auto run = lines_on_.find({e.carrier.vertical, e.carrier.c, increasing});
            if (run == lines_on_.end()) continue;
            // Lines that run the same way along a carrier never overlap: the first that ends
            // beyond the edge's start is the first that can reach into it.
            auto first =
                std::partition_point(run->second.begin(), run->second.end(),
                                     [&](std::size_t i) { return lines_[i].hi() <= e.lo; });
            for (auto k = first; k != run->second.end() && lines_[*k].lo() < e.hi; ++k) {
                const LineSpec& l = lines_[*k];
                const int lo = std::max(l.lo(), e.lo), hi = std::min(l.hi(), e.hi);
                if (lo >= hi) continue;
                const bool back = increasing != e.increasing;
                const SideSpec* facing = back ? (l.back ? &*l.back : nullptr) : &l.front;
                // Compared by sector, because a joined line carries the room numbers of its first
                // part only.
                if (facing == nullptr || sector_of(*facing) != sector_of(p.room)) continue;
                covers.push_back({lo, hi, *k, back});
            }
        }
        // Once sorted, the covers must follow each other exactly, each starting where the last one
        // ended. For an edge 0..128, covers 0..64 and 64..128 pass, while a gap or an overlap
        // stops the program.
        std::sort(covers.begin(), covers.end(),
                  [](const Cover& a, const Cover& b) { return a.lo < b.lo; });
        int at = e.lo;
        for (const Cover& c : covers) {
            if (c.lo != at)
                framework::fatal(
                    "level builder: a sub-sector edge is not covered by lines exactly");
            at = c.hi;
        }
        if (at != e.hi)
            framework::fatal("level builder: a sub-sector edge is not covered by lines exactly");
        // The check needed rising order, but the segments must follow the clockwise walk, so they
        // are turned round for edges that run down.
        if (!e.increasing) std::reverse(covers.begin(), covers.end());
        for (const Cover& c : covers) {
            const LineSpec& l = lines_[c.line];
            // Start and end follow the edge's walk, not the line's. Take a line from 0 to 128. Its
            // front half 64..128 is walked from 64, at offset 64. Seen from the back, the same
            // half is walked from 128, which is where the line ends, so the offset is 0.
            const int start = e.increasing ? c.lo : c.hi;
            const int end = e.increasing ? c.hi : c.lo;
            // Offsets run along the side: from the line's start on its front, from
            // its end on its back.
            const int offset = std::abs(start - (c.back ? l.to : l.from));
            WadSegment seg;
            seg.start_vertex = vertex(out, point_on(e.carrier, start));
            seg.end_vertex = vertex(out, point_on(e.carrier, end));
            seg.angle = direction_angle(e.carrier, e.increasing);
            seg.line_def = static_cast<std::uint16_t>(c.line);
            seg.direction = c.back;
            seg.offset = static_cast<std::int16_t>(offset);
            out.segments.push_back(seg);
        }
    }

    // Numbers the tree: sub-sectors in the order the leaves are reached (front
    // first), nodes after both their subtrees, so the root comes last.
    std::uint16_t emit_tree(const TreeNode& node, BuiltLevel& out) {
        if (node.leaf) {
            // Taken before the segments are added, so the sub-sector gets the number of its first
            // segment, and the difference afterwards is its count. This needs the segments of one
            // sub-sector to be added without others in between.
            const auto first = static_cast<std::uint16_t>(out.segments.size());
            emit_segments(*node.leaf, out);
            out.sub_sectors.push_back(
                {static_cast<std::uint16_t>(out.segments.size() - first), first});
            return static_cast<std::uint16_t>(WadNode::sub_sector_flag |
                                              (out.sub_sectors.size() - 1));
        }
        WadNode rec;
        const Box& b = node.box;
        // The partition runs north or east, so that its right side is the east or the south, as in
        // place_of. It spans the box of the node, and check_rooms limits the level to 32767 units
        // so that dx and dy fit signed 16 bits.
        if (node.partition.vertical) {
            rec.x = static_cast<std::int16_t>(node.partition.c);
            rec.y = static_cast<std::int16_t>(b.y0);
            rec.dx = 0;
            rec.dy = static_cast<std::int16_t>(b.y1 - b.y0);
        } else {
            rec.x = static_cast<std::int16_t>(b.x0);
            rec.y = static_cast<std::int16_t>(node.partition.c);
            rec.dx = static_cast<std::int16_t>(b.x1 - b.x0);
            rec.dy = 0;
        }
        rec.right_box = node.right->box.record();
        rec.left_box = node.left->box.record();
        // Both calls add their own nodes to out.nodes before this one is pushed, so the number of
        // this node is known only after they return.
        rec.right_child = emit_tree(*node.right, out);
        rec.left_child = emit_tree(*node.left, out);
        out.nodes.push_back(rec);
        return static_cast<std::uint16_t>(out.nodes.size() - 1);
    }

    void emit_sectors_and_things(BuiltLevel& out) const {
        out.room_sectors = room_sectors_;
        // sector_rooms_ is in the order in which group_sectors gave out the numbers, so the
        // position of a record is its sector number. The casts lose nothing, because check_rooms
        // and check_things have checked the ranges.
        for (std::size_t first : sector_rooms_) {
            const Room& r = level_.rooms[first];
            out.sectors.push_back({static_cast<std::int16_t>(r.floor_height),
                                   static_cast<std::int16_t>(r.ceiling_height), r.floor_flat,
                                   r.ceiling_flat, static_cast<std::int16_t>(r.light_level), 0, 0});
        }
        for (const ThingPlacement& t : level_.things)
            out.things.push_back({static_cast<std::int16_t>(t.x), static_cast<std::int16_t>(t.y),
                                  static_cast<std::int16_t>(t.angle),
                                  static_cast<std::int16_t>(t.type),
                                  static_cast<std::int16_t>(t.flags)});
    }

    // A grid of 128-unit blocks from the lowest vertex; each block lists the
    // lines that touch it.
    static BlockMapRecord make_block_map(const BuiltLevel& out) {
        int min_x = kMaxCoordinate, min_y = kMaxCoordinate, max_x = kMinCoordinate,
            max_y = kMinCoordinate;
        for (const WadVertex& v : out.vertexes) {
            min_x = std::min<int>(min_x, v.x);
            min_y = std::min<int>(min_y, v.y);
            max_x = std::max<int>(max_x, v.x);
            max_y = std::max<int>(max_y, v.y);
        }
        BlockMapRecord map;
        map.origin_x = static_cast<std::int16_t>(min_x);
        map.origin_y = static_cast<std::int16_t>(min_y);
        // The extra one gives the far border a block of its own. Vertexes from 0 to 256 make 256 /
        // 128 + 1 = 3 columns, and a wall at x = 256 falls into column 2.
        map.columns = static_cast<std::uint16_t>((max_x - min_x) / kBlockSize + 1);
        map.rows = static_cast<std::uint16_t>((max_y - min_y) / kBlockSize + 1);
        // Every block's list starts with a 0 entry before any line number is added, as block lists
        // in this map format do.
        map.blocks.assign(std::size_t{map.columns} * map.rows, std::vector<std::int16_t>{0});
        for (std::size_t i = 0; i < out.line_defs.size(); ++i) {
            const WadVertex& a = out.vertexes[out.line_defs[i].start_vertex];
            const WadVertex& b = out.vertexes[out.line_defs[i].end_vertex];
            // Subtracting the lowest vertex keeps the values from going below zero, so the
            // division rounds down. A line exactly on a block border goes to the higher block:
            // with min_x at 0, x = 128 is in column 1.
            const int c0 = (std::min(a.x, b.x) - min_x) / kBlockSize,
                      c1 = (std::max(a.x, b.x) - min_x) / kBlockSize;
            const int r0 = (std::min(a.y, b.y) - min_y) / kBlockSize,
                      r1 = (std::max(a.y, b.y) - min_y) / kBlockSize;
            // Every block of the line's bounding box: exactly the blocks an
            // axis-aligned line crosses, and some more for a diagonal one.
            for (int r = r0; r <= r1; ++r)
                for (int c = c0; c <= c1; ++c)
                    map.blocks[static_cast<std::size_t>(r * map.columns + c)].push_back(
                        static_cast<std::int16_t>(i));
        }
        return map;
    }

    // The wall of one corner cut, from a to b as cut_line gives it, with the room on the right.
    struct DiagonalSpec {
        Pt a;
        Pt b;
        SideSpec front;
    };

    // Carrier can be tested for equality but has no order, which std::map needs for its keys.
    static std::pair<bool, int> carrier_key(Carrier c) { return {c.vertical, c.c}; }

    // Held by reference, so the description has to outlive the builder.
    const LevelDescription& level_;
    // One entry per opening, at the same index as in the description.
    std::vector<ResolvedOpening> resolved_;
    std::map<std::pair<bool, int>, std::vector<std::size_t>> openings_on_;  // by carrier
    // By room number. Each opening appears under its front room and its back room.
    std::vector<std::vector<std::size_t>> openings_of_room_;
    // lines_ by carrier and direction, from the lowest coordinate up
    std::map<std::tuple<bool, int, bool>, std::vector<std::size_t>> lines_on_;
    // The sector number of each room, by room number.
    std::vector<std::uint16_t> room_sectors_;
    std::vector<std::size_t> sector_rooms_;  // the first room of each sector
    std::vector<LineSpec> lines_;
    std::vector<DiagonalSpec> diagonals_;
    std::string error_;
    std::unordered_map<std::uint32_t, std::size_t> vertex_index_;  // by x and y, 16 bits each
};

}  // namespace

std::vector<TestLump> BuiltLevel::lumps(const std::string& marker) const {
    // The marker comes first without data, and the other lumps follow in the fixed order of the
    // map format, in which a reader may find them by their distance from the marker.
    return {
        {marker, {}},
        {"THINGS", encode_things(things)},
        {"LINEDEFS", encode_line_defs(line_defs)},
        {"SIDEDEFS", encode_side_defs(side_defs)},
        {"VERTEXES", encode_vertexes(vertexes)},
        {"SEGS", encode_segments(segments)},
        {"SSECTORS", encode_sub_sectors(sub_sectors)},
        {"NODES", encode_nodes(nodes)},
        {"SECTORS", encode_sectors(sectors)},
        {"REJECT", reject},
        {"BLOCKMAP", encode_block_map(block_map)},
    };
}

bool room_contains(const Room& room, double x, double y) {
    // Points on the border count as inside, here and at the corner cuts below.
    if (x < room.x0 || x > room.x1 || y < room.y0 || y > room.y1) return false;
    for (const CornerCut& c : room.corner_cuts) {
        const auto [a, b] = cut_line(room, c);
        // The same test as cross, but in floating point, so that points between grid units work
        // too. For the cut wall (20,0) to (0,30), the point (5,5) gives -20 * 5 - 30 * -15 = 350,
        // which is on the left and so outside the room.
        if ((b.x - a.x) * (y - a.y) - (b.y - a.y) * (x - a.x) > 0) return false;
    }
    return true;
}

framework::Result<BuiltLevel> build_level(const LevelDescription& level) {
    // A new builder for each level, because its tables grow during run() and are not all cleared
    // at its start.
    return Builder(level).run();
}

}  // namespace testing_support
