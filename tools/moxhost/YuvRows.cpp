// The conversion loops, written so that the compiler vectorises them: luma one row at a
// time, chroma from sums over a pair of rows; 4:4:4 one row of each plane at a time.
#include "YuvRows.h"
#include <vector>
#include "StraightAlpha.h"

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

// BT.601 weights scaled to 10-bit limited range (luma 64..940, chroma 64..960 about 512)
// from 8-bit colour, in 13 fractional bits.
constexpr int kShift = 13;
constexpr int Weight(double k, double range) {
    const double w = k * range / 255.0 * (1 << kShift);
    return static_cast<int>(w < 0 ? w - 0.5 : w + 0.5);
}
constexpr double kKr = 0.299, kKb = 0.114, kKg = 1 - kKr - kKb;
constexpr int kYr = Weight(kKr, 876), kYg = Weight(kKg, 876), kYb = Weight(kKb, 876);
constexpr int kUr = Weight(-kKr / (2 * (1 - kKb)), 896), kUg = Weight(-kKg / (2 * (1 - kKb)), 896),
              kUb = Weight(0.5, 896);
constexpr int kVr = Weight(0.5, 896), kVg = Weight(-kKg / (2 * (1 - kKr)), 896),
              kVb = Weight(-kKb / (2 * (1 - kKr)), 896);
constexpr int kHalf = 1 << (kShift - 1);

// One row of straight BGRA to the four 10-bit planes.
void Yuva444Row(const std::uint8_t* __restrict in, int width, std::uint16_t* __restrict y, std::uint16_t* __restrict u,
                std::uint16_t* __restrict v, std::uint16_t* __restrict a) {
    for (int x = 0; x < width; ++x) {
        const int b = in[4 * x], g = in[4 * x + 1], r = in[4 * x + 2], alpha = in[4 * x + 3];
        y[x] = static_cast<std::uint16_t>(64 + ((kYr * r + kYg * g + kYb * b + kHalf) >> kShift));
        u[x] = static_cast<std::uint16_t>(512 + ((kUr * r + kUg * g + kUb * b + kHalf) >> kShift));
        v[x] = static_cast<std::uint16_t>(512 + ((kVr * r + kVg * g + kVb * b + kHalf) >> kShift));
        a[x] = static_cast<std::uint16_t>((alpha * 1023 + 127) / 255);  // 0..255 to 0..1023, rounded
    }
}

std::uint16_t* Row16(const YuvPlanes& out, int plane, int y) {
    return reinterpret_cast<std::uint16_t*>(out.data[plane] + static_cast<std::ptrdiff_t>(y) * out.stride[plane]);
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

void BgraToYuva444p10(const std::uint8_t* bgra, int stride, int width, int /*height*/, int top, int bottom,
                      const YuvPlanes& out) {
    thread_local std::vector<std::uint8_t> straight;  // one row, on each converting core
    for (int y = top; y < bottom; ++y) {
        const std::uint8_t* row = bgra + static_cast<std::ptrdiff_t>(y) * stride;
        if (!RowIsOpaque(row, width)) {
            straight.resize(static_cast<std::size_t>(width) * 4);
            StraightenRow(row, width, straight.data());
            row = straight.data();
        }
        Yuva444Row(row, width, Row16(out, 0, y), Row16(out, 1, y), Row16(out, 2, y), Row16(out, 3, y));
    }
}

}  // namespace moxhost
