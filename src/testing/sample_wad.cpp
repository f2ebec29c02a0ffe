#include "testing/sample_wad.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <optional>
#include <tuple>

#include "framework/fatal.hpp"
#include "testing/sample_art.hpp"

namespace testing_support {

namespace {

// Builds a level description room by room.
class Sketch {
  public:
    int room(int x0, int y0, int x1, int y1, int floor, int ceiling, std::string floor_flat,
             std::string ceiling_flat, int light, std::string wall) {
        level_.rooms.push_back({x0,
                                y0,
                                x1,
                                y1,
                                floor,
                                ceiling,
                                std::move(floor_flat),
                                std::move(ceiling_flat),
                                light,
                                std::move(wall),
                                {}});
        return static_cast<int>(level_.rooms.size() - 1);
    }

    // A room like `like` in heights, flats, light and walls, so that the two may
    // be one sector.
    int room_like(int like, int x0, int y0, int x1, int y1) {
        Room r = level_.rooms[static_cast<std::size_t>(like)];
        r.x0 = x0;
        r.y0 = y0;
        r.x1 = x1;
        r.y1 = y1;
        r.corner_cuts.clear();
        level_.rooms.push_back(std::move(r));
        return static_cast<int>(level_.rooms.size() - 1);
    }

    // Openings between every room of `a` and every room of `b` that share an
    // edge, each over the stretch they share within lo..hi (all of it without
    // bounds). Rooms made one sector must match in heights, flats and light.
    void join(const std::vector<int>& a, const std::vector<int>& b, bool same_sector,
              std::optional<int> lo = std::nullopt, std::optional<int> hi = std::nullopt) {
        for (int i : a)
            for (int j : b) {
                const Room& f = level_.rooms[static_cast<std::size_t>(i)];
                const Room& k = level_.rooms[static_cast<std::size_t>(j)];
                int from = 0, to = 0;
                if (f.x1 == k.x0 || f.x0 == k.x1) {
                    from = std::max(f.y0, k.y0);
                    to = std::min(f.y1, k.y1);
                } else if (f.y1 == k.y0 || f.y0 == k.y1) {
                    from = std::max(f.x0, k.x0);
                    to = std::min(f.x1, k.x1);
                } else {
                    continue;
                }
                from = std::max(from, lo.value_or(from));
                to = std::min(to, hi.value_or(to));
                if (from >= to) continue;
                open(i, j, from, to).same_sector = same_sector;
            }
    }

    // Makes the rooms one sector, joined wherever two of them meet.
    void merge(const std::vector<int>& rooms) {
        for (std::size_t i = 0; i < rooms.size(); ++i)
            join({rooms[i]}, {rooms.begin() + static_cast<std::ptrdiff_t>(i) + 1, rooms.end()},
                 true);
    }

    // A diagonal wall across a corner of the room.
    void cut(int room, Corner corner, int along_x, int along_y) {
        level_.rooms[static_cast<std::size_t>(room)].corner_cuts.push_back(
            {corner, along_x, along_y});
    }

    Opening& open(int front, int back, std::optional<int> from = std::nullopt,
                  std::optional<int> to = std::nullopt) {
        Opening o;
        o.front = front;
        o.back = back;
        o.from = from;
        o.to = to;
        level_.openings.push_back(std::move(o));
        return level_.openings.back();
    }

    // Consecutive rooms joined by openings whose risers show the step texture.
    void stairs(const std::vector<int>& rooms) {
        for (std::size_t i = 0; i + 1 < rooms.size(); ++i) {
            Opening& o = open(rooms[i], rooms[i + 1]);
            o.front_side.lower_texture = "ZSTEP";
            o.back_side.lower_texture = "ZSTEP";
        }
    }

    // A closed door: a room whose ceiling rests on its floor, its faces seen as
    // upper walls.
    void door(int front, int door_room, int back) {
        open(front, door_room).front_side.upper_texture = "ZDOOR";
        open(door_room, back).back_side.upper_texture = "ZDOOR";
    }

    // The four player starts around (x, y), all facing `angle`.
    void starts(int x, int y, int angle) {
        level_.things.push_back({x, y, angle, 1, 7});
        level_.things.push_back({x + 48, y, angle, 2, 7});
        level_.things.push_back({x, y + 48, angle, 3, 7});
        level_.things.push_back({x + 48, y + 48, angle, 4, 7});
    }

    // A thing other than a player start.
    void thing(int x, int y, int angle, int type) {
        level_.things.push_back({x, y, angle, type, 7});
    }

    // How a room looks: heights, flats, light and walls.
    struct Style {
        int floor;
        int ceiling;
        const char* floor_flat;
        const char* ceiling_flat;
        int light;
        const char* wall;
    };
    // One cell of a grid: the style it takes, or none (a solid block), and whether a pillar 32
    // units square stands in it.
    struct Cell {
        int style = -1;
        bool pillar = false;
    };

    // A grid of `columns` x `rows` cells of `w` x `h` units from (x, y), each cell laid out as
    // `cell_of(column, row)` says. Neighbouring cells of one style are one sector, cells of
    // differing styles open onto each other. The rooms of each cell, row by row from the
    // south-west; none for a solid cell.
    template <typename CellOf>
    std::vector<std::vector<int>> grid(int x, int y, int columns, int rows, int w, int h,
                                       const std::vector<Style>& styles, CellOf cell_of) {
        std::vector<std::vector<int>> cells(static_cast<std::size_t>(columns * rows));
        std::vector<int> first(styles.size(), -1);  // the first room of each style
        std::vector<int> style_at(cells.size(), -1);
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < columns; ++c) {
                const Cell cell = cell_of(c, r);
                if (cell.style < 0) continue;
                const auto k = static_cast<std::size_t>(r * columns + c);
                style_at[k] = cell.style;
                const int x0 = x + c * w, y0 = y + r * h;
                int& like = first[static_cast<std::size_t>(cell.style)];
                auto make = [&](int ax0, int ay0, int ax1, int ay1) {
                    if (like >= 0) return room_like(like, x0 + ax0, y0 + ay0, x0 + ax1, y0 + ay1);
                    const Style& st = styles[static_cast<std::size_t>(cell.style)];
                    like = room(x0 + ax0, y0 + ay0, x0 + ax1, y0 + ay1, st.floor, st.ceiling,
                                st.floor_flat, st.ceiling_flat, st.light, st.wall);
                    return like;
                };
                if (!cell.pillar) {
                    cells[k].push_back(make(0, 0, w, h));
                    continue;
                }
                const int px = (w / 2 - 16) / 16 * 16, py = (h / 2 - 16) / 16 * 16;
                for (auto [ax0, ay0, ax1, ay1] :
                     {std::array{0, 0, px, h}, std::array{px, 0, px + 32, py},
                      std::array{px, py + 32, px + 32, h}, std::array{px + 32, 0, w, h}})
                    cells[k].push_back(make(ax0, ay0, ax1, ay1));
                merge(cells[k]);
            }
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < columns; ++c) {
                const auto k = static_cast<std::size_t>(r * columns + c);
                if (style_at[k] < 0) continue;
                for (std::size_t n : {c + 1 < columns ? k + 1 : k,
                                      r + 1 < rows ? k + static_cast<std::size_t>(columns) : k})
                    if (n != k && style_at[n] >= 0)
                        join(cells[k], cells[n], style_at[k] == style_at[n]);
            }
        return cells;
    }

    // Flags added to the one-sided walls of the room.
    void wall_flags(int room, std::uint16_t flags) {
        level_.rooms[static_cast<std::size_t>(room)].wall_flags = flags;
    }

    LevelDescription take() { return std::move(level_); }

  private:
    LevelDescription level_;
};

