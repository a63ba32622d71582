// The conversion loops, written so that the compiler vectorises them: luma one row at a
// time, chroma from sums over a pair of rows; 4:4:4 one row of each plane at a time.
#include "YuvRows.h"
#include <vector>
#include "StraightAlpha.h"

namespace moxhost {
namespace {

// A matrix's weights from 8-bit colour: luma (plus its offset) and the two chroma rows.
struct Weights {
    int yr, yg, yb, ur, ug, ub, vr, vg, vb;
};

// 8 fractional bits, scaled to 8-bit limited range: BT.601's are the integers libswscale's
// default conversion rounds to; each chroma row sums to 0, so greys stay neutral.
constexpr Weights k8Bit[] = {{66, 129, 25, -38, -74, 112, 112, -94, -18},    // BT.601
                             {47, 157, 16, -26, -86, 112, 112, -102, -10}};  // BT.709

// 13 fractional bits, scaled to 10-bit limited range (luma 64..940, chroma 64..960 about 512).
constexpr int kShift = 13;
constexpr int kHalf = 1 << (kShift - 1);
constexpr int Weight(double k, double range) {
    const double w = k * range / 255.0 * (1 << kShift);
    return static_cast<int>(w < 0 ? w - 0.5 : w + 0.5);
}
// The middle weights make up the rest, so that white is 940 and greys keep chroma 512.
constexpr Weights TenBit(double kr, double kb) {
    const int yr = Weight(kr, 876), yb = Weight(kb, 876), ur = Weight(-kr / (2 * (1 - kb)), 896), ub = Weight(0.5, 896),
              vr = Weight(0.5, 896), vb = Weight(-kb / (2 * (1 - kr)), 896);
    return {yr, Weight(1, 876) - yr - yb, yb, ur, -ur - ub, ub, vr, -vr - vb, vb};
}
constexpr Weights k10Bit[] = {TenBit(0.299, 0.114), TenBit(0.2126, 0.0722)};

const Weights& Of(const Weights (&table)[2], YuvMatrix matrix) { return table[static_cast<int>(matrix)]; }

void LumaRow(const std::uint8_t* __restrict in, int width, const Weights w, std::uint8_t* __restrict out) {
    for (int x = 0; x < width; ++x) {
        const int b = in[4 * x], g = in[4 * x + 1], r = in[4 * x + 2];
        out[x] = static_cast<std::uint8_t>(((w.yr * r + w.yg * g + w.yb * b + 128) >> 8) + 16);
    }
}

// Chroma of one pair of rows (the second may be the first again at an odd height's end);
// sums of four pixels, so the weights are those of one pixel with two more bits.
void ChromaRow(const std::uint8_t* __restrict a, const std::uint8_t* __restrict b, int width, const Weights w,
               std::uint8_t* __restrict u, std::uint8_t* __restrict v) {
    const int pairs = width / 2;
    for (int x = 0; x < pairs; ++x) {
        const int i = 8 * x;
        const int sb = a[i] + a[i + 4] + b[i] + b[i + 4];
        const int sg = a[i + 1] + a[i + 5] + b[i + 1] + b[i + 5];
        const int sr = a[i + 2] + a[i + 6] + b[i + 2] + b[i + 6];
        u[x] = static_cast<std::uint8_t>(((w.ur * sr + w.ug * sg + w.ub * sb + 512) >> 10) + 128);
        v[x] = static_cast<std::uint8_t>(((w.vr * sr + w.vg * sg + w.vb * sb + 512) >> 10) + 128);
    }
    if (width % 2) {  // the last column stands alone: count it twice
        const int i = 8 * pairs;
        const int sb = 2 * (a[i] + b[i]), sg = 2 * (a[i + 1] + b[i + 1]), sr = 2 * (a[i + 2] + b[i + 2]);
        u[pairs] = static_cast<std::uint8_t>(((w.ur * sr + w.ug * sg + w.ub * sb + 512) >> 10) + 128);
        v[pairs] = static_cast<std::uint8_t>(((w.vr * sr + w.vg * sg + w.vb * sb + 512) >> 10) + 128);
    }
}

// One row of straight BGRA to the four 10-bit planes.
void Yuva444Row(const std::uint8_t* __restrict in, int width, const Weights w, std::uint16_t* __restrict y,
                std::uint16_t* __restrict u, std::uint16_t* __restrict v, std::uint16_t* __restrict a) {
    for (int x = 0; x < width; ++x) {
        const int b = in[4 * x], g = in[4 * x + 1], r = in[4 * x + 2], alpha = in[4 * x + 3];
        y[x] = static_cast<std::uint16_t>(64 + ((w.yr * r + w.yg * g + w.yb * b + kHalf) >> kShift));
        u[x] = static_cast<std::uint16_t>(512 + ((w.ur * r + w.ug * g + w.ub * b + kHalf) >> kShift));
        v[x] = static_cast<std::uint16_t>(512 + ((w.vr * r + w.vg * g + w.vb * b + kHalf) >> kShift));
        a[x] = static_cast<std::uint16_t>((alpha * 1023 + 127) / 255);  // 0..255 to 0..1023, rounded
    }
}

std::uint16_t* Row16(const YuvPlanes& out, int plane, int y) {
    return reinterpret_cast<std::uint16_t*>(out.data[plane] + static_cast<std::ptrdiff_t>(y) * out.stride[plane]);
}

}  // namespace

YuvMatrix MatrixForHeight(int height) { return height > 576 ? YuvMatrix::kBt709 : YuvMatrix::kBt601; }

void BgraToYuv420(const std::uint8_t* bgra, int stride, int width, int height, int top, int bottom,
                  const YuvPlanes& out) {
    const Weights w = Of(k8Bit, out.matrix);
    for (int y = top; y < bottom; y += 2) {
        const std::uint8_t* first = bgra + static_cast<std::ptrdiff_t>(y) * stride;
        const std::uint8_t* second = y + 1 < height ? first + stride : first;
        LumaRow(first, width, w, out.data[0] + static_cast<std::ptrdiff_t>(y) * out.stride[0]);
        if (y + 1 < height) LumaRow(second, width, w, out.data[0] + static_cast<std::ptrdiff_t>(y + 1) * out.stride[0]);
        ChromaRow(first, second, width, w, out.data[1] + static_cast<std::ptrdiff_t>(y / 2) * out.stride[1],
                  out.data[2] + static_cast<std::ptrdiff_t>(y / 2) * out.stride[2]);
    }
}

void BgraToYuva444p10(const std::uint8_t* bgra, int stride, int width, int /*height*/, int top, int bottom,
                      const YuvPlanes& out) {
    const Weights w = Of(k10Bit, out.matrix);
    thread_local std::vector<std::uint8_t> straight;  // one row, on each converting core
    for (int y = top; y < bottom; ++y) {
        const std::uint8_t* row = bgra + static_cast<std::ptrdiff_t>(y) * stride;
        if (!RowIsOpaque(row, width)) {
            straight.resize(static_cast<std::size_t>(width) * 4);
            StraightenRow(row, width, straight.data());
            row = straight.data();
        }
        Yuva444Row(row, width, w, Row16(out, 0, y), Row16(out, 1, y), Row16(out, 2, y), Row16(out, 3, y));
    }
}

}  // namespace moxhost
