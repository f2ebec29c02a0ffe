/*
 * Checks a built WAD level for consistency and reads one back from its lumps, so that the two can
 * be combined in a test. The checker first confirms that the indexes between records are in range,
 * because the geometric checks then follow them without bounds tests of their own. Findings are
 * gathered as text rather than stopping at the first, and an empty list means that nothing was
 * found. The point-to-sub-sector walk uses the engine's own side test, and its answers are
 * compared with polygons built independently from the segments.
 */
#include "testing/level_check.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <utility>

#include "engine_core/geometry/components.hpp"
#include "engine_core/wad_system/defs/block_map.hpp"

namespace testing_support {

namespace {

using engine_core::geometry::BranchNode;
using engine_core::geometry::Fixed;

// One map unit in the fixed-point form the tree walk takes, with 16 fractional bits: 1.5 units
// become 98304.
constexpr double kUnit = 65536.0;

// A point or a vector in map units. Whole 16-bit coordinates and their products fit in a double
// exactly, which is why later checks can compare a cross product with 0 without a tolerance.
struct P {
    double x = 0;
    double y = 0;
};

P operator-(P a, P b) {
    return {a.x - b.x, a.y - b.y};
}
// Positive when b turns counter-clockwise from a with y pointing up, negative when it turns
// clockwise, 0 when they are parallel: (1, 0) and (0, 1) give 1.
double cross(P a, P b) {
    return a.x * b.y - a.y * b.x;
}
double dot(P a, P b) {
    return a.x * b.x + a.y * b.y;
}
double length(P a) {
    return std::sqrt(dot(a, a));
}

// Does no range check, so the vertex index must already be known to exist.
P at(const BuiltLevel& level, std::uint16_t vertex) {
    const WadVertex& v = level.vertexes[vertex];
    return {static_cast<double>(v.x), static_cast<double>(v.y)};
}

// Scales the partition line to the same 16 fractional bits as the points given to
// locate_sub_sector. Both must use one scale, or the side test would compare unlike numbers.
BranchNode branch(const WadNode& n) {
    BranchNode b;
    b.x = Fixed{n.x} * 65536;
    b.y = Fixed{n.y} * 65536;
    b.dx = Fixed{n.dx} * 65536;
    b.dy = Fixed{n.dy} * 65536;
    return b;
}

// Means "no sub-sector". It cannot clash with a real result, since those are at most 0x7FFF.
constexpr std::size_t kNotFound = std::numeric_limits<std::size_t>::max();

// The corners of each sub-sector, in segment order; empty for one whose segments are broken.
std::vector<std::vector<P>> sub_sector_polygons(const BuiltLevel& level) {
    std::vector<std::vector<P>> out;
    for (const WadSubSector& ss : level.sub_sectors) {
        std::vector<P> poly;
        // The sum is formed in std::size_t so that it cannot wrap at 16 bits. Only the segment
        // range is tested here; the start vertices must exist already.
        if (std::size_t{ss.first_segment} + ss.segment_count <= level.segments.size())
            for (std::size_t i = 0; i < ss.segment_count; ++i)
                poly.push_back(at(level, level.segments[ss.first_segment + i].start_vertex));
        // An empty polygon is stored too, so that index k here stays the index of sub-sector k.
        out.push_back(std::move(poly));
    }
    return out;
}

// How far the point lies inside the clockwise convex polygon: the smallest distance to an edge,
// negative when it lies outside.
double depth_inside(const std::vector<P>& poly, P p) {
    // Fewer than three corners enclose nothing, so every point counts as outside.
    if (poly.size() < 3) return -1;
    // Takes the minimum over all edges. In the square (0,0), (0,64), (64,64), (64,0), the point
    // (10,20) has distances 10, 44, 54 and 20, so its depth is 10. At (-5,20) the first edge gives
    // -5, which becomes the result.
    double depth = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < poly.size(); ++i) {
        const P a = poly[i], b = poly[(i + 1) % poly.size()];
        const double len = length(b - a);
        // Two successive corners at the same place have no direction, and dividing by their zero
        // length would spoil the minimum.
        if (len == 0) continue;
        // The inside of a clockwise polygon lies to the right of each edge: a negative cross
        // product.
        depth = std::min(depth, -cross(b - a, p - a) / len);
    }
    return depth;
}

// Runs every check over one level and collects the findings. It keeps a reference, so the level
// must outlive the checker.
class Checker {
  public:
    explicit Checker(const BuiltLevel& level) : level_(level) {}

