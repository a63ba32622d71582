// Straight alpha from premultiplied: one lookup a channel in a table of every
// (alpha, colour) pair, made once with the exact rounding.
#include "StraightAlpha.h"
#include <algorithm>
#include <array>

namespace moxhost {
namespace {

using Table = std::array<std::uint8_t, 256 * 256>;  // [alpha * 256 + colour]

Table MakeTable() {
    Table table{};
    for (std::size_t a = 1; a < 256; ++a)
        for (std::size_t c = 0; c < 256; ++c)
            table[a * 256 + c] = static_cast<std::uint8_t>(std::min<std::size_t>(255, (c * 510 + a) / (2 * a)));
    return table;  // alpha 0: every colour 0
}

const Table& Straight() {
    static const Table table = MakeTable();
    return table;
}

}  // namespace

bool RowIsOpaque(const std::uint8_t* bgra, int width) {
    unsigned all = 255;
    for (int x = 0; x < width; ++x) all &= bgra[4 * x + 3];
    return all == 255;
}

void StraightenRow(const std::uint8_t* in, int width, std::uint8_t* out) {
    const Table& table = Straight();
    for (int x = 0; x < width; ++x, in += 4, out += 4) {
        const std::uint8_t a = in[3];
        const std::uint8_t* row = table.data() + static_cast<std::size_t>(a) * 256;
        out[0] = row[in[0]];
        out[1] = row[in[1]];
        out[2] = row[in[2]];
        out[3] = a;
    }
}

}  // namespace moxhost
