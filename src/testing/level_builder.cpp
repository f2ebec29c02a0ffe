#include "testing/level_builder.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <limits>
#include <map>
#include <memory>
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
    if (carrier.vertical) return increasing ? 0x4000 : 0xC000;
    return increasing ? 0x0000 : 0x8000;
}

// One edge of a rectangle, walked clockwise so that the rectangle lies on its right.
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

struct SideSpec {
    int room = 0;
    std::string upper = "-";
    std::string lower = "-";
    std::string middle = "-";
    std::int16_t x_offset = 0;
    std::int16_t y_offset = 0;
};

// A line before numbering: it runs along its carrier from coordinate `from` to `to`.
struct LineSpec {
    Carrier carrier;
    int from = 0;
    int to = 0;
    std::uint16_t flags = 0;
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

struct Piece {
    int x0 = 0;
    int y0 = 0;
    int x1 = 0;
    int y1 = 0;
    int room = 0;
};

struct Box {
    int x0 = std::numeric_limits<int>::max();
    int y0 = std::numeric_limits<int>::max();
    int x1 = std::numeric_limits<int>::min();
    int y1 = std::numeric_limits<int>::min();
    void add(const Piece& p) {
        x0 = std::min(x0, p.x0);
        y0 = std::min(y0, p.y0);
        x1 = std::max(x1, p.x1);
        y1 = std::max(y1, p.y1);
    }
    // In the node record's order, 16.16.
    WadNodeBox record() const { return {y1 * 65536, y0 * 65536, x0 * 65536, x1 * 65536}; }
};

Box bounds(const std::vector<Piece>& pieces) {
    Box box;
    for (const Piece& p : pieces) box.add(p);
    return box;
}

// The tree before numbering: a leaf holds one piece, a node its partition and two subtrees.
struct TreeNode {
    std::optional<Piece> leaf;
    Carrier partition;
    Box box;
    std::unique_ptr<TreeNode>
        right;  // front: east of a vertical partition, south of a horizontal one
    std::unique_ptr<TreeNode> left;
};

enum class Place { Front, Back, Across };

Place place_of(const Piece& p, Carrier partition) {
    if (partition.vertical) {
        if (p.x0 >= partition.c) return Place::Front;
        if (p.x1 <= partition.c) return Place::Back;
    } else {
        if (p.y1 <= partition.c) return Place::Front;
        if (p.y0 >= partition.c) return Place::Back;
    }
    return Place::Across;
}

class Builder {
  public:
    explicit Builder(const LevelDescription& level) : level_(level) {}

    framework::Result<BuiltLevel> run() {
        if (auto ok = check_rooms(); !ok) return framework::fail(ok.error());
        if (auto ok = resolve_openings(); !ok) return framework::fail(ok.error());
        if (auto ok = check_things(); !ok) return framework::fail(ok.error());
        make_wall_lines();
        make_opening_lines();

        std::vector<Piece> pieces;
        for (std::size_t i = 0; i < level_.rooms.size(); ++i) {
            const Room& r = level_.rooms[i];
            pieces.push_back({r.x0, r.y0, r.x1, r.y1, static_cast<int>(i)});
        }
        std::unique_ptr<TreeNode> root = split(std::move(pieces), true);

        BuiltLevel out;
        emit_lines(out);
        emit_tree(*root, out);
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
        Box all;
        for (std::size_t i = 0; i < level_.rooms.size(); ++i) {
            const Room& r = level_.rooms[i];
            if (r.x0 >= r.x1 || r.y0 >= r.y1)
                return framework::fail(fmt::format("room {} is empty", i));
            if (!fits16(r.x0) || !fits16(r.y0) || !fits16(r.x1) || !fits16(r.y1) ||
                !fits16(r.floor_height) || !fits16(r.ceiling_height) || !fits16(r.light_level))
                return framework::fail(fmt::format("room {} has a value outside 16 bits", i));
            all.add({r.x0, r.y0, r.x1, r.y1, 0});
            for (std::size_t j = 0; j < i; ++j) {
                const Room& o = level_.rooms[j];
                if (std::max(r.x0, o.x0) < std::min(r.x1, o.x1) &&
                    std::max(r.y0, o.y0) < std::min(r.y1, o.y1))
                    return framework::fail(fmt::format("rooms {} and {} overlap", j, i));
            }
        }
        // A level of one room is halved to give the tree its one node.
        if (level_.rooms.size() == 1 && all.x1 - all.x0 < 2 && all.y1 - all.y0 < 2)
            return framework::fail(
                "a level of one room needs a room at least 2 units wide or high");
        // Partition vectors span the level, so its extent must fit a signed 16-bit number.
        if (all.x1 - all.x0 > kMaxCoordinate || all.y1 - all.y0 > kMaxCoordinate)
            return framework::fail("the level is wider or higher than 32767 units");
        return {};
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
            const int lo = o.from.value_or(edge->lo), hi = o.to.value_or(edge->hi);
            if (lo >= hi || lo < edge->lo || hi > edge->hi)
                return framework::fail(fmt::format(
                    "opening {} must lie within {}..{} of the shared edge", i, edge->lo, edge->hi));
            edge->lo = lo;
            edge->hi = hi;
            for (std::size_t j = 0; j < resolved_.size(); ++j) {
                const ResolvedOpening& p = resolved_[j];
                if (p.carrier == edge->carrier && std::max(p.lo, lo) < std::min(p.hi, hi))
                    return framework::fail(fmt::format("openings {} and {} overlap", j, i));
            }
            resolved_.push_back(*edge);
        }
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
        side.upper = given.upper_texture.empty() ? wall : given.upper_texture;
        side.lower = given.lower_texture.empty() ? wall : given.lower_texture;
        side.x_offset = given.x_offset;
        side.y_offset = given.y_offset;
        return side;
    }

