// BGRA pictures to the encoder's YUV 4:2:0 (BT.601, limited range, the matrix libswscale
// uses by default), a band of rows at a time so that bands can run on several cores.
#pragma once
#include <cstdint>

namespace moxhost {

/// Destination planes of a YUV 4:2:0 picture.
struct YuvPlanes {
    std::uint8_t* data[3] = {};
    int stride[3] = {};
};

/// Converts rows [top, bottom) of a width x height BGRA picture; top is even, bottom is
/// even or the height. Chroma is the mean of each 2x2 block (edges repeat the last pixel).
void BgraToYuv420(const std::uint8_t* bgra, int stride, int width, int height, int top, int bottom,
                  const YuvPlanes& out);

}  // namespace moxhost
