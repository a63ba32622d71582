// The alpha rule. FFmpeg's decoders hand alpha on as the file codes it and FFmpeg 5.1
// marks no picture as premultiplied, so what the alpha means is the format's own
// definition: straight for every format FFmpeg decodes with alpha but OpenEXR, whose
// colour is stored multiplied by its alpha.
#include "media/PictureAlpha.h"
#include <cstring>
extern "C" {
#include <libavutil/pixdesc.h>
}

namespace moxrt::media {

bool FormatHasAlpha(AVPixelFormat format) {
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(format);
    return d && (d->flags & AV_PIX_FMT_FLAG_ALPHA) && !(d->flags & AV_PIX_FMT_FLAG_PAL);
}

bool PictureHasAlpha(const AVFrame* picture) {
    if (!picture) return false;
    const auto format = static_cast<AVPixelFormat>(picture->format);
    if (FormatHasAlpha(format)) return true;
    if (format != AV_PIX_FMT_PAL8 || !picture->data[1]) return false;
    // The palette: 256 entries of 32-bit native-order ARGB.
    for (int i = 0; i < 256; ++i) {
        std::uint32_t entry = 0;
        std::memcpy(&entry, picture->data[1] + i * 4, 4);
        if ((entry >> 24) != 0xFF) return true;
    }
    return false;
}

StreamAlpha AlphaOfCodec(AVCodecID codec, bool carries) {
    if (!carries) return StreamAlpha::kNone;
    return codec == AV_CODEC_ID_EXR ? StreamAlpha::kPremultiplied : StreamAlpha::kStraight;
}

RowAlpha RowAlphaFor(const AVFrame* picture, StreamAlpha stream) {
    switch (stream) {
        case StreamAlpha::kStraight: return RowAlpha::kPremultiply;
        case StreamAlpha::kPremultiplied: return RowAlpha::kLimit;
        case StreamAlpha::kNone: break;
    }
    return PictureHasAlpha(picture) ? RowAlpha::kOverBlack : RowAlpha::kKeep;
}

}  // namespace moxrt::media
