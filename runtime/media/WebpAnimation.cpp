// libwebp's demuxer and animation decoder. The demuxer parses the whole file before the
// decoder exists, so a cut or damaged chunk fails the open with a message; a picture
// whose data does not decode fails its own read.
#include "media/WebpAnimation.h"
#include <webp/demux.h>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <numeric>
#include "compat/path.h"
#include "mox/IMoxMedia.h"
#include "mox/MoxCommon.h"
#include "mox/MoxFrmRateCalc.h"
#include "mox/MoxResults.h"

namespace moxrt::media {
namespace {
// Checked against the size on disk before the buffer is allocated, so an oversized file is turned
// away without a read.
constexpr std::uint64_t kMaxFileBytes = std::uint64_t{1} << 30;    // the file is held whole
// 67,108,864 pixels, such as 8192 x 8192. One BGRA canvas of that size takes 256 MiB, and the
// decoder keeps two.
constexpr std::int64_t kMaxCanvasPixels = std::int64_t{1} << 26;   // as for decoded pictures
constexpr std::uint32_t kAnimationFlag = 0x02, kAlphaFlag = 0x10;  // VP8X flags

HRESULT Refuse(const std::string& why, std::string* message) {
    if (message) *message = why;
    return MOX_E_MEDIA;
}

// A null message is allowed. The stream is tested only after the resize, so on a failed read bytes
// keeps its new size and the caller has to drop it.
bool ReadWhole(const std::string& path, std::vector<std::uint8_t>* bytes, std::string* message) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(compat::PathFromUtf8(path), ec);
    // ec is tested first because file_size returns the largest possible value on an error, which
    // would otherwise be reported as a file that is too large.
    if (ec || size > kMaxFileBytes) {
        if (message) *message = ec ? "cannot read the file" : "animated WebP larger than 1 GiB";
        return false;
    }
    std::ifstream in(compat::PathFromUtf8(path), std::ios::binary);
    bytes->resize(static_cast<std::size_t>(size));
    if (!in || !in.read(reinterpret_cast<char*>(bytes->data()), static_cast<std::streamsize>(size))) {
        if (message) *message = "cannot read the file";
        return false;
    }
    return true;
}
}  // namespace

bool IsAnimatedWebp(const std::string& path) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(compat::PathFromUtf8(path), ec)) return false;  // never a FIFO
    std::ifstream in(compat::PathFromUtf8(path), std::ios::binary);
    // Byte 20 is the first one after the RIFF header (12 bytes) and the VP8X tag and size (8
    // bytes), and it holds the flags. A shorter file fails the read and counts as not animated.
    std::uint8_t head[21] = {};
    if (!in.read(reinterpret_cast<char*>(head), sizeof head)) return false;
    return std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "WEBPVP8X", 8) == 0 &&
           (head[20] & kAnimationFlag) != 0;
}

// Delays of 40, 5 and 100 ms are shown for 40, 100 and 100 ms. The starts are 0, 400000 and
// 1400000, the finest delay is 40, the rate is 25/1, the duration is 2400000 and the frame count
// is (240 + 20) / 40 = 6.
WebpTiming WebpTiming::FromDelays(const std::vector<int>& delaysMs) {
    WebpTiming t;
    std::int64_t at = 0, finest = 0;
    for (int delay : delaysMs) {
        const std::int64_t shown = delay < kShortestDelayMs ? kShortDelayShownMs : delay;
        t.starts.push_back(at * 10000);
        at += shown;
        finest = finest == 0 ? shown : std::min(finest, shown);
    }
    // Still 0 only when there were no delays, as each shown time is at least 11 ms. This keeps the
    // divisions below from dividing by zero.
    if (finest == 0) finest = kShortDelayShownMs;
    // Reducing the fraction keeps the rate exact: a finest delay of 70 ms gives 100/7.
    const auto divisor = std::gcd<std::int64_t>(1000, finest);
    t.rate = MoxRational{static_cast<std::int32_t>(1000 / divisor), static_cast<std::int32_t>(finest / divisor)};
    t.duration = at * 10000;
    t.frameCount = static_cast<std::int32_t>(std::clamp<std::int64_t>((at + finest / 2) / finest, 1, 0x7FFFFFFE));
    // PictureAt and its callers index starts, so it has at least one entry even without delays.
    if (t.starts.empty()) t.starts.push_back(0);
    return t;
}

