// Still decoding through the same guarded demux-and-decode path as media files (so a
// still cannot reach other files or protocols), fitted into the output size.
#include "media/TimelapseImages.h"
#include <algorithm>
#include "compat/text.h"
#include "mox/IMoxMedia.h"
#include "mox/MoxLogger.h"
#include "mox/MoxResults.h"

namespace moxrt::media {
namespace {

constexpr std::int32_t kMaxSide = 16384;
constexpr std::int64_t kCacheBytes = std::int64_t{512} << 20;  // the still cache never holds more
constexpr std::int32_t kScanStills = 64;                       // stills the open tries before it gives up

/// The largest rectangle of the picture's aspect inside the output, centred.
void FitInside(int srcW, int srcH, const MoxSize& out, int* x, int* y, int* w, int* h) {
    double scale = std::min(static_cast<double>(out.cx) / srcW, static_cast<double>(out.cy) / srcH);
    *w = std::clamp(static_cast<int>(srcW * scale + 0.5), 1, out.cx);
    *h = std::clamp(static_cast<int>(srcH * scale + 0.5), 1, out.cy);
    *x = (out.cx - *w) / 2;
    *y = (out.cy - *h) / 2;
}

// Around a fitted still: opaque black, or for a sequence with alpha nothing at all
// (premultiplied 0, 0, 0, 0), so what lies beneath shows there.
void FillBackground(BgraPicture* p, bool transparent) {
    const std::uint8_t alpha = transparent ? 0 : 0xFF;
    for (std::size_t i = 0; i < p->bits.size(); i += 4) {
        p->bits[i] = p->bits[i + 1] = p->bits[i + 2] = 0;
        p->bits[i + 3] = alpha;
    }
}

}  // namespace

HRESULT TimelapseImages::Open(std::vector<std::string> files, const TimelapseSettings& settings,
                              std::shared_ptr<StreamCounters> counters, std::string* message) {
    m_files = std::move(files);
    m_settings = settings;
    m_counters = counters ? std::move(counters) : std::make_shared<StreamCounters>();
    m_scaler.SetSettings(settings.picture);
    // The first still that decodes gives the codec and the size; the ones before it are
    // left to Get (which logs them). A folder where none of the first kScanStills decodes
    // fails to open.
    const std::int32_t scan = std::min(Count(), kScanStills);
    std::string first;
    for (std::int32_t i = 0; i < scan; ++i) {
        std::string why;
        HRESULT hr = ProbeStill(i, &why);
        if (hr == E_OUTOFMEMORY) return hr;
        if (SUCCEEDED(hr)) {
            m_firstReadable = i;
            std::int64_t stillBytes = std::int64_t{m_size.cx} * m_size.cy * 4;
            m_settings.cache = static_cast<std::int32_t>(
                std::clamp<std::int64_t>(kCacheBytes / stillBytes, 1, m_settings.cache));
            return S_OK;
        }
        if (i == 0) first = why;
    }
    if (message) {
        *message = "no readable still";
        *message += scan < Count() ? " among the first " + std::to_string(scan) : " in the folder";
        *message += ": " + first;
    }
    return MOX_E_MEDIA;
}

// Probes still i (its codec and, for a 0x0 setting, the output size) and decodes it: only
// a still that decodes makes the sequence readable.
HRESULT TimelapseImages::ProbeStill(std::int32_t index, std::string* message) {
    const std::string& path = m_files[static_cast<std::size_t>(index)];
    MediaInput probe;
    HRESULT hr = probe.Open(MediaSource{path, nullptr}, true, message);
    if (FAILED(hr)) {
        if (message) *message += " (" + path + ")";
        return hr;
    }
    FileDesc desc = DescribeFile(probe.Get(), m_settings.picture);
    if (desc.firstVideo < 0) {
        if (message) *message = "not an image: " + path;
        return MOX_E_MEDIA;
    }
    m_first = desc.streams[static_cast<std::size_t>(desc.firstVideo)];
    ReadFirstPicture(MediaSource{path, nullptr}, m_settings.picture, desc, &m_first);
    // The first readable still says whether the sequence carries alpha; a still with
    // alpha in a sequence without shows over opaque black.
    m_scaler.SetAlpha(m_first.alpha);
    const MoxSize& want = m_settings.size;
    m_size = want.cx > 0 && want.cy > 0 ? want : MoxSize{m_first.width, m_first.height};
    if (m_size.cx <= 0 || m_size.cy <= 0 || m_size.cx > kMaxSide || m_size.cy > kMaxSide) {
        if (message) *message = "unusable image size in " + path;
        return MOX_E_MEDIA;
    }
    BgraPicture picture;
    hr = Decode(path, &picture, message);
    if (FAILED(hr)) return hr;
    m_cache.emplace_front(index, std::move(picture));
    return S_OK;
}

StreamDesc TimelapseImages::Describe() const {
    StreamDesc d = m_first;
    d.index = 0;
    d.type = MoxStreamType::kStreamType_Video;
    d.width = m_size.cx;
    d.height = m_size.cy;
    d.rate = m_settings.framerate;
    d.frameCount = Count();
    d.duration = av_rescale(Count(), 10000000 * m_settings.framerate.den, m_settings.framerate.num);
    d.bitrate = 0;
    return d;
}

HRESULT TimelapseImages::Decode(const std::string& path, BgraPicture* out, std::string* message) {
    StreamDecoder decoder;
    HRESULT hr = decoder.Open(MediaSource{path, nullptr}, 0, nullptr, m_counters, message);
    FramePtr frame = NewFrame();
    if (SUCCEEDED(hr) && !frame) hr = E_OUTOFMEMORY;
    if (SUCCEEDED(hr)) hr = decoder.Receive(frame.get());
    if (hr == S_FALSE) {
        if (message) *message = "no picture";
        hr = MOX_E_MEDIA;
    }
    if (FAILED(hr)) {
        if (message) *message += " (" + path + ")";
        return hr;
    }
    out->width = m_size.cx;
    out->height = m_size.cy;
    out->bits.assign(static_cast<std::size_t>(m_size.cx) * m_size.cy * 4, 0);
    FillBackground(out, HasAlpha());
    int x = 0, y = 0, w = 0, h = 0;
    int uprightW = 0, uprightH = 0;
    m_scaler.UprightSize(frame.get(), &uprightW, &uprightH);
    FitInside(uprightW, uprightH, m_size, &x, &y, &w, &h);
    BgraTarget target{out->bits.data() + (static_cast<std::size_t>(y) * m_size.cx + x) * 4, m_size.cx * 4, w, h};
    hr = m_scaler.Convert(frame.get(), target);
    if (SUCCEEDED(hr)) m_counters->converted.fetch_add(1, std::memory_order_relaxed);
    return hr;
}

HRESULT TimelapseImages::Get(std::int32_t index, const BgraPicture** out, std::string* message) {
    index = std::clamp(index, 0, Count() - 1);
    HRESULT hr = GetExact(index, out, message);
    if (SUCCEEDED(hr) || hr == E_OUTOFMEMORY) return hr;
    // The same answer in any order of reads: the nearest readable still before it.
    for (std::int32_t before = index - 1; before >= 0; --before)
        if (SUCCEEDED(GetExact(before, out, nullptr))) return S_OK;
    // None before it: the stills before the first readable one show that one.
    if (index < m_firstReadable && SUCCEEDED(GetExact(m_firstReadable, out, nullptr))) return S_OK;
    return hr;
}

HRESULT TimelapseImages::GetExact(std::int32_t index, const BgraPicture** out, std::string* message) {
    if (m_unreadable.count(index)) {
        if (message) *message = "unreadable still (" + m_files[static_cast<std::size_t>(index)] + ")";
        return MOX_E_MEDIA;
    }
    auto hit = std::find_if(m_cache.begin(), m_cache.end(), [index](const auto& e) { return e.first == index; });
    if (hit != m_cache.end()) {
        m_cache.splice(m_cache.begin(), m_cache, hit);
        *out = &m_cache.front().second;
        return S_OK;
    }
    BgraPicture picture;
    if (static_cast<std::int32_t>(m_cache.size()) >= m_settings.cache) {
        picture = std::move(m_cache.back().second);  // reuse the oldest buffer
        m_cache.pop_back();
    }
    std::string why;
    HRESULT hr = Decode(m_files[static_cast<std::size_t>(index)], &picture, &why);
    if (FAILED(hr)) {
        if (message) *message = why;
        if (hr == E_OUTOFMEMORY) return hr;
        m_unreadable.insert(index);
        MOX_LOG(MoxLogLevel::kWarning, L"timelapse: %s; the still before it is shown", compat::FromUtf8(why).c_str());
        return hr;
    }
    m_cache.emplace_front(index, std::move(picture));
    *out = &m_cache.front().second;
    return S_OK;
}

}  // namespace moxrt::media