    std::vector<std::string> run() {
        // A broken index ends the run here, because the checks below use these indexes directly
        // and would read outside the vectors.
        if (!check_references()) return problems_;
        check_tree();
        check_sub_sectors();
        check_segments();
        check_side_cover();
        check_point_walk();
        check_block_map();
        return problems_;
    }

  private:
    template <class... Args>
    void problem(fmt::format_string<Args...> text, Args&&... args) {
        problems_.push_back(fmt::format(text, std::forward<Args>(args)...));
    }

    // Indexes between records; the later checks rely on them.
    bool check_references() {
        // The count is compared at the end, so any problem added in between makes the result false
        // without a flag at each test.
        const std::size_t before = problems_.size();
        for (std::size_t i = 0; i < level_.line_defs.size(); ++i) {
            const WadLineDef& l = level_.line_defs[i];
            if (l.start_vertex >= level_.vertexes.size() || l.end_vertex >= level_.vertexes.size())
                problem("line {} names a vertex that does not exist", i);
            if (l.front_side >= level_.side_defs.size()) problem("line {} has no front side", i);
            if (l.back_side != WadLineDef::no_side && l.back_side >= level_.side_defs.size())
                problem("line {} names a back side that does not exist", i);
            // The flag without a back side is allowed: real levels hold such lines, and the
            // loader makes them solid walls.
            if ((l.flags & kLineTwoSided) == 0 && l.back_side != WadLineDef::no_side)
                problem("line {} has a back side but is not marked two-sided", i);
        }
        for (std::size_t i = 0; i < level_.side_defs.size(); ++i)
            if (level_.side_defs[i].sector >= level_.sectors.size())
                problem("side {} names a missing sector", i);
        for (std::size_t i = 0; i < level_.segments.size(); ++i) {
            const WadSegment& s = level_.segments[i];
            if (s.start_vertex >= level_.vertexes.size() || s.end_vertex >= level_.vertexes.size())
                problem("segment {} names a vertex that does not exist", i);
            // The line is looked up only once its index is known to be good. The second test
            // matters to sector_of, which would otherwise use the no_side marker as a side index.
            if (s.line_def >= level_.line_defs.size()) {
                problem("segment {} names a line that does not exist", i);
            } else if (s.direction &&
                       level_.line_defs[s.line_def].back_side == WadLineDef::no_side) {
                problem("segment {} runs along the back of one-sided line {}", i, s.line_def);
            }
        }
        if (level_.nodes.empty()) problem("the level has no BSP node");
        for (std::size_t i = 0; i < level_.nodes.size(); ++i)
            for (std::uint16_t child : {level_.nodes[i].right_child, level_.nodes[i].left_child}) {
                // The flag bit tells a sub-sector from a node and the low 15 bits hold the index,
                // so 0x8003 means sub-sector 3 and 0x0003 means node 3.
                if (child & WadNode::sub_sector_flag) {
                    if ((child & 0x7FFF) >= level_.sub_sectors.size())
                        problem("node {} names sub-sector {}, which does not exist", i,
                                child & 0x7FFF);
                } else if (child >= i) {
                    problem("node {} names node {}, which is not listed before it", i, child);
                }
            }
        return problems_.size() == before;
    }

    // Every node and every sub-sector is reached exactly once from the root, the last node.
    void check_tree() {
        // Walks the tree with an explicit stack and counts arrivals. A count of 0 shows an orphan
        // and a count of 2 or more a child shared by several parents. At least one node is needed,
        // which check_references has ensured.
        std::vector<int> node_visits(level_.nodes.size()), leaf_visits(level_.sub_sectors.size());
        std::vector<std::uint16_t> stack{static_cast<std::uint16_t>(level_.nodes.size() - 1)};
        while (!stack.empty()) {
            const std::uint16_t child = stack.back();
            stack.pop_back();
            if (child & WadNode::sub_sector_flag) {
                ++leaf_visits[child & 0x7FFF];
                continue;
            }
            // A node reached again is counted but not expanded again, so one shared node is
            // reported once and not together with everything below it.
            if (node_visits[child]++ > 0) continue;
            stack.push_back(level_.nodes[child].right_child);
            stack.push_back(level_.nodes[child].left_child);
        }
        for (std::size_t i = 0; i < node_visits.size(); ++i)
            if (node_visits[i] != 1)
                problem("node {} is reached {} times from the root", i, node_visits[i]);
        for (std::size_t i = 0; i < leaf_visits.size(); ++i)
            if (leaf_visits[i] != 1)
                problem("sub-sector {} is reached {} times from the root", i, leaf_visits[i]);
    }

