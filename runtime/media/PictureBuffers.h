// Decoders' picture memory from the process's picture pool (cache/PicturePool.h): a
// get_buffer2 that lays a picture out exactly as FFmpeg's default allocator does (the
// codec's dimension alignment, the line alignment, the padding after each plane), in one
// block per picture, and gives anything it does not handle (hardware frames, palettes,
// decoders that allocate themselves) to the default.
#pragma once
#include <cstddef>
#include "media/AvUtil.h"

namespace moxrt::media {

/// Makes the decoder (before avcodec_open2) take its pictures from the pool; nothing
/// changes when the picture cache is off (its bound 0 leaves the pool no room).
void UsePicturePool(AVCodecContext* codec);

}  // namespace moxrt::media