std::int32_t WebpTiming::PictureAt(std::int32_t frame) const {
    const double fps = MoxFps(rate);
    const std::int64_t start = FrameNumberToPTS(frame, fps);
    const std::int64_t bound = start + (FrameNumberToPTS(frame + 1, fps) - start) / 2;
    // upper_bound finds the first start past the bound, and the picture before it is the one
    // shown. With starts 0, 400000 and 1400000 at 25 fps, frame 2 has the bound 1000000 and shows
    // picture 1. Frames past the last start stay on the last picture.
    const auto after = std::upper_bound(starts.begin(), starts.end(), bound);
    return static_cast<std::int32_t>(std::max<std::ptrdiff_t>(after - starts.begin() - 1, 0));
}

WebpAnimation::~WebpAnimation() { Close(); }

// The decoder goes before the bytes because it reads from them without a copy. Swapping with an
// empty vector gives the memory back, where clear() would keep the capacity. Calling this again is
// harmless.
void WebpAnimation::Close() {
    if (m_decoder) WebPAnimDecoderDelete(m_decoder);
    m_decoder = nullptr;
    std::vector<std::uint8_t>().swap(m_bytes);
    m_position = 0;
}

HRESULT WebpAnimation::Open(const std::string& path, std::string* message) {
    Close();
    if (!ReadWhole(path, &m_bytes, message)) return MOX_E_MEDIA;
    // Only a view of m_bytes: the vector must not be resized or freed while the demuxer or the
    // decoder lives.
    const WebPData data{m_bytes.data(), m_bytes.size()};
    WebPDemuxer* demux = WebPDemux(&data);  // the whole file: a cut chunk fails here
    if (!demux) {
        Close();
        return Refuse("not a readable animated WebP (cut short or damaged)", message);
    }
    const std::uint32_t flags = WebPDemuxGetI(demux, WEBP_FF_FORMAT_FLAGS);
    m_width = static_cast<std::int32_t>(WebPDemuxGetI(demux, WEBP_FF_CANVAS_WIDTH));
    m_height = static_cast<std::int32_t>(WebPDemuxGetI(demux, WEBP_FF_CANVAS_HEIGHT));
    m_bAlpha = (flags & kAlphaFlag) != 0;
    m_delays.clear();
    WebPIterator it;
    // libwebp numbers frames from 1; asking for 0 would give the last one.
    if (WebPDemuxGetFrame(demux, 1, &it)) {
        do {
            m_delays.push_back(it.duration);
            const bool covers = it.x_offset == 0 && it.y_offset == 0 && it.width == m_width && it.height == m_height;
            m_bAlpha = m_bAlpha || it.has_alpha || !covers;
        } while (WebPDemuxNextFrame(&it));
        // The iterator belongs to the demuxer, so it is released before the demuxer is deleted.
        WebPDemuxReleaseIterator(&it);
    }
    WebPDemuxDelete(demux);
    if (m_delays.empty()) {
        Close();
        return Refuse("animated WebP without pictures", message);
    }
    // The product is taken in 64 bits, since two large sides would overflow 32.
    if (m_width <= 0 || m_height <= 0 || std::int64_t{m_width} * m_height > kMaxCanvasPixels) {
        Close();
        return Refuse("animated WebP of an unusable size", message);
    }
    WebPAnimDecoderOptions options;
    if (!WebPAnimDecoderOptionsInit(&options)) return Refuse("libwebp refuses its own options", message);
    options.color_mode = MODE_bgrA;  // premultiplied BGRA, what the reader hands on
    options.use_threads = 0;
    m_decoder = WebPAnimDecoderNew(&data, &options);
    if (!m_decoder) {
        Close();
        return Refuse("not a readable animated WebP", message);
    }
    return S_OK;
}