    // The segments of each sub-sector form a closed, clockwise, convex loop of one sector, and
    // the sub-sectors share the segment list out between them in order.
    void check_sub_sectors() {
        // The segment index at which the next sub-sector has to start. With counts 4 and 3, the
        // starts must be 0 and 4, and the list must then hold 7 segments.
        std::size_t next = 0;
        for (std::size_t k = 0; k < level_.sub_sectors.size(); ++k) {
            const WadSubSector& ss = level_.sub_sectors[k];
            if (ss.first_segment != next)
                problem("sub-sector {} does not start where the one before ended", k);
            // Moved on even when this sub-sector is broken, so the next one is judged against the
            // end claimed here.
            next = std::size_t{ss.first_segment} + ss.segment_count;
            if (ss.segment_count < 3 || next > level_.segments.size()) {
                problem("sub-sector {} has {} segments from {}", k, ss.segment_count,
                        ss.first_segment);
                continue;
            }
            const std::uint16_t sector = sector_of(level_.segments[ss.first_segment]);
            double area = 0;
            for (std::size_t i = 0; i < ss.segment_count; ++i) {
                const WadSegment& s = level_.segments[ss.first_segment + i];
                const WadSegment& n =
                    level_.segments[ss.first_segment + (i + 1) % ss.segment_count];
                // Different vertex numbers are accepted if they stand at the same place, since
                // only the position decides whether the loop closes.
                if (s.end_vertex != n.start_vertex &&
                    (at(level_, s.end_vertex).x != at(level_, n.start_vertex).x ||
                     at(level_, s.end_vertex).y != at(level_, n.start_vertex).y))
                    problem("sub-sector {}: segment {} does not end where the next one starts", k,
                            ss.first_segment + i);
                if (sector_of(s) != sector)
                    problem("sub-sector {} mixes the sectors {} and {}", k, sector, sector_of(s));
                const P a = at(level_, s.start_vertex), b = at(level_, s.end_vertex),
                        c = at(level_, n.end_vertex);
                // A clockwise convex loop turns right or goes straight on at each corner. A cross
                // product of 0 is allowed because one straight edge may be made of several
                // segments.
                if (cross(b - a, c - b) > 0)
                    problem("sub-sector {} is not convex at segment {}", k, ss.first_segment + i);
                // Adds up to twice the signed area, negative for a clockwise loop. The square
                // (0,0), (0,64), (64,64), (64,0) gives 0 - 4096 - 4096 + 0 = -8192.
                area += cross(a, b);
            }
            if (area >= 0) problem("sub-sector {} does not run clockwise", k);
        }
        if (next != level_.segments.size())
            problem("segments after {} belong to no sub-sector", next);
    }

    // Finds the sector through the side the segment runs along. It is valid only after
    // check_references, which rejects back segments on one-sided lines.
    std::uint16_t sector_of(const WadSegment& s) const {
        const WadLineDef& l = level_.line_defs[s.line_def];
        return level_.side_defs[s.direction ? l.back_side : l.front_side].sector;
    }

