// Picture conversion to 32-bit BGRA at any size, written straight into the caller's
// rows; the converter is kept while source and destination formats stay the same. Large
// pictures are converted in bands of rows on several cores at once.
#pragma once
#include <cstdint>
#include <vector>
#include "media/AvUtil.h"
#include "media/PictureAlpha.h"
#include "media/PictureColour.h"
#include "media/PictureGeometry.h"

namespace moxrt::media {

/// Destination rows of a BGRA picture.
struct BgraTarget {
    std::uint8_t* bits = nullptr;
    std::int32_t stride = 0;  ///< bytes per row
    std::int32_t width = 0;
    std::int32_t height = 0;
};

class Scaler {
public:
    /// Converts (and scales) frame into target with the frame's own colour description,
    /// turned upright by its display rotation (target is the upright size). Fails without
    /// writing when the frame or target is unusable.
    HRESULT Convert(const AVFrame* frame, const BgraTarget& target);
    /// Whether stated rotations are applied (on by default).
    void SetSettings(const PictureSettings& settings) { m_settings = settings; }
    /// The alpha of the stream whose pictures are converted (PictureAlpha.h): for a stream
    /// with alpha each picture comes out premultiplied; none (the default) converts as
    /// always, a picture that carries alpha anyway shown over opaque black.
    void SetAlpha(StreamAlpha alpha) { m_alpha = alpha; }
    StreamAlpha Alpha() const { return m_alpha; }
    /// The upright size of a picture as Convert turns it.
    void UprightSize(const AVFrame* frame, int* width, int* height) const;
    /// Converts raw planes of the given format and size (colour as ResolveColour guesses
    /// for a stream that states nothing; alpha as `alpha` says, whatever SetAlpha said).
    HRESULT Convert(const std::uint8_t* const planes[4], const int strides[4], AVPixelFormat format, int width,
                    int height, const BgraTarget& target, RowAlpha alpha = RowAlpha::kKeep);
    /// Lets go of the converter (its threads) and its buffers; the next Convert builds
    /// them again.
    void Release();
    /// Number of conversions made (counts for tests and benchmarks).
    std::int64_t Conversions() const { return m_nConversions; }

private:
    static constexpr int kBlockPixels = 16;
    static constexpr std::uintptr_t kAlign = 64;
    /// `frame`, when given, holds the planes (and lets the conversion run in bands).
    HRESULT Convert(const AVFrame* frame, const std::uint8_t* const planes[4], const int strides[4],
                    AVPixelFormat format, int width, int height, const PictureColour& colour, RowAlpha alpha,
                    const BgraTarget& target);
    HRESULT Rebuild(AVPixelFormat format, int width, int height, const PictureColour& colour, bool alpha,
                    const BgraTarget& target);
    HRESULT ConvertTurned(const AVFrame* frame, const PictureColour& colour, RowAlpha alpha, int turns,
                          const BgraTarget& target);
    static bool DirectlyWritable(const BgraTarget& target);
    HRESULT ScaleViaScratch(const AVFrame* frame, const std::uint8_t* const planes[4], const int strides[4], int height,
                            RowAlpha alpha, const BgraTarget& target);
    HRESULT Scale(const AVFrame* frame, const std::uint8_t* const planes[4], const int strides[4], int height,
                  RowAlpha alpha, const BgraTarget& target);
    HRESULT ScaleInSlices(const std::uint8_t* const planes[4], const int strides[4], int height, RowAlpha alpha,
                          const BgraTarget& target);
    HRESULT ScaleInBands(const AVFrame* frame, const BgraTarget& target);
    static int BandThreads(int width, int height, bool fast);

    SwsPtr m_sws;
    std::vector<std::uint8_t> m_scratch;  // rows for targets the converter may not write into directly
    std::vector<std::uint8_t> m_turned;   // a rotated picture before it is turned upright
    PictureSettings m_settings;
    StreamAlpha m_alpha = StreamAlpha::kNone;
    AVPixelFormat m_srcFormat = AV_PIX_FMT_NONE;
    int m_srcW = 0, m_srcH = 0, m_dstW = 0, m_dstH = 0;
    int m_threads = 1;        // threads of the converter (1: the caller's thread only)
    bool m_bFolding = false;  // the converter was built for pictures whose alpha is applied
    PictureColour m_colour;
    std::int64_t m_nConversions = 0;
};

}  // namespace moxrt::media