// A hall with stairs up to a gallery whose ledge drops into a yard under the
// sky; a window and a closed door look from the hall into the yard.
LevelDescription entry_hall() {
    Sketch s;
    const int hall = s.room(0, 0, 512, 384, 0, 128, "ZFLOOR", "ZCEIL", 192, "ZBRICK");
    std::vector<int> steps{hall};
    for (int i = 1; i <= 4; ++i)
        steps.push_back(s.room(512 + 32 * (i - 1), 160, 544 + 32 * (i - 1), 288, 24 * i, 200,
                               "ZPLANK", "ZCEIL", 176, "ZWOOD"));
    const int gallery = s.room(640, -16, 896, 384, 96, 224, "ZPLANK", "ZCEIL", 176, "ZPANEL");
    steps.push_back(gallery);
    s.stairs(steps);
    const int yard = s.room(0, -512, 1024, -16, 0, 256, "ZGRASS", "F_SKY1", 224, "ZSTONE");
    s.open(gallery, yard, 672, 864);  // the ledge: a drop of 96
    const int window = s.room(128, -16, 256, 0, 40, 100, "ZCOBBLE", "ZCEIL", 192, "ZSTONE");
    s.open(hall, window);
    s.open(window, yard);
    const int door = s.room(320, -16, 384, 0, 0, 0, "ZCOBBLE", "ZCEIL", 160, "ZMETAL");
    s.door(hall, door, yard);
    s.starts(96, 192, 0);
    return s.take();
}

// Four rooms wound around a pit so that every partition cuts a room, each a
// step lower than the last, then a low pipe corridor out to an open court.
LevelDescription winding_rooms() {
    Sketch s;
    const int r1 = s.room(0, 0, 256, 128, 0, 128, "ZFLOOR", "ZCEIL", 176, "ZBRICK");
    const int r2 = s.room(256, 0, 384, 256, -24, 128, "ZCOBBLE", "ZCEIL", 160, "ZSTONE");
    const int r3 = s.room(128, 256, 384, 384, -56, 104, "ZCOBBLE", "ZCEIL", 144, "ZSTONE");
    const int r4 = s.room(0, 128, 128, 384, -88, 72, "ZDIRT", "ZCEIL", 128, "ZMETAL");
    const int pit = s.room(128, 128, 256, 256, -88, 160, "ZRUST", "ZCEIL", 208, "ZPANEL");
    s.open(r1, r2);
    s.open(r2, r3);
    s.open(r3, r4);
    s.open(r4, pit);
    s.open(r1, pit, 160, 224);  // a drop of 88 into the pit
    const int corridor = s.room(384, 32, 768, 96, -24, 48, "ZRUST", "ZCEIL", 112, "ZPIPE");
    // Its walls are flagged two-sided without a back side, as some lines of real levels are.
    s.wall_flags(corridor, kLineTwoSided);
    s.open(r2, corridor);
    const int court = s.room(768, -64, 1024, 192, -24, 200, "ZGRASS", "F_SKY1", 224, "ZBRICK");
    s.open(corridor, court);
    s.starts(48, 40, 0);
    return s.take();
}

// A court under the sky around a building, with a sunken pool; a doorway and a
// window lead in.
LevelDescription courtyard() {
    Sketch s;
    const char* sky = "F_SKY1";
    const int s1 = s.room(0, 0, 256, 192, 0, 256, "ZGRASS", sky, 224, "ZSTONE");
    const int below = s.room(256, 0, 512, 32, 0, 256, "ZCOBBLE", sky, 224, "ZSTONE");
    const int pool = s.room(256, 32, 512, 160, -24, 256, "ZWATER", sky, 200, "ZSTONE");
    const int above = s.room(256, 160, 512, 192, 0, 256, "ZCOBBLE", sky, 224, "ZSTONE");
    const int s2 = s.room(512, 0, 768, 192, 0, 256, "ZGRASS", sky, 224, "ZSTONE");
    const int west = s.room(0, 192, 192, 576, 0, 256, "ZGRASS", sky, 224, "ZBRICK");
    const int east = s.room(576, 192, 768, 576, 0, 256, "ZGRASS", sky, 224, "ZBRICK");
    const int north = s.room(0, 576, 768, 768, 0, 256, "ZGRASS", sky, 224, "ZSTONE");
    for (int strip : {below, pool, above}) {
        s.open(s1, strip);
        s.open(strip, s2);
    }
    s.open(below, pool);
    s.open(pool, above);
    s.open(s1, west);
    s.open(s2, east);
    s.open(west, north);
    s.open(east, north);
    const int house = s.room(256, 256, 512, 512, 0, 160, "ZPLANK", "ZCEIL", 176, "ZPANEL");
    const int doorway = s.room(352, 192, 416, 256, 0, 96, "ZCOBBLE", "ZCEIL", 176, "ZBRICK");
    s.open(above, doorway);
    s.open(doorway, house);
    const int window = s.room(192, 352, 256, 416, 48, 112, "ZCOBBLE", "ZCEIL", 176, "ZBRICK");
    s.open(west, window);
    s.open(window, house);
    s.starts(64, 64, 45);
    return s.take();
}

// A tall hall with an open staircase up to a balcony that overhangs it, a
// closed door and a window to the yard outside.
LevelDescription tall_hall() {
    Sketch s;
    const int hall = s.room(0, 0, 512, 512, 0, 320, "ZFLOOR", "ZCEIL", 192, "ZPANEL");
    std::vector<int> steps;
    for (int i = 1; i <= 5; ++i) {
        const int step =
            s.room(512, 64 * (i - 1), 576, 64 * i, 24 * i, 320, "ZPLANK", "ZCEIL", 176, "ZWOOD");
        s.open(hall, step).front_side.lower_texture = "ZSTEP";
        steps.push_back(step);
    }
    const int landing = s.room(512, 320, 576, 576, 128, 320, "ZPLANK", "ZCEIL", 176, "ZWOOD");
    steps.push_back(landing);
    s.stairs(steps);
    const int balcony = s.room(0, 512, 512, 576, 128, 320, "ZPLANK", "ZCEIL", 176, "ZWOOD");
    s.open(landing, balcony);
    s.open(hall, balcony);  // the balcony's edge: a drop of 128
    const int yard = s.room(-512, 0, -16, 512, 0, 256, "ZDIRT", "F_SKY1", 224, "ZSTONE");
    const int door = s.room(-16, 128, 0, 192, 0, 0, "ZCOBBLE", "ZCEIL", 160, "ZMETAL");
    s.door(hall, door, yard);
    const int window = s.room(-16, 320, 0, 400, 48, 112, "ZCOBBLE", "ZCEIL", 192, "ZSTONE");
    s.open(hall, window);
    s.open(window, yard);
    s.starts(256, 128, 90);
    return s.take();
}

// A long stair down into a dark pit with a raised platform in its middle.
LevelDescription descent() {
    Sketch s;
    const int top = s.room(0, 0, 256, 256, 192, 320, "ZRUST", "ZCEIL", 200, "ZMETAL");
    std::vector<int> steps{top};
    for (int i = 1; i <= 8; ++i)
        steps.push_back(s.room(256 + 32 * (i - 1), 64, 256 + 32 * i, 192, 192 - 24 * i, 320,
                               "ZCOBBLE", "ZCEIL", 200 - 12 * i, "ZSTONE"));
    const int south = s.room(512, -128, 1024, 64, 0, 320, "ZDIRT", "ZCEIL", 96, "ZSTONE");
    const int north = s.room(512, 192, 1024, 384, 0, 320, "ZDIRT", "ZCEIL", 96, "ZSTONE");
    const int west = s.room(512, 64, 704, 192, 0, 320, "ZDIRT", "ZCEIL", 96, "ZSTONE");
    const int east = s.room(832, 64, 1024, 192, 0, 320, "ZDIRT", "ZCEIL", 96, "ZSTONE");
    const int platform = s.room(704, 64, 832, 192, 40, 320, "ZRUST", "ZCEIL", 144, "ZMETAL");
    steps.push_back(west);
    s.stairs(steps);
    for (int middle : {west, platform, east}) {
        s.open(south, middle);
        s.open(middle, north);
    }
    s.open(west, platform);
    s.open(platform, east);
    s.starts(64, 96, 0);
    return s.take();
}

