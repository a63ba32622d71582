// Animated WebP, which FFmpeg 5.1 does not decode: libwebp's animation decoder over the
// whole file held in memory, giving each picture as the full canvas in premultiplied
// BGRA. Timed as GIF and APNG are: the frame grid runs at the finest delay, and every
// picture is shown from its own time on.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>
#include "media/FileProbe.h"
#include "mox/MoxTypes.h"

struct WebPAnimDecoder;

namespace moxrt::media {

/// Whether the file at path is a WebP whose header says it is animated (a RIFF "WEBP"
/// with a VP8X chunk carrying the animation flag). Reads 21 bytes of a regular file.
bool IsAnimatedWebp(const std::string& path);

/// The pictures' times on the reader's frame grid.
struct WebpTiming {
    /// Delays of 10 ms or less are shown for 100 ms, as browsers show such GIF delays.
    static constexpr int kShortestDelayMs = 11;
    static constexpr int kShortDelayShownMs = 100;

    std::vector<std::int64_t> starts;  ///< each picture's start, 100 ns from the first's
    MoxRational rate{10, 1};           ///< 1000 / the finest delay, frames per second
    std::int32_t frameCount = 1;       ///< the duration x the rate, rounded (at least 1)
    std::int64_t duration = 0;         ///< 100 ns

    /// From the pictures' delays as the file gives them (ms).
    static WebpTiming FromDelays(const std::vector<int>& delaysMs);
    /// The picture frame n of the grid shows: the last whose start is at most the frame's
    /// start plus half a frame.
    std::int32_t PictureAt(std::int32_t frame) const;
};

class WebpAnimation {
public:
    WebpAnimation() = default;
    ~WebpAnimation();
    WebpAnimation(const WebpAnimation&) = delete;
    WebpAnimation& operator=(const WebpAnimation&) = delete;

    /// Reads the whole file and parses it (every chunk): MOX_E_MEDIA with *message saying
    /// why for a file that is cut, damaged or too large.
    HRESULT Open(const std::string& path, std::string* message);
    /// Lets go of the decoder and the file's bytes.
    void Close();
    bool IsOpen() const { return m_decoder != nullptr; }

    std::int32_t Width() const { return m_width; }
    std::int32_t Height() const { return m_height; }
    /// Whether the pictures may show anything transparent: the header's alpha flag, a
    /// picture with alpha, or one that does not cover the canvas (the canvas starts
    /// transparent).
    bool HasAlpha() const { return m_bAlpha; }
    const std::vector<int>& Delays() const { return m_delays; }
    /// Bytes the open decoder holds (the file and its canvases).
    std::uint64_t Bytes() const;

    /// Decodes the next picture: its canvas (Width() x Height() premultiplied BGRA,
    /// valid until the next call). MOX_E_MEDIA when it does not decode or none is left.
    HRESULT Next(const std::uint8_t** canvas, std::string* message);
    /// Pictures decoded since the start (the index of the next one).
    std::int32_t Position() const { return m_position; }
    /// Back to the first picture.
    void Rewind();

private:
    std::vector<std::uint8_t> m_bytes;
    WebPAnimDecoder* m_decoder = nullptr;
    std::int32_t m_width = 0, m_height = 0, m_position = 0;
    bool m_bAlpha = false;
    std::vector<int> m_delays;
};

/// The description of an animated WebP as one video stream (file type 1), after
/// decoding its first picture; MOX_E_MEDIA with *message for a file that does not read.
HRESULT DescribeWebpAnimation(const std::string& path, FileDesc* file, std::string* message);

}  // namespace moxrt::media
