// BGRA pictures to the encoders' YUV (limited range; BT.601 or BT.709, as the file then
// says), a band of rows at a time so that bands can run on several cores: 8-bit 4:2:0 for
// H.264, 10-bit 4:4:4 with straight alpha for ProRes 4444.
#pragma once
#include <cstdint>

namespace moxhost {

enum class YuvMatrix { kBt601, kBt709 };

/// The matrix of an output picture of this height: BT.709 above 576 lines, else BT.601, as
/// players (and the platform's reader) take a file that names none.
YuvMatrix MatrixForHeight(int height);

/// Destination planes of a picture: Y, U, V and, for a picture with alpha, A. Strides are
/// in bytes (a 10-bit sample takes two).
struct YuvPlanes {
    std::uint8_t* data[4] = {};
    int stride[4] = {};
    YuvMatrix matrix = YuvMatrix::kBt601;  // what the planes are written in
};

/// A converter of rows [top, bottom) of a width x height BGRA picture.
using RowConverter = void (*)(const std::uint8_t* bgra, int stride, int width, int height, int top, int bottom,
                              const YuvPlanes& out);

/// YUV 4:2:0, 8 bits: top is even, bottom is even or the height. Chroma is the mean of each
/// 2x2 block (edges repeat the last pixel). Alpha is ignored.
void BgraToYuv420(const std::uint8_t* bgra, int stride, int width, int height, int top, int bottom,
                  const YuvPlanes& out);

/// YUVA 4:4:4, 10 bits in 16-bit little-endian samples, from premultiplied BGRA: colour is
/// divided back to straight alpha (StraightAlpha.h) before the matrix; alpha 0..255
/// becomes 0..1023. Any band of rows.
void BgraToYuva444p10(const std::uint8_t* bgra, int stride, int width, int height, int top, int bottom,
                      const YuvPlanes& out);

}  // namespace moxhost
