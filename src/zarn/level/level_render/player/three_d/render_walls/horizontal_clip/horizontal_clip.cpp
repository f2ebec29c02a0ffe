#include "zarn/level/level_render/player/three_d/render_walls/horizontal_clip/horizontal_clip.hpp"

#include <algorithm>

#include "framework/app.hpp"
#include "zarn/level/level_render/player/three_d/render_walls/draw_columns/draw_column.hpp"
#include "zarn/level/level_render/player/three_d/render_walls/sub_sector_schedule.hpp"
#include "zarn/level/level_render/player/three_d/three_d_set.hpp"

namespace zarn::level::level_render::player::three_d::render_walls::horizontal_clip {

namespace {

bool outside_screen(std::uint32_t first, std::uint32_t last) {
    return first >= SCREEN_COLUMNS || last >= SCREEN_COLUMNS || last < first;
}

// The first range that reaches column `first`: it ends at first - 1 or later.
std::size_t first_reaching(const std::vector<ColumnRange>& covered, std::uint32_t first) {
    std::size_t i = 0;
    while (i < covered.size() && covered[i].last + 1 < first) ++i;
    return i;
}

// A wall that the covered ranges known by column wholly hide.
bool known_hidden(const HorizontalSpace& space, std::uint32_t first, std::uint32_t last) {
    return first < SCREEN_COLUMNS && space.covered_to[first] > last;
}

// Tells every column of a covered range where the range ends.
void mark_covered(HorizontalSpace& space, ColumnRange range) {
    std::fill(space.covered_to.begin() + range.first, space.covered_to.begin() + range.last + 1,
              static_cast<std::uint16_t>(range.last + 1));
}

}  // namespace

HorizontalSpace HorizontalSpace::with_capacity() {
    HorizontalSpace space;
    space.occluded_ranges.reserve(ColumnRanges::capacity);
    return space;
}

ColumnRanges clip_opaque_range(HorizontalSpace& space, std::uint32_t first, std::uint32_t last) {
    ColumnRanges pieces;
    if (known_hidden(space, first, last) || outside_screen(first, last)) return pieces;
    auto& covered = space.occluded_ranges;
    const std::size_t i = first_reaching(covered, first);
    if (i == covered.size()) {
        covered.push_back({first, last});
        mark_covered(space, covered.back());
        pieces.push_back({first, last});
        return pieces;
    }
    if (first < covered[i].first) {
        if (last + 1 < covered[i].first) {  // ends at least one free column before it
            covered.insert(covered.begin() + static_cast<std::ptrdiff_t>(i), {first, last});
            mark_covered(space, covered[i]);
            pieces.push_back({first, last});
            return pieces;
        }
        pieces.push_back({first, covered[i].first - 1});
        covered[i].first = first;
    }
    if (covered[i].last >= last) {
        mark_covered(space, covered[i]);
        return pieces;
    }

    const auto at = [&covered](std::size_t k) {
        return covered.begin() + static_cast<std::ptrdiff_t>(k);
    };
    std::size_t j = i + 1;
    for (; j < covered.size() && covered[j].first - 1 <= last; ++j) {
        pieces.push_back({covered[j - 1].last + 1, covered[j].first - 1});
        if (covered[j].last >= last) {
            covered[i].last = covered[j].last;
            covered.erase(at(i + 1), at(j + 1));
            mark_covered(space, covered[i]);
            return pieces;
        }
    }
    pieces.push_back({covered[j - 1].last + 1, last});
    covered[i].last = last;
    covered.erase(at(i + 1), at(j));
    mark_covered(space, covered[i]);
    return pieces;
}

ColumnRanges clip_open_range(const HorizontalSpace& space, std::uint32_t first,
                             std::uint32_t last) {
    ColumnRanges pieces;
    if (known_hidden(space, first, last) || outside_screen(first, last)) return pieces;
    const auto& covered = space.occluded_ranges;
    const std::size_t i = first_reaching(covered, first);
    if (i == covered.size()) {
        pieces.push_back({first, last});
        return pieces;
    }
    if (first < covered[i].first) pieces.push_back({first, std::min(last, covered[i].first - 1)});
    if (covered[i].last >= last) return pieces;

    std::size_t j = i + 1;
    for (; j < covered.size() && covered[j].first - 1 <= last; ++j) {
        pieces.push_back({covered[j - 1].last + 1, covered[j].first - 1});
        if (covered[j].last >= last) return pieces;
    }
    pieces.push_back({covered[j - 1].last + 1, last});
    return pieces;
}

void HorizontalClipPlugin::build(framework::App& app) const {
    if (!app.world().contains_resource<HorizontalSpace>())
        app.insert_resource(HorizontalSpace::with_capacity());
    app.add_event<HorizontalClipSegment>();
    app.add_event<HorizontalClipPassSegment>();
    app.add_systems(framework::Stage::PostUpdate,
                    framework::system<&clean_up>().in_set(ThreeDSet::Prepare));
    app.add_systems(
        RenderSubSectorSchedule{},
        framework::group(framework::system<&clip_segments>()
                             .in_set(RenderWallsSet::HorizontalClip)
                             .run_if(framework::event_pending<HorizontalClipSegment>()),
                         framework::system<&clip_pass_segments>()
                             .in_set(RenderWallsSet::HorizontalClip)
                             .run_if(framework::event_pending<HorizontalClipPassSegment>())));
}

void clean_up(framework::ResMut<HorizontalSpace> space) {
    space->occluded_ranges.clear();
    space->covered_to.fill(0);
}

namespace {

// One wall not known to be hidden, clipped and sent as the clip systems describe. Out of line:
// most runs find every wall hidden, and leave without the set-up this takes.
template <auto clip, class Wall, class Space>
[[gnu::noinline]] void clip_wall(const Wall& wall, Space& space,
                                 framework::EventWriter<draw_columns::DrawColumn> draw) {
    ColumnRanges pieces = clip(space, wall.first_column, wall.last_column);
    if (!pieces.empty())
        draw.send(draw_columns::DrawColumn{pieces, wall.segment, wall.start_angle});
}

// The walls from `wall` on (the first of them not known to be hidden), clipped and sent.
template <auto clip, class Wall, class Space>
[[gnu::noinline]] void clip_from(typename framework::EventRange<Wall>::iterator wall,
                                 typename framework::EventRange<Wall>::iterator end, Space& space,
                                 framework::EventWriter<draw_columns::DrawColumn> draw) {
    for (; wall != end; ++wall) {
        if (known_hidden(space, wall->first_column, wall->last_column)) continue;
        ColumnRanges pieces = clip(space, wall->first_column, wall->last_column);
        if (!pieces.empty())
            draw.send(draw_columns::DrawColumn{pieces, wall->segment, wall->start_angle});
    }
}

// Every unread wall, in the order sent; out of line, so that the one wall most runs send is
// clipped without its set-up. Most walls lie behind nearer solid ones: told before any pieces
// are made.
template <auto clip, class Wall, class Space>
[[gnu::noinline]] void clip_every_wall(framework::EventReader<Wall> walls, Space& space,
                                       framework::EventWriter<draw_columns::DrawColumn> draw) {
    const framework::EventRange<Wall> range = walls.read();
    for (auto wall = range.begin(); wall != range.end(); ++wall)
        if (!known_hidden(space, wall->first_column, wall->last_column))
            return clip_from<clip, Wall>(wall, range.end(), space, draw);
}

// Every unread wall likewise. Mostly a run has sent one, which is then the only one unread: it
// is read without building the range of the unread ones.
template <auto clip, class Wall, class Space>
[[gnu::always_inline]] inline void clip_walls(
    framework::EventReader<Wall> walls, Space& space,
    framework::EventWriter<draw_columns::DrawColumn> draw) {
    const Wall* wall = walls.only();
    if (!wall) [[unlikely]]
        return clip_every_wall<clip>(walls, space, draw);
    if (!known_hidden(space, wall->first_column, wall->last_column))
        clip_wall<clip>(*wall, space, draw);
}

}  // namespace

void clip_segments(framework::EventReader<HorizontalClipSegment> walls,
                   framework::ResMut<HorizontalSpace> space,
                   framework::EventWriter<draw_columns::DrawColumn> draw) {
    // Most walls lie behind nearer solid ones: told before any pieces are made.
    clip_walls<clip_opaque_range>(walls, *space, draw);
}

void clip_pass_segments(framework::EventReader<HorizontalClipPassSegment> walls,
                        framework::Res<HorizontalSpace> space,
                        framework::EventWriter<draw_columns::DrawColumn> draw) {
    clip_walls<clip_open_range>(walls, *space, draw);
}

}  // namespace zarn::level::level_render::player::three_d::render_walls::horizontal_clip