// Covered walks around a garden under the sky, looking into it through windows.
LevelDescription cloister() {
    Sketch s;
    const int garden = s.room(256, 256, 768, 768, 0, 384, "ZGRASS", "F_SKY1", 240, "ZBRICK");
    const int south = s.room(128, 112, 896, 240, 0, 128, "ZPLANK", "ZCEIL", 176, "ZBRICK");
    const int north = s.room(128, 784, 896, 912, 0, 128, "ZPLANK", "ZCEIL", 176, "ZBRICK");
    const int west = s.room(128, 240, 240, 784, 0, 128, "ZPLANK", "ZCEIL", 176, "ZBRICK");
    const int east = s.room(784, 240, 896, 784, 0, 128, "ZPLANK", "ZCEIL", 176, "ZBRICK");
    s.open(south, west);
    s.open(south, east);
    s.open(west, north);
    s.open(east, north);
    auto window = [&](int x0, int y0, int x1, int y1, int walk, bool walk_first, int floor,
                      int ceiling) {
        const int w = s.room(x0, y0, x1, y1, floor, ceiling, "ZCOBBLE", "ZCEIL", 192, "ZBRICK");
        if (walk_first) {
            s.open(walk, w);
            s.open(w, garden);
        } else {
            s.open(garden, w);
            s.open(w, walk);
        }
    };
    for (int x : {320, 576}) {
        window(x, 240, x + 128, 256, south, true, 32, 112);
        window(x, 768, x + 128, 784, north, false, 32, 112);
    }
    for (int y : {320, 576}) {
        window(240, y, 256, y + 128, west, true, 32, 112);
        window(768, y, 784, y + 128, east, false, 32, 112);
    }
    window(480, 240, 544, 256, south, true, 0,
           128);  // the doorway into the garden
    s.starts(160, 144, 90);
    return s.take();
}

// Terraces under the sky stepping down by 24, 32 and 48 to a pond, beside a
// house with an open doorway and a window.
LevelDescription terraces() {
    Sketch s;
    const char* sky = "F_SKY1";
    const int t1 = s.room(0, 0, 512, 256, 144, 400, "ZCOBBLE", sky, 240, "ZSTONE");
    const int t2 = s.room(0, 256, 512, 448, 120, 400, "ZGRASS", sky, 232, "ZSTONE");
    const int t3 = s.room(0, 448, 512, 640, 88, 400, "ZGRASS", sky, 224, "ZSTONE");
    const int t4 = s.room(0, 640, 512, 896, 40, 400, "ZGRASS", sky, 216, "ZSTONE");
    s.stairs({t1, t2, t3, t4});
    const int bank_w = s.room(0, 896, 128, 1024, 40, 400, "ZDIRT", sky, 216, "ZSTONE");
    const int pond = s.room(128, 896, 384, 1024, 16, 400, "ZWATER", sky, 208, "ZSTONE");
    const int bank_e = s.room(384, 896, 512, 1024, 40, 400, "ZDIRT", sky, 216, "ZSTONE");
    for (int r : {bank_w, pond, bank_e}) s.open(t4, r);
    s.open(bank_w, pond);
    s.open(pond, bank_e);
    const int house = s.room(528, 0, 912, 384, 144, 272, "ZPLANK", "ZCEIL", 176, "ZWOOD");
    const int doorway = s.room(512, 96, 528, 160, 144, 240, "ZPLANK", "ZCEIL", 176, "ZWOOD");
    s.open(t1, doorway);
    s.open(doorway, house);
    const int window = s.room(512, 288, 528, 352, 184, 240, "ZCOBBLE", "ZCEIL", 176, "ZWOOD");
    s.open(t2, window);
    s.open(window, house);
    s.starts(192, 96, 90);
    return s.take();
}

// A town of 12 x 10 blocks, each 256 units square, in rows staggered by half a
// block: a middle room (a raised platform, a sunken court or a plain floor, its
// corners often cut off by diagonal walls at various angles) ringed by four
// walks, every part at a height of its own, with sky over about one block in
// four. The walks join those of the neighbouring blocks, so that two-sided
// lines between differing floors and ceilings abound and the BSP tree runs
// deep.
LevelDescription town() {
    constexpr int kColumns = 12, kRows = 10, kBlock = 256;
    Sketch s;
    // A small deterministic scatter, so the town needs no random-number state.
    auto pick = [](int cx, int cy, int k, int n) {
        const unsigned h = static_cast<unsigned>(cx) * 73856093u ^
                           static_cast<unsigned>(cy) * 19349663u ^
                           static_cast<unsigned>(k) * 83492791u;
        return static_cast<int>((h ^ (h >> 13)) % static_cast<unsigned>(n));
    };
    const char* walls[] = {"ZBRICK", "ZSTONE", "ZMETAL", "ZPANEL", "ZWOOD", "ZPIPE"};
    const char* floors[] = {"ZFLOOR", "ZPLANK", "ZCOBBLE", "ZDIRT", "ZRUST"};
    struct Block {
        int south, north, west, east, middle;
    };
    std::vector<Block> blocks;
    for (int cy = 0; cy < kRows; ++cy)
        for (int cx = 0; cx < kColumns; ++cx) {
            const int x = cx * kBlock + (cy % 2) * kBlock / 2, y = cy * kBlock;
            const bool yard = pick(cx, cy, 0, 4) == 0;
            const int base = 8 * pick(cx, cy, 1, 9) - 32;
            const char* wall = walls[pick(cx, cy, 2, 6)];
            auto part = [&](int x0, int y0, int x1, int y1, int k) {
                const int floor = base + 8 * pick(cx, cy, 10 + k, 4);
                const int ceiling = yard ? 320 + 16 * pick(cx, cy, 20 + k, 4)
                                         : floor + 112 + 16 * pick(cx, cy, 20 + k, 5);
                return s.room(x + x0, y + y0, x + x1, y + y1, floor, ceiling,
                              yard ? "ZGRASS" : floors[pick(cx, cy, 30 + k, 5)],
                              yard ? "F_SKY1" : "ZCEIL", 128 + 16 * pick(cx, cy, 40 + k, 7), wall);
            };
            Block b{part(0, 0, 256, 64, 0), part(0, 192, 256, 256, 1), part(0, 64, 64, 192, 2),
                    part(192, 64, 256, 192, 3), 0};
            // The middle: a platform, a sunken court or level with the walks.
            const int kind = pick(cx, cy, 5, 3);
            const int middle_floor = base + (kind == 0 ? 40 : kind == 1 ? -40 : 0);
            b.middle = s.room(x + 64, y + 64, x + 192, y + 192, middle_floor,
                              yard ? 352 : middle_floor + 144, kind == 1 ? "ZWATER" : "ZRUST",
                              yard ? "F_SKY1" : "ZCEIL", 176, kind == 0 ? "ZMETAL" : wall);
            // Legs of 32 and less leave the openings in the middle of each edge
            // whole.
            const std::pair<int, int> legs[] = {{32, 32}, {32, 16}, {16, 32}, {32, 8}, {8, 32}};
            for (Corner corner :
                 {Corner::SouthWest, Corner::NorthWest, Corner::NorthEast, Corner::SouthEast}) {
                const int k = pick(cx, cy, 50 + static_cast<int>(corner), 8);
                if (k < 5) s.cut(b.middle, corner, legs[k].first, legs[k].second);
            }
            s.open(b.south, b.west);
            s.open(b.south, b.middle, x + 96, x + 160);
            s.open(b.south, b.east);
            s.open(b.west, b.north);
            s.open(b.middle, b.north, x + 96, x + 160);
            s.open(b.east, b.north);
            s.open(b.west, b.middle, y + 96, y + 160);
            s.open(b.middle, b.east, y + 96, y + 160);
            blocks.push_back(b);
        }
    for (int cy = 0; cy < kRows; ++cy)
        for (int cx = 0; cx < kColumns; ++cx) {
            const Block& b = blocks[static_cast<std::size_t>(cy * kColumns + cx)];
            const int x = cx * kBlock + (cy % 2) * kBlock / 2, y = cy * kBlock;
            if (cx > 0) {
                const Block& w = blocks[static_cast<std::size_t>(cy * kColumns + cx - 1)];
                s.open(w.east, b.west, y + 96, y + 160);
                s.open(w.south, b.south);
                if (pick(cx, cy, 60, 2) == 0) s.open(w.north, b.north);
            }
            // The rows are staggered by half a block: each walk meets two of the row
            // below.
            for (int below = 0; cy > 0 && below < kColumns; ++below) {
                const int bx = below * kBlock + ((cy - 1) % 2) * kBlock / 2;
                const int lo = std::max(x, bx), hi = std::min(x, bx) + kBlock;
                if (hi - lo < kBlock / 2) continue;
                const Block& south = blocks[static_cast<std::size_t>((cy - 1) * kColumns + below)];
                s.open(b.south, south.north, lo + 32, lo + 96);
            }
        }
    s.starts(112, 24, 90);
    return s.take();
}

