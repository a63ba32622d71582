// The time-code font: five rows of three bits per character.
#include "Font.h"
#include <cstring>

namespace moxhost {
namespace {

// Draws text as white blocks on a black box by looking up each character's bit pattern and filling
// a scale x scale square for each set bit. DrawLabel and Block pass coordinates on unchecked; the
// clipping happens per pixel in Put, so a label may hang over an edge. In a row, 6 is binary 110
// and lights the left and middle columns.
struct Glyph {
    char c;
    std::uint8_t rows[5];  // bit 2 is the left column
};

const Glyph kGlyphs[] = {
    {'0', {7, 5, 5, 5, 7}}, {'1', {2, 6, 2, 2, 7}}, {'2', {7, 1, 7, 4, 7}}, {'3', {7, 1, 7, 1, 7}},
    {'4', {5, 5, 7, 1, 1}}, {'5', {7, 4, 7, 1, 7}}, {'6', {7, 4, 7, 5, 7}}, {'7', {7, 1, 1, 1, 1}},
    {'8', {7, 5, 7, 5, 7}}, {'9', {7, 5, 7, 1, 7}}, {':', {0, 2, 0, 2, 0}}, {'.', {0, 0, 0, 0, 2}},
    {'-', {0, 0, 7, 0, 0}}, {' ', {0, 0, 0, 0, 0}}, {';', {0, 2, 0, 2, 4}},
};

const Glyph* Find(char c) {
    for (const Glyph& g : kGlyphs)
        if (g.c == c) return &g;
    return nullptr;
}

void Put(Picture* p, std::int32_t x, std::int32_t y, std::uint8_t level) {
    if (x < 0 || y < 0 || x >= p->width || y >= p->height) return;
    std::uint8_t* px = p->bgra.data() + (static_cast<std::size_t>(y) * static_cast<std::size_t>(p->width) +
                                         static_cast<std::size_t>(x)) *
                                            4;
    // Equal colour bytes give black, white or grey, and alpha is made opaque because the picture
    // below may still be all zero.
    px[0] = px[1] = px[2] = level;
    px[3] = 255;
}

void Block(Picture* p, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h, std::uint8_t level) {
    for (std::int32_t j = 0; j < h; ++j)
        for (std::int32_t i = 0; i < w; ++i) Put(p, x + i, y + j, level);
}

}  // namespace

void DrawLabel(Picture* picture, std::int32_t x, std::int32_t y, std::int32_t scale, const std::string& text) {
    const std::int32_t advance = 4 * scale;
    // Three columns plus a gap make the advance of 4, and the last gap serves as the right margin.
    // Four characters at scale 2 get a box of 4 * 8 + 2 = 34 by 14 pixels.
    Block(picture, x - scale, y - scale, static_cast<std::int32_t>(text.size()) * advance + scale, 7 * scale, 0);
    for (std::size_t k = 0; k < text.size(); ++k) {
        const Glyph* g = Find(text[k]);
        // The position comes from k, so an unknown character still takes up its width.
        if (!g) continue;
        for (std::int32_t row = 0; row < 5; ++row)
            for (std::int32_t col = 0; col < 3; ++col)
                if (g->rows[row] & (4 >> col))
                    Block(picture, x + static_cast<std::int32_t>(k) * advance + col * scale, y + row * scale, scale,
                          scale, 255);
    }
}

}  // namespace moxhost