    // One-sided walls: each room edge minus the openings on it, each remaining stretch one line.
    void make_wall_lines() {
        for (std::size_t r = 0; r < level_.rooms.size(); ++r) {
            const Room& room = level_.rooms[r];
            for (const Edge& e : clockwise_edges(room.x0, room.y0, room.x1, room.y1)) {
                std::vector<std::pair<int, int>> gaps;
                for (std::size_t i = 0; i < resolved_.size(); ++i) {
                    const Opening& o = level_.openings[i];
                    if ((o.front == static_cast<int>(r) || o.back == static_cast<int>(r)) &&
                        resolved_[i].carrier == e.carrier)
                        gaps.emplace_back(resolved_[i].lo, resolved_[i].hi);
                }
                std::sort(gaps.begin(), gaps.end());
                std::vector<std::pair<int, int>> walls;
                int at = e.lo;
                for (auto [lo, hi] : gaps) {
                    if (lo > at) walls.emplace_back(at, lo);
                    at = std::max(at, hi);
                }
                if (at < e.hi) walls.emplace_back(at, e.hi);
                if (!e.increasing) std::reverse(walls.begin(), walls.end());
                for (auto [lo, hi] : walls) {
                    LineSpec line;
                    line.carrier = e.carrier;
                    line.from = e.increasing ? lo : hi;
                    line.to = e.increasing ? hi : lo;
                    line.flags = kLineBlocking;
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
            line.flags = static_cast<std::uint16_t>(kLineTwoSided | o.extra_flags);
            line.front = opening_side(o.front, o.front_side);
            line.back = opening_side(o.back, o.back_side);
            lines_.push_back(std::move(line));
        }
    }

    // An invisible two-sided line where a partition cuts through a room, so that both halves
    // stay closed by lines.
    void add_cut_line(const Piece& p, Carrier partition) {
        LineSpec line;
        line.carrier = partition;
        line.from = partition.vertical ? p.y0 : p.x0;
        line.to = partition.vertical ? p.y1 : p.x1;
        line.flags = kLineTwoSided | kLineNotOnMap;
        line.front.room = p.room;
        line.back = SideSpec{};
        line.back->room = p.room;
        lines_.push_back(std::move(line));
    }

    static std::vector<Carrier> candidates(const std::vector<Piece>& pieces, const Box& box) {
        std::vector<Carrier> out;
        for (const Piece& p : pieces) {
            for (int x : {p.x0, p.x1})
                if (x > box.x0 && x < box.x1) out.push_back({true, x});
            for (int y : {p.y0, p.y1})
                if (y > box.y0 && y < box.y1) out.push_back({false, y});
        }
        std::sort(out.begin(), out.end(), [](Carrier a, Carrier b) {
            return std::pair(!a.vertical, a.c) < std::pair(!b.vertical, b.c);
        });
        out.erase(std::unique(out.begin(), out.end()), out.end());
        return out;
    }

    // The partition that cuts the fewest rooms, then the one that balances the two sides best.
    static Carrier choose_partition(const std::vector<Piece>& pieces, const Box& box) {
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
                    Piece f = p, b = p;
                    if (partition.vertical) {
                        f.x0 = partition.c;
                        b.x1 = partition.c;
                    } else {
                        f.y1 = partition.c;
                        b.y0 = partition.c;
                    }
                    front.push_back(f);
                    back.push_back(b);
                    break;
                }
            }
        }
        if (front.empty() || back.empty())
            framework::fatal("level builder: a partition left one side empty");
        node->partition = partition;
        node->right = split(std::move(front), false);
        node->left = split(std::move(back), false);
        return node;
    }

    std::uint16_t vertex(BuiltLevel& out, WadVertex v) {
        auto [it, added] =
            vertex_index_.try_emplace(std::pair<int, int>(v.x, v.y), out.vertexes.size());
        if (added) out.vertexes.push_back(v);
        return static_cast<std::uint16_t>(it->second);
    }

    std::uint16_t side(BuiltLevel& out, const SideSpec& s) {
        out.side_defs.push_back({s.x_offset, s.y_offset, s.upper, s.lower, s.middle,
                                 static_cast<std::uint16_t>(s.room)});
        return static_cast<std::uint16_t>(out.side_defs.size() - 1);
    }

    void emit_lines(BuiltLevel& out) {
        for (const LineSpec& l : lines_) {
            WadLineDef rec;
            rec.start_vertex = vertex(out, point_on(l.carrier, l.from));
            rec.end_vertex = vertex(out, point_on(l.carrier, l.to));
            rec.flags = l.flags;
            rec.front_side = side(out, l.front);
            if (l.back) rec.back_side = side(out, *l.back);
            out.line_defs.push_back(rec);
        }
    }

    // The segments of one sub-sector: its four edges, each cut where the lines along it change.
    void emit_segments(const Piece& p, BuiltLevel& out) {
        for (const Edge& e : clockwise_edges(p.x0, p.y0, p.x1, p.y1)) {
            struct Cover {
                int lo, hi;
                std::size_t line;
                bool back;
            };
            std::vector<Cover> covers;
            for (std::size_t i = 0; i < lines_.size(); ++i) {
                const LineSpec& l = lines_[i];
                if (!(l.carrier == e.carrier)) continue;
                const int lo = std::max(l.lo(), e.lo), hi = std::min(l.hi(), e.hi);
                if (lo >= hi) continue;
                const bool back = l.increasing() != e.increasing;
                const SideSpec* facing = back ? (l.back ? &*l.back : nullptr) : &l.front;
                if (facing == nullptr || facing->room != p.room) continue;
                covers.push_back({lo, hi, i, back});
            }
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
                framework::fatal(
                    "level builder: a sub-sector edge is not covered by lines exactly");
            if (!e.increasing) std::reverse(covers.begin(), covers.end());
            for (const Cover& c : covers) {
                const LineSpec& l = lines_[c.line];
                const int start = e.increasing ? c.lo : c.hi;
                const int end = e.increasing ? c.hi : c.lo;
                // Offsets run along the side: from the line's start on its front, from its end on
                // its back.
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
    }

    // Numbers the tree: sub-sectors in the order the leaves are reached (front first), nodes
    // after both their subtrees, so the root comes last.
    std::uint16_t emit_tree(const TreeNode& node, BuiltLevel& out) {
        if (node.leaf) {
            const auto first = static_cast<std::uint16_t>(out.segments.size());
            emit_segments(*node.leaf, out);
            out.sub_sectors.push_back(
                {static_cast<std::uint16_t>(out.segments.size() - first), first});
            return static_cast<std::uint16_t>(WadNode::sub_sector_flag |
                                              (out.sub_sectors.size() - 1));
        }
        WadNode rec;
        const Box& b = node.box;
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
        rec.right_child = emit_tree(*node.right, out);
        rec.left_child = emit_tree(*node.left, out);
        out.nodes.push_back(rec);
        return static_cast<std::uint16_t>(out.nodes.size() - 1);
    }

    void emit_sectors_and_things(BuiltLevel& out) const {
        for (const Room& r : level_.rooms)
            out.sectors.push_back({static_cast<std::int16_t>(r.floor_height),
                                   static_cast<std::int16_t>(r.ceiling_height), r.floor_flat,
                                   r.ceiling_flat, static_cast<std::int16_t>(r.light_level), 0, 0});
        for (const ThingPlacement& t : level_.things)
            out.things.push_back({static_cast<std::int16_t>(t.x), static_cast<std::int16_t>(t.y),
                                  static_cast<std::int16_t>(t.angle),
                                  static_cast<std::int16_t>(t.type),
                                  static_cast<std::int16_t>(t.flags)});
    }

    // A grid of 128-unit blocks from the lowest vertex; each block lists the lines that touch it.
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
        map.columns = static_cast<std::uint16_t>((max_x - min_x) / kBlockSize + 1);
        map.rows = static_cast<std::uint16_t>((max_y - min_y) / kBlockSize + 1);
        map.blocks.assign(std::size_t{map.columns} * map.rows, std::vector<std::int16_t>{0});
        for (std::size_t i = 0; i < out.line_defs.size(); ++i) {
            const WadVertex& a = out.vertexes[out.line_defs[i].start_vertex];
            const WadVertex& b = out.vertexes[out.line_defs[i].end_vertex];
            const int c0 = (std::min(a.x, b.x) - min_x) / kBlockSize,
                      c1 = (std::max(a.x, b.x) - min_x) / kBlockSize;
            const int r0 = (std::min(a.y, b.y) - min_y) / kBlockSize,
                      r1 = (std::max(a.y, b.y) - min_y) / kBlockSize;
            // Lines are axis-aligned, so their bounding box is exactly the blocks they cross.
            for (int r = r0; r <= r1; ++r)
                for (int c = c0; c <= c1; ++c)
                    map.blocks[static_cast<std::size_t>(r * map.columns + c)].push_back(
                        static_cast<std::int16_t>(i));
        }
        return map;
    }

    const LevelDescription& level_;
    std::vector<ResolvedOpening> resolved_;
    std::vector<LineSpec> lines_;
    std::map<std::pair<int, int>, std::size_t> vertex_index_;
};

}  // namespace

std::vector<TestLump> BuiltLevel::lumps(const std::string& marker) const {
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

framework::Result<BuiltLevel> build_level(const LevelDescription& level) {
    return Builder(level).run();
}

}  // namespace testing_support
