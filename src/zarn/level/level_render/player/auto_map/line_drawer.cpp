#include "zarn/level/level_render/player/auto_map/line_drawer.hpp"

#include <cstdio>
#include <cstdlib>

namespace zarn::level::level_render::player::auto_map::line_drawer {

namespace {

using engine_core::geometry::Fixed;
using engine_core::geometry::wrapping_sub;

constexpr int TOP = 8;
constexpr int BOTTOM = 4;
constexpr int RIGHT = 2;
constexpr int LEFT = 1;

constexpr int COLUMNS = static_cast<int>(WINDOW_WIDTH);
constexpr int ROWS = static_cast<int>(WINDOW_HEIGHT);

// With exact arithmetic every edge is clipped at most once per end point; the bound only
// guarantees that no input can keep the clip going.
constexpr int MAX_CLIPS = 8;

struct Point {
    int x = 0;
    int y = 0;
};

int map_outcode(const AutoMap& map, Fixed x, Fixed y) {
    int code = 0;
    if (y > map.window_y2) {
        code |= TOP;
    } else if (y < map.window_y) {
        code |= BOTTOM;
    }
    if (x < map.window_x) {
        code |= LEFT;
    } else if (x > map.window_x2) {
        code |= RIGHT;
    }
    return code;
}

int screen_outcode(Point p) {
    int code = 0;
    if (p.y < 0) {
        code |= TOP;
    } else if (p.y >= ROWS) {
        code |= BOTTOM;
    }
    if (p.x < 0) {
        code |= LEFT;
    } else if (p.x >= COLUMNS) {
        code |= RIGHT;
    }
    return code;
}

// (offset × scale >> 16) >> 16: whole pixels from the window's edge.
int to_pixels(Fixed offset, Fixed scale) {
    return engine_core::geometry::fixed_mul(offset, scale) >> 16;
}

Point to_window(const AutoMap& map, Fixed x, Fixed y) {
    // Map y grows upward and rows grow downward: window_y lands on row 168, just below.
    return {to_pixels(wrapping_sub(x, map.window_x), map.map_to_screen),
            ROWS - to_pixels(wrapping_sub(y, map.window_y), map.map_to_screen)};
}

// a + b × c / d, the product formed in 64 bits. Window coordinates lie within about ±33,000 and
// |c| <= |d| in every use, so the quotient stays between the two end points.
int along(int a, int b, int c, int d) {
    return a + static_cast<int>(std::int64_t{b} * c / d);
}

// Cohen–Sutherland: moves the end points onto the window's edges. False when nothing of the
// line is left inside.
bool clip(Point& p1, Point& p2) {
    int code1 = screen_outcode(p1);
    int code2 = screen_outcode(p2);
    for (int round = 0; code1 != 0 || code2 != 0; ++round) {
        if ((code1 & code2) != 0 || round == MAX_CLIPS) return false;
        const int code = code1 != 0 ? code1 : code2;
        // A point has a bit the other lacks, so no divisor below is 0.
        Point p;
        if ((code & TOP) != 0) {
            p = {along(p1.x, p2.x - p1.x, p1.y, p1.y - p2.y), 0};
        } else if ((code & BOTTOM) != 0) {
            p = {along(p1.x, p2.x - p1.x, p1.y - ROWS, p1.y - p2.y), ROWS - 1};
        } else if ((code & RIGHT) != 0) {
            p = {COLUMNS - 1, along(p1.y, p2.y - p1.y, COLUMNS - 1 - p1.x, p2.x - p1.x)};
        } else {
            p = {0, along(p1.y, p1.y - p2.y, p1.x, p2.x - p1.x)};
        }
        if (code == code1) {
            p1 = p;
            code1 = screen_outcode(p1);
        } else {
            p2 = p;
            code2 = screen_outcode(p2);
        }
    }
    return true;
}

bool inside(int x, int y) {
    return x >= 0 && x < COLUMNS && y >= 0 && y < ROWS;
}

void give_up() {
    std::fputs("invalid negative value\n", stdout);
}

// Bresenham from p1 to p2, both end points plotted.
void walk(engine_core::video_system::ScreenBuffer& screen, Point p1, Point p2,
          std::uint8_t colour) {
    const int dx = p2.x - p1.x;
    const int ax = 2 * std::abs(dx);
    const int sx = dx < 0 ? -1 : 1;
    const int dy = p2.y - p1.y;
    const int ay = 2 * std::abs(dy);
    const int sy = dy < 0 ? -1 : 1;
    int x = p1.x;
    int y = p1.y;
    if (!inside(x, y)) return give_up();
    if (ax > ay) {
        int d = ay - ax / 2;
        for (;;) {
            screen.set_pixel(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y), colour);
            if (x == p2.x) return;
            if (d >= 0) {
                y += sy;
                d -= ax;
            }
            x += sx;
            d += ay;
            if (!inside(x, y)) return give_up();
        }
    }
    int d = ax - ay / 2;
    for (;;) {
        screen.set_pixel(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y), colour);
        if (y == p2.y) return;
        if (d >= 0) {
            x += sx;
            d -= ay;
        }
        y += sy;
        d += ax;
        if (!inside(x, y)) return give_up();
    }
}

}  // namespace

void draw_map_line(AutoMap& map, const MapLine& line, std::uint8_t colour) {
    if ((map_outcode(map, line.x1, line.y1) & map_outcode(map, line.x2, line.y2)) != 0) return;
    Point p1 = to_window(map, line.x1, line.y1);
    Point p2 = to_window(map, line.x2, line.y2);
    if (!clip(p1, p2)) return;
    walk(map.screen, p1, p2, colour);
}

}  // namespace zarn::level::level_render::player::auto_map::line_drawer