// A city of real size: 17 x 17 blocks, 384 units square, between streets 128 wide that run across
// the whole level. Each east-west street is one long sector; the north-south streets step up and
// down between the crossings. A few streets lie under the sky. A block is a court, a hall or a
// house. A court, under the sky or roofed, is one sector of 3 x 3 cells around raised beds and
// pools, and opens onto the streets all round, so that views run across the level; a hall is one
// sector around a raised dais. Most houses are 3 x 3 rooms: some with a pillar in the middle, some
// with cut corners, neighbours walled off, open over a step, joined by a doorway or one sector;
// others are long rooms wound around a middle one.
LevelDescription city() {
    constexpr int kBlocks = 17, kPitch = 512, kStreet = 128, kCell = 128;
    Sketch s;
    // A small deterministic scatter, so the city needs no random-number state.
    auto pick = [](int a, int b, int k, int n) {
        unsigned h = static_cast<unsigned>(a) * 73856093u ^ static_cast<unsigned>(b) * 19349663u ^
                     static_cast<unsigned>(k) * 83492791u;
        h ^= h >> 15;
        h *= 2246822519u;
        h ^= h >> 13;
        return static_cast<int>(h % static_cast<unsigned>(n));
    };
    auto at = [](auto& list, int i) -> auto& {
        return list[static_cast<std::size_t>(i)];
    };
    const char* walls[] = {"ZBRICK", "ZSTONE", "ZMETAL", "ZPANEL", "ZWOOD", "ZPIPE"};
    const char* floors[] = {"ZFLOOR", "ZPLANK", "ZCOBBLE", "ZDIRT", "ZRUST"};

    // An east-west street: its crossings and, between them, stretches of three cells, all one
    // sector.
    std::vector<int> crossings;               // by street, then from the west
    std::vector<std::vector<int>> east_west;  // the cells of each stretch, by street and block
    for (int j = 0; j <= kBlocks; ++j) {
        const int y = j * kPitch;
        const bool sky = j % 8 == 0;
        const int first = s.room(0, y, kStreet, y + kStreet, 0, sky ? 384 : 256, "ZCOBBLE",
                                 sky ? "F_SKY1" : "ZCEIL", 176, "ZSTONE");
        std::vector<int> street{first};
        crossings.push_back(first);
        for (int i = 0; i < kBlocks; ++i) {
            const int x = i * kPitch + kStreet;
            std::vector<int> stretch;
            for (int k = 0; k < 3; ++k)
                stretch.push_back(
                    s.room_like(first, x + kCell * k, y, x + kCell * (k + 1), y + kStreet));
            street.insert(street.end(), stretch.begin(), stretch.end());
            east_west.push_back(std::move(stretch));
            crossings.push_back(
                s.room_like(first, x + 3 * kCell, y, x + 3 * kCell + kStreet, y + kStreet));
            street.push_back(crossings.back());
        }
        s.merge(street);
    }
    auto crossing = [&](int i, int j) { return at(crossings, j * (kBlocks + 1) + i); };
    // The north-south stretches, each a sector of three cells.
    std::vector<std::vector<int>> north_south;  // by street, then block
    for (int i = 0; i <= kBlocks; ++i) {
        const int x = i * kPitch;
        const bool sky = i % 8 == 4;
        for (int j = 0; j < kBlocks; ++j) {
            const int y = j * kPitch + kStreet;
            const int first =
                s.room(x, y, x + kStreet, y + kCell, 8 * pick(i, j, 1, 4) - 8,
                       sky ? 384 : 224 + 16 * pick(i, j, 2, 4), "ZDIRT", sky ? "F_SKY1" : "ZCEIL",
                       160 + 8 * pick(i, j, 3, 4), "ZBRICK");
            std::vector<int> stretch{first};
            for (int k = 1; k < 3; ++k)
                stretch.push_back(
                    s.room_like(first, x, y + kCell * k, x + kStreet, y + kCell * (k + 1)));
            s.merge(stretch);
            s.join({crossing(i, j)}, stretch, false);
            s.join(stretch, {crossing(i, j + 1)}, false);
            north_south.push_back(std::move(stretch));
        }
    }

    for (int bj = 0; bj < kBlocks; ++bj)
        for (int bi = 0; bi < kBlocks; ++bi) {
            const int x0 = bi * kPitch + kStreet, y0 = bj * kPitch + kStreet;
            // The street stretches along the block's four sides.
            const std::vector<int>& south = at(east_west, bj * kBlocks + bi);
            const std::vector<int>& north = at(east_west, (bj + 1) * kBlocks + bi);
            const std::vector<int>& west = at(north_south, bi * kBlocks + bj);
            const std::vector<int>& east = at(north_south, (bi + 1) * kBlocks + bj);
            // The cells are numbered from the south-west, row by row.
            auto cell_x = [&](int c) { return x0 + kCell * (c % 3); };
            auto cell_y = [&](int c) { return y0 + kCell * (c / 3); };
            auto neighbours = [](int c) {
                return std::array{c % 3 < 2 ? c + 1 : -1, c / 3 < 2 ? c + 3 : -1};
            };
            const int kind = pick(bi, bj, 0, 8);
            if (kind <= 3) {
                const bool hall = kind == 3, sky = kind == 0;
                const int floor = 8 * pick(bi, bj, 14, 3);
                const int ceiling = sky ? 384 : hall ? 256 : 320;
                const int first = s.room(x0, y0, x0 + kCell, y0 + kCell, floor, ceiling,
                                         hall ? "ZFLOOR" : "ZGRASS", sky ? "F_SKY1" : "ZCEIL",
                                         sky ? 224 : 192, hall ? "ZPANEL" : "ZSTONE");
                std::vector<int> ground{first}, cells{first};
                for (int c = 1; c < 9; ++c) {
                    const int x = cell_x(c), y = cell_y(c);
                    if (hall ? c == 4 : pick(bi * 3 + c % 3, bj * 3 + c / 3, 15, 6) == 0) {
                        const bool pool = !hall && pick(bi, bj * 16 + c, 16, 2) == 0;
                        cells.push_back(s.room(x, y, x + kCell, y + kCell,
                                               floor + (pool   ? -16
                                                        : hall ? 24
                                                               : 32),
                                               ceiling,
                                               pool   ? "ZWATER"
                                               : hall ? "ZRUST"
                                                      : "ZDIRT",
                                               sky ? "F_SKY1" : "ZCEIL", sky ? 208 : 176,
                                               pool   ? "ZSTONE"
                                               : hall ? "ZMETAL"
                                                      : "ZBRICK"));
                    } else {
                        cells.push_back(s.room_like(first, x, y, x + kCell, y + kCell));
                        ground.push_back(cells.back());
                    }
                }
                s.merge(ground);
                // Openings wherever the ground meets a bed, a pool or the dais.
                auto on_ground = [&](int room) {
                    return std::find(ground.begin(), ground.end(), room) != ground.end();
                };
                for (int c = 0; c < 9; ++c)
                    for (int n : neighbours(c))
                        if (n >= 0 && !(on_ground(at(cells, c)) && on_ground(at(cells, n))))
                            s.join({at(cells, c)}, {at(cells, n)}, false);
                // A court lies open all round, a hall has a doorway in the middle of each side.
                const int lo = hall ? kCell + 48 : 0, hi = hall ? kCell + 80 : 3 * kCell;
                s.join(south, cells, false, x0 + lo, x0 + hi);
                s.join(cells, north, false, x0 + lo, x0 + hi);
                s.join(west, cells, false, y0 + lo, y0 + hi);
                s.join(cells, east, false, y0 + lo, y0 + hi);
                continue;
            }
            if (kind == 4) {
                // A house of four long rooms wound around a middle one, so that every partition
                // inside it cuts a room in two, as real levels' trees cut their sectors.
                const char* wall = walls[pick(bi, bj, 6, 6)];
                const int base = 8 * pick(bi, bj, 7, 5);
                std::array<int, 5> rooms{};
                const std::array<std::array<int, 4>, 5> shapes = {{{0, 0, 256, 128},
                                                                   {256, 0, 384, 256},
                                                                   {128, 256, 384, 384},
                                                                   {0, 128, 128, 384},
                                                                   {128, 128, 256, 256}}};
                for (int k = 0; k < 5; ++k) {
                    const auto [ax0, ay0, ax1, ay1] = at(shapes, k);
                    const int floor = base + 8 * pick(bi * 5 + k, bj, 19, 4);
                    at(rooms, k) = s.room(x0 + ax0, y0 + ay0, x0 + ax1, y0 + ay1, floor,
                                          floor + 112 + 16 * pick(bi * 5 + k, bj, 20, 5),
                                          floors[pick(bi * 5 + k, bj, 21, 5)], "ZCEIL",
                                          128 + 16 * pick(bi * 5 + k, bj, 22, 5), wall);
                }
                // Each long room opens onto the middle and through a doorway into the next; the
                // ends of the long rooms meet the streets through doorways.
                for (int k = 0; k < 4; ++k) {
                    const int next = at(rooms, (k + 1) % 4);
                    const int along = (k % 2 == 0 ? x0 : y0) + kCell;
                    if (pick(bi * 4 + k, bj, 23, 3) == 0)
                        s.join({at(rooms, k)}, {at(rooms, 4)}, false);
                    else
                        s.join({at(rooms, k)}, {at(rooms, 4)}, false, along + 32, along + 96);
                    s.join({at(rooms, k)}, {next}, false);
                }
                const int mid = kCell / 2;
                s.join(south, {at(rooms, 0)}, false, x0 + mid - 16, x0 + mid + 16);
                s.join({at(rooms, 1)}, east, false, y0 + mid - 16, y0 + mid + 16);
                s.join({at(rooms, 2)}, north, false, x0 + 5 * mid - 16, x0 + 5 * mid + 16);
                s.join(west, {at(rooms, 3)}, false, y0 + 5 * mid - 16, y0 + 5 * mid + 16);
                continue;
            }
            // A house of 3 x 3 rooms. Its columns and rows differ in width from house to house.
            // Rooms with cut corners are never one sector with a neighbour.
            const std::array<int, 3> spans[] = {{128, 128, 128}, {96, 160, 128},  {128, 160, 96},
                                                {160, 96, 128},  {112, 144, 128}, {128, 112, 144}};
            const std::array<int, 3>& columns = spans[pick(bi, bj, 17, 6)];
            const std::array<int, 3>& rows = spans[pick(bi, bj, 18, 6)];
            auto room_x = [&](int c) {
                return x0 + (c % 3 > 0 ? columns[0] : 0) + (c % 3 > 1 ? columns[1] : 0);
            };
            auto room_y = [&](int c) {
                return y0 + (c / 3 > 0 ? rows[0] : 0) + (c / 3 > 1 ? rows[1] : 0);
            };
            auto width = [&](int c) { return at(columns, c % 3); };
            auto height = [&](int c) { return at(rows, c / 3); };
            // A doorway in the middle of an edge, clear of corner cuts of up to 32.
            auto doorway = [](int along, int length) {
                const int half = std::min(32, length / 2 - 32);
                return std::pair(along + length / 2 - half, along + length / 2 + half);
            };
            std::array<int, 9> style{};  // 0 a pillar, 1 cut corners, 2 plain
            std::array<int, 9> group{};  // the first room of the sector each room belongs to
            for (int c = 0; c < 9; ++c) {
                at(style, c) = pick(bi * 3 + c % 3, bj * 3 + c / 3, 4, 3);
                at(group, c) = c;
            }
            auto root = [&](int c) {
                while (at(group, c) != c) c = at(group, c);
                return c;
            };
            struct Pair {
                int a, b, how;  // how: 0 a wall, 1 one sector, 2 open, 3 a doorway
            };
            std::vector<Pair> pairs;
            for (int c = 0; c < 9; ++c)
                for (int n : neighbours(c)) {
                    if (n < 0) continue;
                    const int roll = pick(bi * 9 + c, bj * 9 + n, 5, 8);
                    int how = roll == 0 ? 0 : roll <= 2 ? 1 : roll <= 5 ? 2 : 3;
                    if (how == 1 && (at(style, c) == 1 || at(style, n) == 1)) how = 2;
                    if (how == 1) {
                        const int a = root(c), b = root(n);
                        at(group, std::max(a, b)) = std::min(a, b);
                    }
                    pairs.push_back({c, n, how});
                }
            const char* wall = walls[pick(bi, bj, 6, 6)];
            const int base = 8 * pick(bi, bj, 7, 5);
            std::array<std::vector<int>, 9> cell;  // the rooms of each cell
            for (int c = 0; c < 9; ++c) {
                const int r = root(c), x = room_x(c), y = room_y(c), w = width(c), h = height(c);
                std::vector<int>& parts = at(cell, c);
                auto make = [&](int ax0, int ay0, int ax1, int ay1) {
                    if (r != c || !parts.empty())
                        return s.room_like(r != c ? at(cell, r).front() : parts.front(), x + ax0,
                                           y + ay0, x + ax1, y + ay1);
                    const int floor = base + 8 * pick(bi * 3 + r, bj, 8, 4);
                    return s.room(x + ax0, y + ay0, x + ax1, y + ay1, floor,
                                  floor + 96 + 16 * pick(bi * 3 + r, bj, 9, 5),
                                  floors[pick(bi * 3 + r, bj, 10, 5)], "ZCEIL",
                                  128 + 16 * pick(bi * 3 + r, bj, 11, 5), wall);
                };
                if (at(style, c) == 0) {
                    // Four rooms of one sector around a pillar 32 units square near the middle,
                    // its sides on multiples of 16.
                    const int px = (w / 2 - 16) / 16 * 16, py = (h / 2 - 16) / 16 * 16;
                    for (auto [ax0, ay0, ax1, ay1] :
                         {std::array{0, 0, px, h}, std::array{px, 0, px + 32, py},
                          std::array{px, py + 32, px + 32, h}, std::array{px + 32, 0, w, h}})
                        parts.push_back(make(ax0, ay0, ax1, ay1));
                    s.merge(parts);
                    continue;
                }
                parts.push_back(make(0, 0, w, h));
                if (at(style, c) != 1) continue;
                const std::pair<int, int> legs[] = {{32, 32}, {32, 16}, {16, 32}, {16, 16}};
                for (Corner corner :
                     {Corner::SouthWest, Corner::NorthWest, Corner::NorthEast, Corner::SouthEast}) {
                    const int k = pick(bi * 3 + c, bj * 4 + static_cast<int>(corner), 12, 6);
                    if (k < 4) s.cut(parts.front(), corner, legs[k].first, legs[k].second);
                }
            }
            for (const Pair& p : pairs) {
                if (p.how == 0) continue;
                // East-west neighbours meet on a line of x, the doorway runs along y; a room with
                // cut corners is entered only through a doorway.
                const auto [lo, hi] = p.b == p.a + 1 ? doorway(room_y(p.a), height(p.a))
                                                     : doorway(room_x(p.a), width(p.a));
                if (p.how == 3 || at(style, p.a) == 1 || at(style, p.b) == 1)
                    s.join(at(cell, p.a), at(cell, p.b), false, lo, hi);
                else
                    s.join(at(cell, p.a), at(cell, p.b), p.how == 1);
            }
            // The outer rooms open onto the streets all along or through a doorway, or not.
            for (int c = 0; c < 9; ++c) {
                const std::vector<int>& parts = at(cell, c);
                auto door = [&](const std::vector<int>& street, bool street_first, int along,
                                int length, int k) {
                    const int how = pick(bi * 3 + c, bj * 3 + k, 13, 6);
                    if (how <= 1) return;
                    const bool wide = how >= 3 && at(style, c) != 1;
                    const auto [lo, hi] =
                        wide ? std::pair(along, along + length) : doorway(along, length);
                    if (street_first)
                        s.join(street, parts, false, lo, hi);
                    else
                        s.join(parts, street, false, lo, hi);
                };
                if (c / 3 == 0) door(south, true, room_x(c), width(c), 0);
                if (c / 3 == 2) door(north, false, room_x(c), width(c), 1);
                if (c % 3 == 0) door(west, true, room_y(c), height(c), 2);
                if (c % 3 == 2) door(east, false, room_y(c), height(c), 3);
            }
        }
    s.starts(280, 8 * kPitch + 40, 0);
    return s.take();
}