    // Each segment lies on its line, runs with it on the front side and against it on the back,
    // and carries the angle of its direction and its distance from where its side begins.
    void check_segments() {
        for (std::size_t i = 0; i < level_.segments.size(); ++i) {
            const WadSegment& s = level_.segments[i];
            const WadLineDef& l = level_.line_defs[s.line_def];
            const P a = at(level_, l.start_vertex), b = at(level_, l.end_vertex);
            const P p = at(level_, s.start_vertex), q = at(level_, s.end_vertex);
            const P d = b - a;
            // Comparing dot products with the squared length tests the position along the line
            // without a square root: 0 is the line's start and len2 its end. The cross products
            // must be exactly 0, so an end even slightly beside the line is reported.
            const double len2 = dot(d, d);
            if (cross(d, p - a) != 0 || cross(d, q - a) != 0 || dot(p - a, d) < 0 ||
                dot(p - a, d) > len2 || dot(q - a, d) < 0 || dot(q - a, d) > len2) {
                problem("segment {} does not lie on line {}", i, s.line_def);
                // Direction, angle and offset are not judged for a segment that is off its line.
                continue;
            }
            if ((dot(q - p, d) > 0) == s.direction)
                problem("segment {} runs the wrong way for its direction flag", i);
            // Angles are stored as 65536 steps to a full turn, counter-clockwise from east. North
            // gives 0.25 and so 0x4000; south gives -0.25, becomes 0.75 and so 0xC000.
            double turn = std::atan2(q.y - p.y, q.x - p.x) / (2 * std::numbers::pi);
            if (turn < 0) turn += 1;
            // The mask brings a turn that rounds up to 65536 back to 0.
            const auto expected = static_cast<std::uint16_t>(std::lround(turn * 65536) & 0xFFFF);
            // Taking the difference as a signed 16-bit number makes it wrap round the circle:
            // 0xFFFF against 0 counts as -1, not 65535, and so stays within the tolerance of one
            // step.
            const int diff =
                static_cast<std::int16_t>(static_cast<std::uint16_t>(s.angle - expected));
            if (std::abs(diff) > 1)
                problem("segment {} has angle {:#06x}, its direction gives {:#06x}", i, s.angle,
                        expected);
            // A back side begins at the line's end vertex. On a line from (0,0) to (128,0), a back
            // segment starting at (96,0) has offset 32. The tolerance of 1 leaves room for an
            // offset stored as a whole number.
            const double from_side_start = length(p - (s.direction ? b : a));
            if (std::abs(from_side_start - s.offset) > 1)
                problem("segment {} has offset {}, it starts {} from its side's start", i, s.offset,
                        from_side_start);
        }
    }

    // The segments on each side of each line cover it once, without gaps or overlaps.
    void check_side_cover() {
        std::vector<std::vector<std::pair<double, double>>> front(level_.line_defs.size()),
            back(level_.line_defs.size());
        for (const WadSegment& s : level_.segments) {
            const WadLineDef& l = level_.line_defs[s.line_def];
            const P a = at(level_, l.start_vertex), d = at(level_, l.end_vertex) - a;
            const double len = length(d);
            // Projects both ends onto the line, giving distances in map units from its start
            // vertex. Back segments run the other way, so their ends are swapped to make each
            // interval ascend.
            double t0 = dot(at(level_, s.start_vertex) - a, d) / len,
                   t1 = dot(at(level_, s.end_vertex) - a, d) / len;
            if (t0 > t1) std::swap(t0, t1);
            (s.direction ? back : front)[s.line_def].emplace_back(t0, t1);
        }
        for (std::size_t i = 0; i < level_.line_defs.size(); ++i) {
            const WadLineDef& l = level_.line_defs[i];
            const double len = length(at(level_, l.end_vertex) - at(level_, l.start_vertex));
            // Sorts the intervals and follows how far the side is covered. On a line of length
            // 128, (0,48) and (48,128) move the mark to 48 and then 128; with (50,128) as the
            // second, a gap is reported at 48. A side without segments is reported as covered up
            // to 0.
            auto covers = [&](std::vector<std::pair<double, double>> parts, const char* which) {
                std::sort(parts.begin(), parts.end());
                double reached = 0;
                for (auto [t0, t1] : parts) {
                    if (std::abs(t0 - reached) > 1e-9) {
                        problem("the {} side of line {} has a gap or an overlap at {}", which, i,
                                reached);
                        // Stops at the first break, since the mark would no longer be a sound
                        // basis for judging the remaining parts.
                        return;
                    }
                    reached = t1;
                }
                if (std::abs(reached - len) > 1e-9)
                    problem("the {} side of line {} is covered up to {} of {}", which, i, reached,
                            len);
            };
            covers(front[i], "front");
            // The back is required to be covered only where the line has a back side; otherwise it
            // must have no segments at all.
            if (l.back_side != WadLineDef::no_side)
                covers(back[i], "back");
            else if (!back[i].empty())
                problem("one-sided line {} has segments on its back", i);
        }
    }

