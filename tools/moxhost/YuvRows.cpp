// The conversion loops, written so that the compiler vectorises them: luma one row at a
// time, chroma from sums over a pair of rows.
#include "YuvRows.h"

namespace moxhost {
namespace {

inline std::uint8_t Luma(int b, int g, int r) {
    return static_cast<std::uint8_t>(((66 * r + 129 * g + 25 * b + 128) >> 8) + 16);
}

void LumaRow(const std::uint8_t* __restrict in, int width, std::uint8_t* __restrict out) {
    for (int x = 0; x < width; ++x) out[x] = Luma(in[4 * x], in[4 * x + 1], in[4 * x + 2]);
}

// Chroma of one pair of rows (the second may be the first again at an odd height's end);
// sums of four pixels, so the coefficients are those of one pixel with two more bits.
void ChromaRow(const std::uint8_t* __restrict a, const std::uint8_t* __restrict b, int width,
               std::uint8_t* __restrict u, std::uint8_t* __restrict v) {
    const int pairs = width / 2;
    for (int x = 0; x < pairs; ++x) {
        const int i = 8 * x;
        const int sb = a[i] + a[i + 4] + b[i] + b[i + 4];
        const int sg = a[i + 1] + a[i + 5] + b[i + 1] + b[i + 5];
        const int sr = a[i + 2] + a[i + 6] + b[i + 2] + b[i + 6];
        u[x] = static_cast<std::uint8_t>(((-38 * sr - 74 * sg + 112 * sb + 512) >> 10) + 128);
        v[x] = static_cast<std::uint8_t>(((112 * sr - 94 * sg - 18 * sb + 512) >> 10) + 128);
    }
    if (width % 2) {  // the last column stands alone: count it twice
        const int i = 8 * pairs;
        const int sb = 2 * (a[i] + b[i]), sg = 2 * (a[i + 1] + b[i + 1]), sr = 2 * (a[i + 2] + b[i + 2]);
        u[pairs] = static_cast<std::uint8_t>(((-38 * sr - 74 * sg + 112 * sb + 512) >> 10) + 128);
        v[pairs] = static_cast<std::uint8_t>(((112 * sr - 94 * sg - 18 * sb + 512) >> 10) + 128);
    }
}

}  // namespace

void BgraToYuv420(const std::uint8_t* bgra, int stride, int width, int height, int top, int bottom,
                  const YuvPlanes& out) {
    for (int y = top; y < bottom; y += 2) {
        const std::uint8_t* first = bgra + static_cast<std::ptrdiff_t>(y) * stride;
        const std::uint8_t* second = y + 1 < height ? first + stride : first;
        LumaRow(first, width, out.data[0] + static_cast<std::ptrdiff_t>(y) * out.stride[0]);
        if (y + 1 < height) LumaRow(second, width, out.data[0] + static_cast<std::ptrdiff_t>(y + 1) * out.stride[0]);
        ChromaRow(first, second, width, out.data[1] + static_cast<std::ptrdiff_t>(y / 2) * out.stride[1],
                  out.data[2] + static_cast<std::ptrdiff_t>(y / 2) * out.stride[2]);
    }
}

}  // namespace moxhost
