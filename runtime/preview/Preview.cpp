// The preview object's life cycle and argument checks; the work is in KeyframeDecoder,
// Peaks and Timecode.
#include "preview/Preview.h"
#include <algorithm>
#include <cwchar>
#include "compat/text.h"
#include "core/ClassTable.h"
#include "media/AudioDecoder.h"
#include "media/Timecode.h"
#include "mox/MoxGuard.h"
#include "mox/MoxGuids.h"
#include "mox/MoxLogger.h"
#include "mox/MoxPtr.h"
#include "mox/MoxResults.h"
#include "preview/Peaks.h"

namespace moxrt::preview {
namespace {
// The refusal messages in MakeThumbnails spell out 4096 as text, so a change to either limit has
// to be made there too.
constexpr std::int32_t kMaxThumbnails = 4096;
constexpr std::int32_t kMaxThumbnailSide = 4096;

// Cuts the text to fit and still returns S_OK; the result is terminated in every successful case.
// Refusing count 0 first keeps count - 1 from wrapping round. A count of 4 turns "01:00:00:00"
// into "01:".
HRESULT CopyText(const std::wstring& text, wchar_t* buffer, std::uint32_t count) {
    if (!buffer || count == 0) return E_INVALIDARG;
    std::size_t n = std::min<std::size_t>(text.size(), count - 1);
    std::wmemcpy(buffer, text.data(), n);
    buffer[n] = L'\0';
    return S_OK;
}

/// The end of a stream's sound in 100 ns from time zero: its start (late sound starts
/// late) plus its own duration, or the container's end where the stream gives none.
std::int64_t SoundEnd(const AVFormatContext* fmt, const AVStream* st, const media::StreamDesc& desc,
                      std::int64_t timeZero) {
    // The container's times are in microseconds, hence the factor 10; the upper bound keeps that
    // multiplication from overflowing.
    if (st->duration == AV_NOPTS_VALUE && fmt->duration != AV_NOPTS_VALUE && fmt->duration > 0 &&
        fmt->duration < INT64_MAX / 10) {
        std::int64_t start = fmt->start_time != AV_NOPTS_VALUE ? fmt->start_time * 10 : timeZero;
        return std::max<std::int64_t>(0, start + fmt->duration * 10 - timeZero);
    }
    // A missing start counts as timeZero, so the difference is 0. With timeZero 0, a stream
    // starting at 10,000,000 and lasting 50,000,000 ends at 60,000,000, not at 50,000,000.
    std::int64_t start = st->start_time != AV_NOPTS_VALUE ? media::To100ns(st->start_time, st->time_base) : timeZero;
    return std::max<std::int64_t>(0, start - timeZero + desc.duration);
}
}  // namespace

// Both ids yield the same pointer; no reference is taken here.
void* CMoxPreview::Answer(REFIID iid) {
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IMoxPreview)) return static_cast<IMoxPreview*>(this);
    return nullptr;
}

// Needs m_lock held by the caller, since it reads m_source and writes m_error. It hands hr back so
// that a check can record and return in one statement. Success never clears m_error: the text
// stays that of the last recorded failure.
HRESULT CMoxPreview::Fail(HRESULT hr, const std::string& message) {
    m_error = compat::FromUtf8(message + (m_source.path.empty() ? "" : " (" + m_source.path + ")"));
    MOX_LOG(MoxLogLevel::kError, L"preview: %s [0x%x]", m_error.c_str(), static_cast<unsigned>(hr));
    return hr;
}

HRESULT CMoxPreview::Open(const wchar_t* path) {
    return MoxGuarded([&] {
        std::lock_guard<std::mutex> hold(m_lock);
        // Everything of the previous file goes before the path is even checked, so a failed Open
        // leaves no file open. Clearing m_source also keeps the old path out of the "no path
        // given" message.
        m_probe.reset();
        m_keyframes.reset();
        m_file = media::FileDesc{};
        m_info = MoxPreviewInfo{};
        m_timecode.clear();
        m_source = media::MediaSource{};
        if (!path || !*path) return Fail(E_INVALIDARG, "no path given");
        return OpenFile(compat::ToUtf8(path));
    });
}