// A base of the size and shape of a real first level, its rooms laid out on grids of cells
// whose sectors span several cells each. An entry hall with a dais and pillars; stairs up to a
// corridor that runs a long way north past lit niches, with windows and a doorway down into a
// court under the sky with a pool and raised beds; beyond the court a wing whose corners are cut
// off by diagonal walls and a long stair down into a dark vault. South of the court a store hall
// of stacked crates above a loading yard under the sky, a machine room and a pump room with a
// channel of water; north of the hall a room of consoles, archive rooms wound round a middle one,
// and a corridor up to a second long corridor across the north of the base that ends in a yard
// under the sky. The corridors' ceilings rise over their lights.
LevelDescription outpost() {
    using Style = Sketch::Style;
    using Cell = Sketch::Cell;
    Sketch s;
    const char* sky = "F_SKY1";
    auto rooms_of = [](const std::vector<std::vector<int>>& cells) {
        std::vector<int> all;
        for (const std::vector<int>& parts : cells)
            all.insert(all.end(), parts.begin(), parts.end());
        return all;
    };
    auto cell = [](const std::vector<std::vector<int>>& cells, int columns, int c, int r) {
        return cells[static_cast<std::size_t>(r * columns + c)];
    };
    auto in = [](int v, int lo, int hi) { return v >= lo && v <= hi; };

    // The entry hall, 6 x 4 cells: a dais in the middle, four pillars round it, recesses in the
    // ceiling at both ends of the dais.
    const auto hall = s.grid(0, 0, 6, 4, 128, 128,
                             {{0, 192, "ZFLOOR", "ZCEIL", 176, "ZPANEL"},
                              {24, 192, "ZRUST", "ZCEIL", 192, "ZMETAL"},
                              {0, 232, "ZFLOOR", "ZCEIL", 208, "ZPANEL"}},
                             [&](int c, int r) {
                                 if (in(c, 2, 3) && in(r, 1, 2)) return Cell{1};
                                 if (in(c, 2, 3)) return Cell{2};
                                 return Cell{0, (c == 1 || c == 4) && in(r, 1, 2)};
                             });
    // A closet behind a closed door in the hall's west wall.
    const int door = s.room(-16, 192, 0, 320, 0, 0, "ZFLOOR", "ZCEIL", 160, "ZMETAL");
    const int closet = s.room(-256, 128, -16, 384, 0, 128, "ZPLANK", "ZCEIL", 144, "ZWOOD");
    for (int r : {1, 2})
        s.open(cell(hall, 6, 0, r).front(), door).front_side.upper_texture = "ZDOOR";
    s.open(door, closet).back_side.upper_texture = "ZDOOR";

    // Stairs east up to a landing, and from it the long corridor north.
    std::vector<int> steps;
    for (int i = 0; i < 5; ++i)
        steps.push_back(s.room(768 + 32 * i, 192, 800 + 32 * i, 320, 16 * (i + 1), 224, "ZPLANK",
                               "ZCEIL", 176, "ZWOOD"));
    s.join(rooms_of(hall), {steps.front()}, false);
    const int landing = s.room(928, 128, 1088, 384, 96, 224, "ZPLANK", "ZCEIL", 176, "ZWOOD");
    steps.push_back(landing);
    s.stairs(steps);
    const Style corridor_plain{96, 208, "ZFLOOR", "ZCEIL", 160, "ZBRICK"};
    const Style corridor_lit{96, 224, "ZFLOOR", "ZCEIL", 208, "ZBRICK"};
    const auto north = s.grid(960, 384, 1, 38, 128, 64, {corridor_plain, corridor_lit},
                              [](int, int r) { return Cell{r % 6 >= 4 ? 1 : 0}; });
    s.join({landing}, rooms_of(north), false);

    // The court under the sky, 8 x 8 cells east of the corridor: a pool in the middle, raised beds,
    // a pillar, a raised walk along the north side, and a stair down from the doorway.
    const auto court =
        s.grid(1152, 640, 8, 8, 128, 128,
               {{0, 352, "ZGRASS", sky, 224, "ZSTONE"},
                {-24, 352, "ZWATER", sky, 208, "ZSTONE"},
                {24, 352, "ZDIRT", sky, 216, "ZBRICK"},
                {32, 352, "ZCOBBLE", sky, 224, "ZSTONE"}},
               [&](int c, int r) {
                   if (c == 0 && r == 3) return Cell{};  // the stair
                   if (in(c, 3, 4) && in(r, 3, 4)) return Cell{1};
                   if ((c == 1 && r == 1) || (c == 6 && r == 1) || (c == 1 && r == 5))
                       return Cell{2};
                   if (r == 7) return Cell{3};
                   return Cell{0, c == 6 && r == 5};
               });
    const auto court_rooms = rooms_of(court);
    const int doorway = s.room(1088, 1024, 1152, 1152, 96, 192, "ZFLOOR", "ZCEIL", 176, "ZSTONE");
    s.join(rooms_of(north), {doorway}, false);
    std::vector<int> down{doorway};
    for (int i = 0; i < 3; ++i)
        down.push_back(s.room(1152 + 32 * i, 1024, 1184 + 32 * i, 1152, 72 - 24 * i, 352, "ZCOBBLE",
                              sky, 224, "ZSTONE"));
    const int foot = s.room_like(cell(court, 8, 1, 3).front(), 1248, 1024, 1280, 1152);
    down.push_back(foot);
    s.stairs(down);
    s.join(
        {foot},
        {cell(court, 8, 0, 2).front(), cell(court, 8, 0, 4).front(), cell(court, 8, 1, 3).front()},
        true);
    s.join(std::vector<int>(down.begin() + 1, down.end() - 1),
           {cell(court, 8, 0, 2).front(), cell(court, 8, 0, 4).front()}, false);
    for (int y : {768, 1280, 1536}) {
        const int window = s.room(1088, y, 1152, y + 64 + (y < 1536 ? 64 : 0), 136, 184, "ZCOBBLE",
                                  "ZCEIL", 192, "ZSTONE");
        s.join(rooms_of(north), {window}, false);
        s.join({window}, court_rooms, false);
    }

    // The wing east of the court, a step up through a passage: its corner rooms are cut off by
    // diagonal walls, a platform stands in its middle.
    const int passage = s.room(2176, 1088, 2304, 1216, 24, 160, "ZCOBBLE", "ZCEIL", 176, "ZSTONE");
    s.join(court_rooms, {passage}, false);
    const auto wing = s.grid(2304, 896, 4, 4, 128, 128,
                             {{48, 176, "ZCOBBLE", "ZCEIL", 144, "ZMETAL"},
                              {48, 176, "ZRUST", "ZCEIL", 160, "ZMETAL"},
                              {80, 176, "ZRUST", "ZCEIL", 176, "ZMETAL"}},
                             [&](int c, int r) {
                                 if ((c == 0 || c == 3) && (r == 0 || r == 3)) return Cell{1};
                                 return Cell{in(c, 1, 2) && in(r, 1, 2) ? 2 : 0};
                             });
    s.join({passage}, rooms_of(wing), false);
    s.cut(cell(wing, 4, 0, 0).front(), Corner::SouthWest, 64, 32);
    s.cut(cell(wing, 4, 3, 0).front(), Corner::SouthEast, 64, 64);
    s.cut(cell(wing, 4, 0, 3).front(), Corner::NorthWest, 32, 64);
    s.cut(cell(wing, 4, 3, 3).front(), Corner::NorthEast, 32, 32);

    // A long stair north from the wing down into the vault: rows of pillars round a platform.
    std::vector<int> descent{cell(wing, 4, 1, 3).front()};
    for (int i = 0; i < 8; ++i)
        descent.push_back(s.room(2432, 1408 + 32 * i, 2560, 1440 + 32 * i, 24 - 24 * i,
                                 152 - 24 * i, "ZCOBBLE", "ZCEIL", 160 - 6 * i, "ZSTONE"));
    s.stairs(descent);
    const auto vault = s.grid(
        2176, 1664, 6, 5, 128, 128,
        {{-168, 0, "ZDIRT", "ZCEIL", 112, "ZSTONE"}, {-128, 0, "ZRUST", "ZCEIL", 144, "ZMETAL"}},
        [&](int c, int r) {
            if (in(c, 2, 3) && in(r, 2, 3)) return Cell{1};
            return Cell{0, (c == 1 || c == 4) && (r == 1 || r == 3)};
        });
    s.join({descent.back()}, rooms_of(vault), false);

    // The room of consoles north of the hall: a raised ring round its floor, a light in the middle.
    const int hall_exit = s.room(256, 512, 384, 640, 0, 128, "ZFLOOR", "ZCEIL", 160, "ZPANEL");
    s.join(rooms_of(hall), {hall_exit}, false);
    const auto consoles = s.grid(0, 640, 6, 5, 128, 128,
                                 {{24, 136, "ZRUST", "ZCEIL", 176, "ZPANEL"},
                                  {0, 160, "ZFLOOR", "ZCEIL", 192, "ZPANEL"},
                                  {0, 184, "ZFLOOR", "ZCEIL", 224, "ZPANEL"}},
                                 [&](int c, int r) {
                                     if (in(c, 2, 3) && r == 2) return Cell{2};
                                     const bool ring = c == 0 || c == 5 || r == 0 || r == 4;
                                     return Cell{ring && !(c == 2 && r == 0) ? 0 : 1};
                                 });
    s.join({hall_exit}, rooms_of(consoles), false);
    // Steps east from the ring up to the long corridor.
    std::vector<int> side_steps{cell(consoles, 6, 5, 2).front()};
    for (int i = 0; i < 6; ++i)
        side_steps.push_back(s.room(768 + 32 * i, 896, 800 + 32 * i, 1024, 36 + 12 * i,
                                    148 + 12 * i, "ZPLANK", "ZCEIL", 176, "ZWOOD"));
    s.stairs(side_steps);
    s.join({side_steps.back()}, rooms_of(north), false);

    // Archive rooms north of the consoles: four long rooms wound round a middle one.
    const int archive_door = s.room(96, 1280, 160, 1408, 24, 128, "ZPLANK", "ZCEIL", 160, "ZWOOD");
    s.join(rooms_of(consoles), {archive_door}, false);
    std::array<int, 5> archive{};
    const std::array<std::array<int, 4>, 5> shapes = {{{0, 0, 256, 128},
                                                       {256, 0, 384, 256},
                                                       {128, 256, 384, 384},
                                                       {0, 128, 128, 384},
                                                       {128, 128, 256, 256}}};
    for (std::size_t k = 0; k < 5; ++k) {
        const auto [x0, y0, x1, y1] = shapes[k];
        const int floor = 8 * static_cast<int>(k % 3);
        archive[k] = s.room(x0, 1408 + y0, x1, 1408 + y1, floor,
                            floor + 112 + 16 * static_cast<int>(k % 2), k == 4 ? "ZRUST" : "ZPLANK",
                            "ZCEIL", 144 + 16 * static_cast<int>(k % 3), "ZWOOD");
    }
    s.join({archive_door}, {archive[0]}, false);
    for (std::size_t k = 0; k < 4; ++k) {
        s.join({archive[k]}, {archive[4]}, false);
        s.join({archive[k]}, {archive[(k + 1) % 4]}, false);
    }
    // A corridor from the archive north to the cross corridor.
    const auto west = s.grid(
        0, 1792, 1, 16, 128, 64,
        {{0, 128, "ZFLOOR", "ZCEIL", 144, "ZPIPE"}, {0, 144, "ZFLOOR", "ZCEIL", 192, "ZPIPE"}},
        [](int, int r) { return Cell{r % 8 == 2 || r % 8 == 3 ? 1 : 0}; });
    s.join({archive[3]}, rooms_of(west), false);

    // The cross corridor along the north: low in the west, stairs up, then level with the long
    // corridor it meets and on east to the yard.
    const auto cross_west = s.grid(
        0, 2816, 5, 1, 128, 128,
        {{0, 128, "ZFLOOR", "ZCEIL", 144, "ZPIPE"}, {0, 144, "ZFLOOR", "ZCEIL", 192, "ZPIPE"}},
        [](int c, int) { return Cell{c == 2 ? 1 : 0}; });
    s.join(rooms_of(west), rooms_of(cross_west), false);
    std::vector<int> rise{cell(cross_west, 5, 4, 0).front()};
    for (int i = 0; i < 6; ++i)
        rise.push_back(s.room(640 + 32 * i, 2816, 672 + 32 * i, 2944, 16 * (i + 1), 144 + 16 * i,
                              "ZPLANK", "ZCEIL", 160, "ZWOOD"));
    s.stairs(rise);
    const auto cross = s.grid(832, 2816, 32, 1, 64, 128, {corridor_plain, corridor_lit},
                              [](int c, int) { return Cell{c % 6 == 2 || c % 6 == 3 ? 1 : 0}; });
    s.join({rise.back()}, rooms_of(cross), false);
    s.join(rooms_of(north), rooms_of(cross), false);

    // The yard under the sky at the corridor's east end, with a pond and a pillar.
    const auto yard =
        s.grid(2880, 2560, 4, 4, 128, 128,
               {{96, 352, "ZGRASS", sky, 224, "ZSTONE"}, {72, 352, "ZWATER", sky, 208, "ZSTONE"}},
               [&](int c, int r) {
                   if (in(c, 2, 3) && r == 0) return Cell{1};
                   return Cell{0, c == 2 && r == 2};
               });
    s.join(rooms_of(cross), rooms_of(yard), false);

    // Lit niches in the long corridor's west wall.
    for (int y : {1344, 1728, 2112, 2496}) {
        const int niche = s.room(896, y, 960, y + 64, 112, 176, "ZFLOOR", "ZCEIL", 224, "ZPANEL");
        s.join({niche}, rooms_of(north), false);
    }

    // A store hall south of the court, a drop of 48 from a doorway off the landing: stacks of
    // crates of three heights, two pillars, and a low passage up to the court.
    const int store_doorway =
        s.room(1088, 192, 1152, 320, 96, 192, "ZFLOOR", "ZCEIL", 176, "ZMETAL");
    s.join({landing}, {store_doorway}, false);
    const auto crates = s.grid(1152, 0, 8, 4, 128, 128,
                               {{48, 256, "ZFLOOR", "ZCEIL", 160, "ZMETAL"},
                                {80, 256, "ZPLANK", "ZCEIL", 160, "ZWOOD"},
                                {112, 256, "ZPLANK", "ZCEIL", 176, "ZWOOD"},
                                {144, 256, "ZPLANK", "ZCEIL", 176, "ZWOOD"}},
                               [&](int c, int r) {
                                   if ((in(c, 1, 2) && r == 1) || (c == 2 && r == 3))
                                       return Cell{1};
                                   if (c == 5 && r == 2) return Cell{2};
                                   if (c == 6 && r == 0) return Cell{3};
                                   return Cell{0, c == 4 && in(r, 1, 2)};
                               });
    s.join({store_doorway}, rooms_of(crates), false);
    const int court_passage =
        s.room(1536, 512, 1664, 640, 24, 160, "ZCOBBLE", "ZCEIL", 176, "ZSTONE");
    s.join(rooms_of(crates), {court_passage}, false);
    s.join({court_passage}, court_rooms, false);

    // A loading yard under the sky south of the store hall, a drop of 32 off its dock: a pond,
    // rocks, a pillar.
    const auto loading = s.grid(1152, -512, 8, 4, 128, 128,
                                {{16, 352, "ZDIRT", sky, 208, "ZSTONE"},
                                 {-8, 352, "ZWATER", sky, 192, "ZSTONE"},
                                 {56, 352, "ZGRASS", sky, 216, "ZBRICK"}},
                                [&](int c, int r) {
                                    if (in(c, 5, 6) && in(r, 1, 2)) return Cell{1};
                                    if (in(c, 1, 2) && r == 1) return Cell{2};
                                    return Cell{0, c == 3 && r == 2};
                                });
    s.join(rooms_of(loading), rooms_of(crates), false, 1280, 1920);

    // A pump room down a short stair south of the entry hall: a channel of water crossed by two
    // bridges, pillars, a raised control floor, and a corridor stepping up east to the loading
    // yard.
    const auto pumps = s.grid(0, -576, 6, 4, 128, 128,
                              {{-36, 96, "ZRUST", "ZCEIL", 144, "ZPIPE"},
                               {-60, 96, "ZWATER", "ZCEIL", 128, "ZPIPE"},
                               {-12, 96, "ZRUST", "ZCEIL", 176, "ZMETAL"}},
                              [&](int c, int r) {
                                  if (r == 1 && c != 2 && c != 4) return Cell{1};
                                  if (in(c, 4, 5) && r == 3) return Cell{2};
                                  return Cell{0, (c == 1 || c == 4) && r == 2};
                              });
    std::vector<int> into_pumps{cell(hall, 6, 3, 0).front()};
    for (int i = 0; i < 2; ++i)
        into_pumps.push_back(s.room(384, -32 - 32 * i, 512, -32 * i, -12 - 12 * i, 128, "ZRUST",
                                    "ZCEIL", 160, "ZPIPE"));
    into_pumps.push_back(cell(pumps, 6, 3, 3).front());
    s.stairs(into_pumps);
    std::vector<int> up_east{cell(pumps, 6, 5, 1).front()};
    for (int i = 0; i < 3; ++i)
        up_east.push_back(s.room(768 + 128 * i, -384, 896 + 128 * i, -256, -20 + 16 * i,
                                 96 + 16 * i, "ZRUST", "ZCEIL", 144, "ZPIPE"));
    s.stairs(up_east);
    s.join({up_east.back()}, rooms_of(loading), false);

    // A machine room between the store hall and the wing: two raised machines with their
    // corners cut off at various angles stand on its floor.
    const int machine_passage =
        s.room(2176, 384, 2304, 512, 48, 192, "ZCOBBLE", "ZCEIL", 144, "ZPIPE");
    s.join(rooms_of(crates), {machine_passage}, false);
    const auto machines = s.grid(
        2304, 384, 4, 4, 128, 128, {{48, 192, "ZCOBBLE", "ZCEIL", 144, "ZPIPE"}},
        [](int c, int r) { return (c == 1 && r == 1) || (c == 2 && r == 2) ? Cell{} : Cell{0}; });
    const auto machine_floor = rooms_of(machines);
    s.join({machine_passage}, machine_floor, false);
    s.join({cell(wing, 4, 1, 0).front(), cell(wing, 4, 2, 0).front()}, machine_floor, false);
    for (const auto& [c, r, floor, legs] :
         {std::tuple{1, 1, 80, std::array{32, 16, 16, 32, 32, 32, 16, 16}},
          std::tuple{2, 2, 96, std::array{32, 32, 32, 16, 16, 32, 16, 16}}}) {
        const int x0 = 2304 + 128 * c, y0 = 384 + 128 * r, x1 = x0 + 128, y1 = y0 + 128;
        const int machine = s.room(x0, y0, x1, y1, floor, 192, "ZRUST", "ZCEIL", 176, "ZMETAL");
        const std::array corners{Corner::SouthWest, Corner::NorthWest, Corner::NorthEast,
                                 Corner::SouthEast};
        for (std::size_t k = 0; k < 4; ++k)
            s.cut(machine, corners[k], legs[2 * k], legs[2 * k + 1]);
        // Each side opens onto the floor between the corner cuts.
        s.join({cell(machines, 4, c, r - 1).front()}, {machine}, false, x0 + legs[0], x1 - legs[6]);
        s.join({machine}, {cell(machines, 4, c, r + 1).front()}, false, x0 + legs[2], x1 - legs[4]);
        s.join({cell(machines, 4, c - 1, r).front()}, {machine}, false, y0 + legs[1], y1 - legs[3]);
        s.join({machine}, {cell(machines, 4, c + 1, r).front()}, false, y0 + legs[7], y1 - legs[5]);
    }

    s.starts(64, 192, 0);
    s.thing(640, 448, 90, 701);
    s.thing(1600, 960, 180, 702);
    s.thing(2560, 1152, 270, 703);
    s.thing(2560, 2112, 0, 704);
    s.thing(384, 960, 45, 705);
    return s.take();
}

}  // namespace