// A 1920 x 1080 canvas adds 16,588,800 bytes to the file's size.
std::uint64_t WebpAnimation::Bytes() const {
    // The file, the decoder's canvas and the canvas before it.
    return m_bytes.size() + std::uint64_t{2} * static_cast<std::uint64_t>(m_width) * m_height * 4;
}

HRESULT WebpAnimation::Next(const std::uint8_t** canvas, std::string* message) {
    if (!m_decoder || !WebPAnimDecoderHasMoreFrames(m_decoder))
        return Refuse("no picture " + std::to_string(m_position) + " in the animated WebP", message);
    // The canvas belongs to the decoder, which draws the next picture over it. The timestamp is
    // not used: times come from the delays gathered in Open.
    std::uint8_t* out = nullptr;
    int timestamp = 0;
    if (!WebPAnimDecoderGetNext(m_decoder, &out, &timestamp) || !out) {
        // The decoder cannot go on past a picture that failed: start again next time.
        Rewind();
        return Refuse("picture " + std::to_string(m_position) + " of the animated WebP does not decode", message);
    }
    *canvas = out;
    ++m_position;
    return S_OK;
}

// Going back is the only way to an earlier picture: after this, picture 5 takes six calls of Next.
void WebpAnimation::Rewind() {
    if (m_decoder) WebPAnimDecoderReset(m_decoder);
    m_position = 0;
}

HRESULT DescribeWebpAnimation(const std::string& path, FileDesc* file, std::string* message) {
    WebpAnimation animation;
    HRESULT hr = animation.Open(path, message);
    const std::uint8_t* canvas = nullptr;
    // Decoding one picture here turns away a file whose chunks parse but whose first picture does
    // not decode. *file is written only after this has succeeded.
    if (SUCCEEDED(hr)) hr = animation.Next(&canvas, message);
    if (FAILED(hr)) return hr;
    const WebpTiming timing = WebpTiming::FromDelays(animation.Delays());
    StreamDesc d;
    d.type = MoxStreamType::kStreamType_Video;
    d.codecId = AV_CODEC_ID_WEBP;
    d.fourCC = 0;
    d.state = CodecState::kUsable;
    d.name = "webp";
    d.description = "WebP animation (libwebp)";
    d.width = animation.Width();
    d.height = animation.Height();
    d.rate = timing.rate;
    d.frameCount = timing.frameCount;
    d.duration = timing.duration;
    d.colour = ResolveColour(AVCOL_SPC_RGB, AVCOL_RANGE_JPEG, AVCOL_PRI_UNSPECIFIED, AVCOL_TRC_UNSPECIFIED,
                             AV_PIX_FMT_BGRA, d.height);
    d.fieldOrder = AV_FIELD_PROGRESSIVE;
    // Matches the MODE_bgrA output chosen in Open, whose colours are already multiplied by alpha.
    d.alpha = animation.HasAlpha() ? StreamAlpha::kPremultiplied : StreamAlpha::kNone;
    // The stream builds its own WebpTiming from these delays, so its picture times agree with the
    // rate and frame count given here.
    d.pictureDelays = animation.Delays();
    SetRotation(&d, 0, PictureSettings{});
    *file = FileDesc{};
    file->streams.push_back(d);
    file->containerFourCC = 0x70626577;  // "webp", as the demuxer name of a still WebP packs
    file->fileType = FileType::kVideoFile;
    file->firstVideo = 0;
    file->webpAnimation = true;
    return S_OK;
}

}  // namespace moxrt::media