HRESULT CMoxPreview::OpenFile(const std::string& path) {
    // Set before probing so that Fail can name the file.
    m_source = media::MediaSource{path, nullptr};
    auto probe = std::make_unique<media::MediaInput>();
    std::string message;
    HRESULT hr = probe->Open(m_source, true, &message);
    if (FAILED(hr)) return Fail(hr, message);
    media::FileDesc file = media::DescribeFile(probe->Get());
    if (file.firstVideo < 0 && file.firstAudio < 0) return Fail(MOX_E_MEDIA, "no video or audio stream");
    m_info.hasVideo = file.firstVideo >= 0;
    m_info.hasAudio = file.firstAudio >= 0;
    for (const media::StreamDesc& s : file.streams) {
        if (s.index == file.firstVideo) {
            m_info.width = s.width;
            m_info.height = s.height;
            m_info.videoDuration = s.duration;
        } else if (s.index == file.firstAudio) {
            // The sound's end rather than its bare duration, because MakePeaks uses this figure as
            // the limit of times counted from time zero.
            m_info.audioDuration = SoundEnd(probe->Get(), probe->Get()->streams[s.index], s, file.timeZero);
        }
    }
    m_timecode = media::StartTimecode(m_source, probe->Get());
    m_file = std::move(file);
    // Stored last: a non-null m_probe is what the other methods take as "a file is open", so a
    // failure above leaves them refusing even though m_info may be partly filled.
    m_probe = std::move(probe);
    return S_OK;
}

// The pointer belongs to the probe's context and dies with it at the next Open. Callers check
// m_probe and hasVideo or hasAudio first, which rules out a negative index.
const AVCodecParameters* CMoxPreview::Params(int index) const { return m_probe->Get()->streams[index]->codecpar; }

HRESULT CMoxPreview::GetLastErrorText(wchar_t* buffer, std::uint32_t count) {
    return MoxGuarded([&] {
        std::lock_guard<std::mutex> hold(m_lock);
        // A bad buffer is not passed to Fail, so the stored text survives for another try.
        return CopyText(m_error, buffer, count);
    });
}

HRESULT CMoxPreview::GetInfo(MoxPreviewInfo* out) {
    if (!out) return E_POINTER;
    std::lock_guard<std::mutex> hold(m_lock);
    if (!m_probe) return Fail(E_FAIL, "no file is open");
    *out = m_info;
    return S_OK;
}

HRESULT CMoxPreview::GetThumbnails(const std::int64_t* times, std::int32_t count, std::int32_t width,
                                   std::int32_t height, std::uint8_t* bgra, std::int32_t stride, std::int64_t* shown) {
    if (!times || !bgra) return E_POINTER;
    return MoxGuarded([&] {
        std::lock_guard<std::mutex> hold(m_lock);
        return MakeThumbnails(times, count, width, height, bgra, stride, shown);
    });
}

HRESULT CMoxPreview::MakeThumbnails(const std::int64_t* times, std::int32_t count, std::int32_t width,
                                    std::int32_t height, std::uint8_t* bgra, std::int32_t stride, std::int64_t* shown) {
    if (!m_probe) return Fail(E_FAIL, "no file is open");
    if (!m_info.hasVideo) return Fail(MOX_E_MEDIA, "no video stream");
    if (count < 1 || count > kMaxThumbnails)
        return Fail(E_INVALIDARG, "thumbnail count " + std::to_string(count) + " is outside 1..4096");
    // Dividing the stride also refuses negative ones. For width 160, a stride of 639 gives 159 and
    // is refused, while 640 passes.
    if (width < 1 || height < 1 || width > kMaxThumbnailSide || height > kMaxThumbnailSide || stride / 4 < width)
        return Fail(E_INVALIDARG, "thumbnail size " + std::to_string(width) + "x" + std::to_string(height) +
                                      " (stride " + std::to_string(stride) +
                                      ") is outside 1..4096 or wider than its rows");
    std::string message;
    // Made on the first request and kept for later ones until the next Open. It reaches the member
    // only once opened, so a failed attempt is repeated by the next call.
    if (!m_keyframes) {
        auto keyframes = std::make_unique<KeyframeDecoder>();
        HRESULT hr = keyframes->Open(m_source, m_file.firstVideo, Params(m_file.firstVideo), m_file.timeZero, &message);
        if (FAILED(hr)) return Fail(hr, message);
        m_keyframes = std::move(keyframes);
    }
    std::vector<ThumbRequest> requests(static_cast<std::size_t>(count));
    // Pictures lie one after another in bgra, which must hold count * height * stride bytes. At 90
    // rows of 640 bytes each takes 57,600, so the third starts at byte 115,200.
    const std::size_t picture = static_cast<std::size_t>(height) * static_cast<std::size_t>(stride);
    for (std::size_t i = 0; i < requests.size(); ++i)
        requests[i] = ThumbRequest{std::max<std::int64_t>(0, times[i]),
                                   media::BgraTarget{bgra + i * picture, stride, width, height}, -1};
    HRESULT hr = m_keyframes->Decode(&requests, &message);
    if (FAILED(hr)) return Fail(hr, message);
    // One request without a decodable keyframe turns the result into S_FALSE; its shown time of -1
    // tells which.
    bool all = true;
    for (std::size_t i = 0; i < requests.size(); ++i) {
        if (shown) shown[i] = requests[i].shown;
        all = all && requests[i].shown >= 0;
    }
    return all ? S_OK : S_FALSE;
}