    // Points well inside a sub-sector lead the tree walk to that sub-sector, and no point lies
    // inside two of them.
    void check_point_walk() {
        const auto polygons = sub_sector_polygons(level_);
        // Converts the point to fixed point and compares the walk's answer with the sub-sector
        // found by geometry.
        auto expect = [&](P p, std::size_t k) {
            const auto fx = static_cast<std::int32_t>(std::lround(p.x * kUnit));
            const auto fy = static_cast<std::int32_t>(std::lround(p.y * kUnit));
            const std::size_t found = locate_sub_sector(level_.nodes, fx, fy);
            if (found != k)
                problem("the point ({}, {}) lies in sub-sector {} but the tree walk gives {}", p.x,
                        p.y, k, found);
        };
        for (std::size_t k = 0; k < polygons.size(); ++k) {
            // An empty polygon comes from a sub-sector that check_sub_sectors has already
            // reported.
            if (polygons[k].empty()) continue;
            P centre;
            for (P c : polygons[k])
                centre = {centre.x + c.x / polygons[k].size(), centre.y + c.y / polygons[k].size()};
            // The mean of the corners lies inside a convex polygon, but in a thin one it can be
            // close to an edge. Such points are left out, because near an edge the walk may end in
            // the neighbour.
            if (depth_inside(polygons[k], centre) > 1) expect(centre, k);
        }
        double x0 = 1e9, y0 = 1e9, x1 = -1e9, y1 = -1e9;
        for (const WadVertex& v : level_.vertexes) {
            x0 = std::min<double>(x0, v.x);
            y0 = std::min<double>(y0, v.y);
            x1 = std::max<double>(x1, v.x);
            y1 = std::max<double>(y1, v.y);
        }
        // Keeps the samples to roughly 96 along each axis on large levels and at least 4 units
        // apart on small ones: an extent of 9600 gives a step of 100.
        const double step = std::max({4.0, (x1 - x0) / 96, (y1 - y0) / 96});
        // The sub-sectors whose bounds reach into each cell of a coarse grid, so that each point
        // is tried against its neighbours only.
        constexpr int kCells = 32;
        const double cell_w = std::max(1.0, (x1 - x0) / kCells),
                     cell_h = std::max(1.0, (y1 - y0) / kCells);
        // Clamping puts the far border, which would give cell 32, into cell 31. The polygons and
        // the sample points must both go through this function, or a point could miss the polygon
        // that holds it.
        auto cell_of = [](double v, double origin, double size) {
            return std::clamp(static_cast<int>((v - origin) / size), 0, kCells - 1);
        };
        std::vector<std::vector<std::size_t>> cells(kCells * kCells);
        for (std::size_t k = 0; k < polygons.size(); ++k) {
            if (polygons[k].empty()) continue;
            double bx0 = 1e9, by0 = 1e9, bx1 = -1e9, by1 = -1e9;
            for (P c : polygons[k]) {
                bx0 = std::min(bx0, c.x);
                by0 = std::min(by0, c.y);
                bx1 = std::max(bx1, c.x);
                by1 = std::max(by1, c.y);
            }
            // Enters the polygon in each cell its bounding box touches. That may be more cells
            // than it really reaches, which costs time but cannot hide an overlap.
            for (int cy = cell_of(by0, y0, cell_h); cy <= cell_of(by1, y0, cell_h); ++cy)
                for (int cx = cell_of(bx0, x0, cell_w); cx <= cell_of(bx1, x0, cell_w); ++cx)
                    cells[static_cast<std::size_t>(cy * kCells + cx)].push_back(k);
        }
        // The uneven starting fractions keep samples off whole coordinates at the smallest step:
        // with step 4 they lie 1.48, 5.48 and so on above y0, and 2.44, 6.44 and so on right of
        // x0.
        for (double y = y0 + 0.37 * step; y < y1; y += step)
            for (double x = x0 + 0.61 * step; x < x1; x += step) {
                std::size_t holder = kNotFound;
                for (std::size_t k : cells[static_cast<std::size_t>(
                         cell_of(y, y0, cell_h) * kCells + cell_of(x, x0, cell_w))]) {
                    const double depth = depth_inside(polygons[k], {x, y});
                    // A point exactly on an edge belongs to neither neighbour, so a shared edge is
                    // not taken for an overlap.
                    if (depth <= 0) continue;
                    if (holder != kNotFound)
                        problem("the point ({}, {}) lies in sub-sectors {} and {}", x, y, holder,
                                k);
                    holder = k;
                    if (depth > 1) expect({x, y}, k);
                }
            }
    }