std::vector<SampleLevel> sample_levels() {
    return {
        {"E1M1", entry_hall()}, {"E1M2", winding_rooms()}, {"E1M3", courtyard()},
        {"E1M4", tall_hall()},  {"E2M1", descent()},       {"E3M1", cloister()},
        {"E4M1", terraces()},   {"E1M5", town()},          {"E2M2", city()},
        {"E1M6", outpost()},
    };
}

namespace {

std::vector<TestLump> build_sample_wad_lumps() {
    std::vector<TestLump> lumps;
    for (const SampleLevel& level : sample_levels()) {
        auto built = build_level(level.description);
        if (!built)
            framework::fatal(fmt::format("sample level {}: {}", level.marker, built.error()));
        for (TestLump& lump : built->lumps(level.marker)) lumps.push_back(std::move(lump));
    }
    for (TestLump& lump : sample_texture_lumps()) lumps.push_back(std::move(lump));
    for (TestLump& lump : sample_status_bar_lumps()) lumps.push_back(std::move(lump));
    return lumps;
}

}  // namespace

std::vector<TestLump> sample_wad_lumps() {
    // Built once per process: the city alone takes a good part of a second under the sanitizers.
    static const std::vector<TestLump> lumps = build_sample_wad_lumps();
    return lumps;
}

Bytes sample_wad() {
    return write_wad(WadKind::Iwad, sample_wad_lumps());
}

}  // namespace testing_support
