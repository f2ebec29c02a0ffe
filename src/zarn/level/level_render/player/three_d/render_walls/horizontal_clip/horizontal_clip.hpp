#pragma once
// Horizontal clipping: the screen columns that solid walls already cover in this frame, and the
// visible pieces of every new wall. Walls arrive nearest first, so whatever a solid wall covers
// is hidden from every wall after it; an open two-sided wall lets the view through and covers
// nothing.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "engine_core/geometry/fixed.hpp"
#include "framework/entity.hpp"
#include "framework/forward.hpp"

namespace zarn::level::level_render::player::three_d::render_walls::horizontal_clip {

inline constexpr std::uint32_t SCREEN_COLUMNS = 320;

// A run of screen columns, both ends inclusive. Left uninitialized by default, so that the
// inline storage of a ColumnRanges costs nothing to create.
struct ColumnRange {
    std::uint32_t first;
    std::uint32_t last;
    friend bool operator==(ColumnRange, ColumnRange) = default;
};

// The visible pieces of one wall, left to right. Held inline, so that building and sending one
// allocates nothing: pieces are separated by covered columns, so 320 columns hold at most 160.
class ColumnRanges {
  public:
    static constexpr std::size_t capacity = SCREEN_COLUMNS / 2;

    ColumnRanges() = default;
    ColumnRanges(std::initializer_list<ColumnRange> ranges) {
        for (const ColumnRange r : ranges) push_back(r);
    }
    // Copies only the pieces held, not the whole inline store.
    ColumnRanges(const ColumnRanges& other) : count_(other.count_) {
        std::copy_n(other.items_.begin(), count_, items_.begin());
    }
    ColumnRanges& operator=(const ColumnRanges& other) {
        if (this == &other) return *this;
        count_ = other.count_;
        std::copy_n(other.items_.begin(), count_, items_.begin());
        return *this;
    }

    void push_back(ColumnRange range) { items_[count_++] = range; }
    std::size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    const ColumnRange& operator[](std::size_t i) const { return items_[i]; }
    const ColumnRange* begin() const { return items_.data(); }
    const ColumnRange* end() const { return items_.data() + count_; }

    friend bool operator==(const ColumnRanges& a, const ColumnRanges& b) {
        if (a.count_ != b.count_) return false;
        for (std::size_t i = 0; i < a.count_; ++i)
            if (a.items_[i] != b.items_[i]) return false;
        return true;
    }

  private:
    std::uint32_t count_ = 0;
    std::array<ColumnRange, capacity> items_;
};

// Resource: the columns covered by solid walls in this frame. Sorted, disjoint, and no two
// neighbours touch (touching ranges are merged), so there are never more than 160.
struct HorizontalSpace {
    std::vector<ColumnRange> occluded_ranges;
    // Per column, one past the last column of the covered range that holds it, as far as
    // clip_opaque_range has told it; 0 for a column not known to be covered. Covered columns
    // stay covered through a frame and ranges only grow, so an entry never claims more than the
    // list holds: a wall from column c to a column below covered_to[c] is wholly hidden, and
    // found so without a search. A list given without these (all 0) is searched as it stands.
    std::array<std::uint16_t, SCREEN_COLUMNS> covered_to{};

    // Empty, with room for the most ranges 320 columns can hold.
    static HorizontalSpace with_capacity();
};

// A solid wall (it hides what is behind it) with its inclusive column range and the angle from
// the viewer to its start vertex, taken before clipping to the view.
struct HorizontalClipSegment {
    framework::Entity segment;
    std::uint32_t first_column = 0;
    std::uint32_t last_column = 0;
    engine_core::geometry::Angle start_angle = 0;
};

// An open two-sided wall, the same fields.
struct HorizontalClipPassSegment {
    framework::Entity segment;
    std::uint32_t first_column = 0;
    std::uint32_t last_column = 0;
    engine_core::geometry::Angle start_angle = 0;
};

// The maximal runs of first..last not yet covered, left to right; then first..last is covered.
// A range past column 319 or with last < first gives nothing and changes nothing.
ColumnRanges clip_opaque_range(HorizontalSpace& space, std::uint32_t first, std::uint32_t last);

// The same runs, leaving the covered columns as they are.
ColumnRanges clip_open_range(const HorizontalSpace& space, std::uint32_t first, std::uint32_t last);

}  // namespace zarn::level::level_render::player::three_d::render_walls::horizontal_clip

namespace zarn::level::level_render::player::three_d::render_walls::draw_columns {
struct DrawColumn;
}

namespace zarn::level::level_render::player::three_d::render_walls::horizontal_clip {

// Creates HorizontalSpace (unless it exists), registers both clip events, adds clean_up to the
// drawing stage's Prepare set and the two clip systems to RenderSubSectorSchedule's
// HorizontalClip set, each run while its event is pending (unordered between themselves).
struct HorizontalClipPlugin {
    void build(framework::App& app) const;
};

// Empties the covered columns: the start of every 3D frame.
void clean_up(framework::ResMut<HorizontalSpace> space);

// Every unread solid wall, in the order sent: its visible pieces, when there are any, become one
// DrawColumn, and its columns are covered.
void clip_segments(framework::EventReader<HorizontalClipSegment> walls,
                   framework::ResMut<HorizontalSpace> space,
                   framework::EventWriter<draw_columns::DrawColumn> draw);

// Every unread open wall likewise; the covered columns stay as they are.
void clip_pass_segments(framework::EventReader<HorizontalClipPassSegment> walls,
                        framework::Res<HorizontalSpace> space,
                        framework::EventWriter<draw_columns::DrawColumn> draw);

}  // namespace zarn::level::level_render::player::three_d::render_walls::horizontal_clip