    // The grid covers every vertex, lists start with 0, and each axis-aligned line is listed in
    // every block it passes through.
    void check_block_map() {
        const BlockMapRecord& m = level_.block_map;
        // Blocks are stored row by row and later addressed as r * columns + c, so a wrong count
        // makes the remaining checks meaningless.
        if (m.blocks.size() != std::size_t{m.columns} * m.rows) {
            problem("the block map has {} blocks for {} x {}", m.blocks.size(), m.columns, m.rows);
            return;
        }
        // Blocks are 128 units square and the upper bounds are exclusive: with origin -8 and 2
        // columns, x may run from -8 to 247.
        for (const WadVertex& v : level_.vertexes)
            if (v.x < m.origin_x || v.y < m.origin_y || v.x >= m.origin_x + 128 * m.columns ||
                v.y >= m.origin_y + 128 * m.rows)
                problem("vertex ({}, {}) lies outside the block map", v.x, v.y);
        for (std::size_t b = 0; b < m.blocks.size(); ++b) {
            if (m.blocks[b].empty() || m.blocks[b].front() != 0)
                problem("block {} does not start with 0", b);
            // Starts at 1 because the first entry is the leading 0 and not a line number.
            for (std::size_t w = 1; w < m.blocks[b].size(); ++w)
                if (m.blocks[b][w] < 0 ||
                    static_cast<std::size_t>(m.blocks[b][w]) >= level_.line_defs.size())
                    problem("block {} lists line {}, which does not exist", b, m.blocks[b][w]);
        }
        for (std::size_t i = 0; i < level_.line_defs.size(); ++i) {
            const P a = at(level_, level_.line_defs[i].start_vertex),
                    b = at(level_, level_.line_defs[i].end_vertex);
            // A sloping line is skipped because its bounding box can include blocks the line never
            // enters. For an axis-aligned line the box is the line itself.
            if (a.x != b.x && a.y != b.y) continue;
            // With origin 0, a line from x = 100 to x = 300 spans columns 0 to 2.
            const int c0 = static_cast<int>(std::min(a.x, b.x) - m.origin_x) / 128;
            const int c1 = static_cast<int>(std::max(a.x, b.x) - m.origin_x) / 128;
            const int r0 = static_cast<int>(std::min(a.y, b.y) - m.origin_y) / 128;
            const int r1 = static_cast<int>(std::max(a.y, b.y) - m.origin_y) / 128;
            for (int r = r0; r <= r1 && r < m.rows; ++r)
                for (int c = c0; c <= c1 && c < m.columns; ++c) {
                    const auto& list = m.blocks[static_cast<std::size_t>(r * m.columns + c)];
                    if (std::find(list.begin() + 1, list.end(), static_cast<std::int16_t>(i)) ==
                        list.end())
                        problem("line {} is missing from block ({}, {})", i, c, r);
                }
        }
    }

    const BuiltLevel& level_;
    std::vector<std::string> problems_;
};

}  // namespace

// Walks from the last node, the root, down to a sub-sector and returns its index, or kNotFound
// when the nodes lead nowhere. The coordinates are fixed point with 16 fractional bits. The index
// is not compared with the number of sub-sectors, as only the nodes are passed in.
std::size_t locate_sub_sector(const std::vector<WadNode>& nodes, std::int32_t x, std::int32_t y) {
    if (nodes.empty()) return kNotFound;
    std::size_t node = nodes.size() - 1;
    // A path through a proper tree visits each node at most once, so the step limit changes
    // nothing there and ends the walk if the children form a cycle.
    for (std::size_t steps = 0; steps <= nodes.size(); ++steps) {
        const WadNode& n = nodes[node];
        const bool back = engine_core::geometry::point_on_back_side(branch(n), x, y);
        // Behind the partition line means the left child, in front of it the right one.
        const std::uint16_t child = back ? n.left_child : n.right_child;
        if (child & WadNode::sub_sector_flag) return child & 0x7FFF;
        if (child >= nodes.size()) return kNotFound;
        node = child;
    }
    return kNotFound;  // the children do not form a tree
}