HRESULT CMoxPreview::GetPeaks(std::int64_t start, std::int64_t end, std::int32_t buckets, MoxPeak* out) {
    if (!out) return E_POINTER;
    return MoxGuarded([&] {
        std::lock_guard<std::mutex> hold(m_lock);
        return MakePeaks(start, end, buckets, out);
    });
}

HRESULT CMoxPreview::MakePeaks(std::int64_t start, std::int64_t end, std::int32_t buckets, MoxPeak* out) {
    if (!m_probe) return Fail(E_FAIL, "no file is open");
    if (!m_info.hasAudio) return Fail(MOX_E_MEDIA, "no sound stream");
    // An end of -1 means the whole rest of the sound, and a later end is cut to it.
    if (end == -1 || end > m_info.audioDuration) end = m_info.audioDuration;
    PeakSource sound{m_source,
                     m_file.firstAudio,
                     Params(m_file.firstAudio),
                     m_file.timeZero,
                     media::ByteOffsetOfTime(std::max<std::int64_t>(0, start)),
                     media::ByteOffsetOfTime(end)};
    // The conversion above got a start clamped to 0; the original value is tested here, so a
    // negative start is refused rather than moved.
    if (start < 0 || sound.to <= sound.from)
        return Fail(E_INVALIDARG, "the range " + std::to_string(start) + " .. " + std::to_string(end) +
                                      " holds no sound (the sound lasts " + std::to_string(m_info.audioDuration) +
                                      " x 100 ns)");
    const std::int64_t samples = (sound.to - sound.from) / media::kOutBytesPerSample;
    // With no more buckets than samples, none is empty and left at its inverted starting values.
    // This also refuses a range of 0 samples, by which FoldSamples would divide.
    if (buckets < 1 || buckets > samples)
        return Fail(E_INVALIDARG, std::to_string(buckets) + " buckets: the range has " + std::to_string(samples) +
                                      " samples, and a bucket holds one at least");
    std::string message;
    // After a failure out is not untouched: it holds the starting values or the peaks of the part
    // already read.
    HRESULT hr = ComputePeaks(sound, buckets, out, &message);
    return FAILED(hr) ? Fail(hr, message) : S_OK;
}

HRESULT CMoxPreview::GetTimecode(wchar_t* buffer, std::uint32_t count) {
    return MoxGuarded([&] {
        std::lock_guard<std::mutex> hold(m_lock);
        if (!m_probe) return Fail(E_FAIL, "no file is open");
        // Without a timecode the caller gets an empty string and S_FALSE. The full "HH:MM:SS:FF"
        // needs a count of 12, terminator included.
        HRESULT hr = CopyText(compat::FromUtf8(m_timecode), buffer, count);
        return FAILED(hr) ? hr : m_timecode.empty() ? S_FALSE : S_OK;
    });
}

}  // namespace moxrt::preview

namespace moxrt {
HRESULT CreatePreview(REFIID iid, void** out) { return MoxCreate<preview::CMoxPreview>(iid, out); }
}  // namespace moxrt
