// Cursor bitmaps as text rows ('X' black outline, '.' white fill, ' ' clear) and their
// scaled drawing: each picture pixel takes four samples of the bitmap, so edges stay
// soft at fractional scales and exact at scale 1.
#include "mouse/CursorArt.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

namespace moxrt::mouse {
namespace {

const char* const kArrowRows[] = {
    "X",         "XX",        "X.X",        "X..X",        "X...X",        "X....X",   "X.....X",
    "X......X",  "X.......X", "X........X", "X.........X", "X......XXXXX", "X...X..X", "X..XX..X",
    "X.X  X..X", "XX   X..X", "X     X..X", "      X..X",  "       XX",
};
const char* const kHandRows[] = {
    "    XX",         "   X..X",         "   X..X",         "   X..X",         "   X..XXX",       "   X..X..XXX",
    "   X..X..X..XX", "XX X..X..X..X.X", "X..X........X.X", "X...X.........X", " X............X", "  X...........X",
    "  X..........X", "   X.........X",  "    X.......X",   "    X.......X",   "    XXXXXXXXX",
};

struct Art {
    const char* const* rows;
    std::int32_t count, width, hotX, hotY;
};

constexpr std::int32_t kArrowWidth = 12, kHandWidth = 15;
const Art kArts[] = {
    {kArrowRows, static_cast<std::int32_t>(std::size(kArrowRows)), kArrowWidth, 0, 0},
    {kHandRows, static_cast<std::int32_t>(std::size(kHandRows)), kHandWidth, 4, 0},
};

const Art& ArtOf(std::int32_t shape) { return shape == CursorShape::kHand ? kArts[1] : kArts[0]; }

/// The bitmap cell at (u, v): 0 clear, 1 outline, 2 fill.
int Cell(const Art& art, double u, double v) {
    if (u < 0 || v < 0) return 0;
    auto col = static_cast<std::size_t>(u), row = static_cast<std::size_t>(v);
    if (row >= static_cast<std::size_t>(art.count) || col >= std::strlen(art.rows[row])) return 0;
    char c = art.rows[row][col];
    return c == 'X' ? 1 : c == '.' ? 2 : 0;
}

/// Blends a premultiplied grey of value grey and alpha a (0-1) over one pixel.
void Blend(std::uint8_t* px, double grey, double a) {
    double keep = 1.0 - a;
    for (int c = 0; c < 3; ++c)
        px[c] = static_cast<std::uint8_t>(std::lround(std::min(255.0, grey * a + px[c] * keep)));
    px[3] = static_cast<std::uint8_t>(std::lround(std::min(255.0, 255.0 * a + px[3] * keep)));
}

}  // namespace

void CursorHotSpot(std::int32_t shape, std::int32_t* x, std::int32_t* y) {
    *x = ArtOf(shape).hotX;
    *y = ArtOf(shape).hotY;
}

void DrawCursor(const CursorTarget& target, std::int32_t shape, double x, double y, double scale, double opacity) {
    if (!target.bits || !(scale > 0) || !(opacity > 0) || !std::isfinite(x) || !std::isfinite(y)) return;
    const Art& art = ArtOf(shape);
    double left = x - art.hotX * scale, top = y - art.hotY * scale;
    // Each edge clamped into the picture before it becomes an integer: a recorded position
    // far outside it (or a huge scale) must not make the conversion undefined.
    auto edge = [](double v, std::int32_t limit) {
        return static_cast<std::int32_t>(v > 0 ? std::min<double>(v, limit) : 0.0);
    };
    auto x0 = edge(std::floor(left), target.width);
    auto y0 = edge(std::floor(top), target.height);
    auto x1 = edge(std::ceil(left + art.width * scale), target.width);
    auto y1 = edge(std::ceil(top + art.count * scale), target.height);
    opacity = std::min(opacity, 1.0);
    for (std::int32_t py = y0; py < y1; ++py)
        for (std::int32_t px = x0; px < x1; ++px) {
            double cover = 0, white = 0;
            for (int s = 0; s < 4; ++s) {
                int cell = Cell(art, (px + 0.25 + 0.5 * (s & 1) - left) / scale,
                                (py + 0.25 + 0.5 * (s >> 1) - top) / scale);
                cover += cell ? 0.25 : 0;
                white += cell == 2 ? 0.25 : 0;
            }
            if (cover > 0)
                Blend(target.bits + static_cast<std::ptrdiff_t>(py) * target.stride + px * 4, 255.0 * white / cover,
                      cover * opacity);
        }
}

}  // namespace moxrt::mouse