// True when the point is more than margin units inside sub-sector k; with margin 0, points on an
// edge do not count. An index out of range gives false. Each call rebuilds the polygons of the
// whole level, and the segments' start vertices must exist.
bool sub_sector_contains(const BuiltLevel& level, std::size_t k, double x, double y,
                         double margin) {
    const auto polygons = sub_sector_polygons(level);
    return k < polygons.size() && depth_inside(polygons[k], {x, y}) > margin;
}

std::vector<std::string> check_level(const BuiltLevel& level) {
    return Checker(level).run();
}

// Reads the ten lumps after the marker into a level, failing on a wrong order or a failed
// conversion. It does not check how the records refer to each other; that is left to check_level.
framework::Result<BuiltLevel> read_level(const std::vector<TestLump>& lumps, std::size_t marker) {
    using namespace engine_core::wad_system::defs;
    // The position in this list is also the index given to bytes below, so the two must change
    // together.
    static constexpr std::array<const char*, 10> names = {
        "THINGS",   "LINEDEFS", "SIDEDEFS", "VERTEXES", "SEGS",
        "SSECTORS", "NODES",    "SECTORS",  "REJECT",   "BLOCKMAP"};
    // The last lump needed is at marker + 10, so a marker at 0 requires at least 11 lumps.
    if (marker + names.size() >= lumps.size())
        return framework::fail("the level's lumps run past the end");
    for (std::size_t k = 0; k < names.size(); ++k)
        if (lumps[marker + 1 + k].name != names[k])
            return framework::fail(fmt::format("lump {} after the marker is {}, not {}", k + 1,
                                               lumps[marker + 1 + k].name, names[k]));
    auto bytes = [&](std::size_t k) {
        return std::span<const std::uint8_t>(lumps[marker + 1 + k].data);
    };

    BuiltLevel level;
    // Moves the converted records into the level or passes the error on, which gives the
    // differently typed conversions one common result type.
    auto take = [](auto converted, auto& into) -> framework::Result<void> {
        if (!converted) return framework::fail(converted.error());
        into = std::move(converted->records);
        return {};
    };
    // All eight conversions run before the loop starts; the loop then returns the first error in
    // lump order.
    for (auto result : {take(WadThings::try_from(bytes(0)), level.things),
                        take(WadLineDefs::try_from(bytes(1)), level.line_defs),
                        take(WadSideDefs::try_from(bytes(2)), level.side_defs),
                        take(WadVertexes::try_from(bytes(3)), level.vertexes),
                        take(WadSegments::try_from(bytes(4)), level.segments),
                        take(WadSubSectors::try_from(bytes(5)), level.sub_sectors),
                        take(WadNodes::try_from(bytes(6)), level.nodes),
                        take(WadSectors::try_from(bytes(7)), level.sectors)})
        if (!result) return framework::fail(result.error());
    level.reject.assign(bytes(8).begin(), bytes(8).end());

    // The block map through the engine's conversion, then split back into its lists by offset.
    auto block_map = block_map::BlockMap::try_from(bytes(9));
    if (!block_map) return framework::fail(block_map.error());
    // The conversion holds the origin with 16 fractional bits, and the shift brings it back to
    // whole map units.
    level.block_map.origin_x = static_cast<std::int16_t>(block_map->origin_x >> 16);
    level.block_map.origin_y = static_cast<std::int16_t>(block_map->origin_y >> 16);
    level.block_map.columns = block_map->columns;
    level.block_map.rows = block_map->rows;
    const auto raw = bytes(9);
    for (std::uint16_t offset : block_map->offsets) {
        std::vector<std::int16_t> list;
        // Offsets count 16-bit words from the start of the lump, so offset 4 means byte 8. The
        // bound ends a list at the end of the lump if no end mark comes first.
        for (std::size_t at = 2 * std::size_t{offset}; at + 1 < raw.size(); at += 2) {
            // Words are stored low byte first: the bytes 0x2C and 0x01 give 0x012C, which is 300.
            const auto word = static_cast<std::uint16_t>(raw[at] | (raw[at + 1] << 8));
            // The end mark is not kept, but the leading 0 is, and check_block_map expects it
            // there.
            if (word == 0xFFFF) break;
            list.push_back(static_cast<std::int16_t>(word));
        }
        level.block_map.blocks.push_back(std::move(list));
    }
    return level;
}

}  // namespace testing_support
