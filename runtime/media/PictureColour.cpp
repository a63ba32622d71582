// The one rule for a picture's colour: follow what the stream states where swscale can
// convert it, guess the way players do where it is silent, and say why when a stated
// value had to be replaced.
#include "media/PictureColour.h"
#include <algorithm>
#include <iterator>
extern "C" {
#include <libavutil/pixdesc.h>
}

namespace moxrt::media {
namespace {

// The matrices libswscale has coefficients for.
const AVColorSpace kConvertible[] = {AVCOL_SPC_BT709,     AVCOL_SPC_FCC,        AVCOL_SPC_BT470BG,  AVCOL_SPC_SMPTE170M,
                                     AVCOL_SPC_SMPTE240M, AVCOL_SPC_BT2020_NCL, AVCOL_SPC_BT2020_CL};

const AVPixelFormat kFullRangeYuv[] = {AV_PIX_FMT_YUVJ420P, AV_PIX_FMT_YUVJ422P, AV_PIX_FMT_YUVJ444P,
                                       AV_PIX_FMT_YUVJ440P, AV_PIX_FMT_YUVJ411P};

template <class T, std::size_t N>
bool Contains(const T (&list)[N], T value) {
    return std::find(std::begin(list), std::end(list), value) != std::end(list);
}

// BT.2020 primaries decide before the height is looked at; otherwise 576 lines still gives SMPTE
// 170M and 577 gives BT.709.
AVColorSpace GuessMatrix(AVColorPrimaries primaries, int height) {
    if (primaries == AVCOL_PRI_BT2020) return AVCOL_SPC_BT2020_NCL;
    return height > 576 ? AVCOL_SPC_BT709 : AVCOL_SPC_SMPTE170M;
}

// Assigns *why instead of appending to it, so it has to run before ResolveRange, which adds its
// own reason after a "; ".
AVColorSpace ResolveMatrix(int stated, AVColorPrimaries primaries, int height, std::string* why) {
    auto matrix = static_cast<AVColorSpace>(stated);
    // BT.2020 CL is listed as convertible so that it reaches this swap for NCL instead of the
    // guess; no reason is recorded for the swap.
    if (Contains(kConvertible, matrix)) return matrix == AVCOL_SPC_BT2020_CL ? AVCOL_SPC_BT2020_NCL : matrix;
    // A stated RGB matrix (0) on a YUV picture ends up here, giving "matrix 0 cannot convert this
    // picture"; an unspecified one goes on to the guess silently.
    if (matrix != AVCOL_SPC_UNSPECIFIED) *why = "matrix " + std::to_string(stated) + " cannot convert this picture";
    return GuessMatrix(primaries, height);
}

AVColorRange ResolveRange(int stated, bool fullOnly, std::string* why) {
    auto range = static_cast<AVColorRange>(stated);
    if (fullOnly) {
        // Only a stated limited range contradicts the format; an unspecified or unknown value
        // becomes full without a reason.
        if (range == AVCOL_RANGE_MPEG)
            *why += (why->empty() ? "" : "; ") + std::string("limited range on a full-range format");
        return AVCOL_RANGE_JPEG;
    }
    if (range == AVCOL_RANGE_MPEG || range == AVCOL_RANGE_JPEG) return range;
    if (range != AVCOL_RANGE_UNSPECIFIED)
        *why += (why->empty() ? "" : "; ") + std::string("range ") + std::to_string(stated) + " is unknown";
    return AVCOL_RANGE_MPEG;
}

// Primaries and transfer both use 2 for unspecified, which lets one template serve the two enums.
// A negative value, or one at or past count, becomes 2; unassigned numbers below count pass
// through unchanged.
template <class T>
T Known(int value, T count) {
    return value >= 0 && value < static_cast<int>(count) ? static_cast<T>(value) : static_cast<T>(2);  // 2: unspecified
}

// FFmpeg's name functions return null for a value they have no name for, and a std::string must
// not be built from null.
std::string NameOr(const char* name) { return name ? name : "unspecified"; }

}  // namespace

bool IsYuvFormat(AVPixelFormat format) {
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(format);
    if (!d || d->nb_components < 3) return false;
    if (d->flags & (AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_PAL | AV_PIX_FMT_FLAG_HWACCEL | AV_PIX_FMT_FLAG_BAYER))
        return false;
    // XYZ pictures have three components, as YUV ones do, so they are told apart by the name's
    // prefix.
    return std::string(d->name).rfind("xyz", 0) != 0;
}

PictureColour ResolveColour(int matrix, int range, int primaries, int transfer, AVPixelFormat format, int height) {
    PictureColour c;
    c.primaries = Known(primaries, AVCOL_PRI_NB);
    c.transfer = Known(transfer, AVCOL_TRC_NB);
    // The stated matrix and range are ignored here and fallback stays empty. A format without a
    // descriptor, such as AV_PIX_FMT_NONE, also takes this branch.
    if (!IsYuvFormat(format)) {  // RGB, grey and palette pictures need no matrix
        c.matrix = AVCOL_SPC_RGB;
        c.range = AVCOL_RANGE_JPEG;
        return c;
    }
    c.matrix = ResolveMatrix(matrix, c.primaries, height, &c.fallback);
    c.range = ResolveRange(range, Contains(kFullRangeYuv, format), &c.fallback);
    return c;
}

PictureColour ColourOf(const AVFrame* f) {
    return ResolveColour(f->colorspace, f->color_range, f->color_primaries, f->color_trc,
                         static_cast<AVPixelFormat>(f->format), f->height);
}

PictureColour ColourOf(const AVCodecParameters* p) {
    return ResolveColour(p->color_space, p->color_range, p->color_primaries, p->color_trc,
                         static_cast<AVPixelFormat>(p->format), p->height);
}

std::string MatrixName(const PictureColour& c) { return NameOr(av_color_space_name(c.matrix)); }
std::string RangeName(const PictureColour& c) { return NameOr(av_color_range_name(c.range)); }
std::string PrimariesName(const PictureColour& c) { return NameOr(av_color_primaries_name(c.primaries)); }
std::string TransferName(const PictureColour& c) { return NameOr(av_color_transfer_name(c.transfer)); }

}  // namespace moxrt::media
