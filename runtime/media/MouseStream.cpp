// The mouse-track stream object: the track's events are demuxed once, in full, when the
// stream opens (bounded); SeekTo goes to the event in force at a time, ReadSample hands
// out the event there as a MoxMouseSample and moves on to the next.
#include <algorithm>
#include <cstring>
#include <vector>
#include "compat/text.h"
#include "media/DecodedSample.h"
#include "media/MediaStreams.h"
#include "mox/MoxGuard.h"
#include "mox/MoxLogger.h"
#include "mox/MoxMouseText.h"

namespace moxrt::media {
namespace {

/// At most this many events are kept (32 bytes each, a long recording at 1000 Hz).
constexpr std::size_t kMaxEvents = 4u * 1000u * 1000u;
/// Event times beyond this (about 29,000 years) are refused, so the difference of any two
/// kept times, and a duration up to the stream's end, stays inside 64 bits.
constexpr std::int64_t kMaxEventTime = INT64_MAX / 4;

bool InRange(std::int64_t time) { return time >= -kMaxEventTime && time <= kMaxEventTime; }

struct MouseEvent {
    std::int64_t time;  ///< 100 ns from the file's time zero
    MoxMouseSample sample;
};

class CMoxMouseStream final : public CMoxStreamBase {
public:
    explicit CMoxMouseStream(const StreamOpenArgs& args) : CMoxStreamBase(args) {}

    HRESULT Open() {
        MediaInput input;
        std::string message;
        HRESULT hr = input.Open(m_args.source, false, &message);
        if (FAILED(hr)) {
            Fail(message);
            return hr;
        }
        hr = ReadAll(input.Get());
        if (FAILED(hr)) Fail("cannot read the mouse track");
        std::stable_sort(m_events.begin(), m_events.end(),
                         [](const MouseEvent& a, const MouseEvent& b) { return a.time < b.time; });
        return hr;
    }

    HRESULT ReadSample(IMoxDecodedSample** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        return MoxGuarded([&] {
            std::lock_guard<std::mutex> hold(m_lock);
            if (m_nPos >= m_events.size()) return S_FALSE;
            const MouseEvent& e = m_events[m_nPos];
            std::int64_t end = m_nPos + 1 < m_events.size()
                                   ? m_events[m_nPos + 1].time
                                   : std::max(e.time, std::min(GetDurationLocked(), kMaxEventTime));
            auto sample = CMoxComPtr<CMoxDecodedSample>(new CMoxDecodedSample());
            sample->SetKind(MoxStreamType::kStreamType_Mouse);
            std::uint8_t* data = sample->Refill(sizeof(MoxMouseSample), e.time, end - e.time, 0);
            std::memcpy(data, &e.sample, sizeof(MoxMouseSample));
            ++m_nPos;
            *out = sample.Detach();
            return S_OK;
        });
    }

    std::int64_t GetCurrentTime() override {
        std::lock_guard<std::mutex> hold(m_lock);
        if (m_events.empty()) return 0;
        return m_events[std::min(m_nPos, m_events.size() - 1)].time;
    }

    /// Goes to the last event at or before time (the first event when none is).
    std::int64_t SeekTo(std::int64_t time, std::int32_t) override {
        std::lock_guard<std::mutex> hold(m_lock);
        auto after = std::upper_bound(m_events.begin(), m_events.end(), time,
                                      [](std::int64_t t, const MouseEvent& e) { return t < e.time; });
        m_nPos = after == m_events.begin() ? 0 : static_cast<std::size_t>(after - m_events.begin()) - 1;
        return m_events.empty() ? 0 : m_events[m_nPos].time;
    }

    /// Moves on by events.
    HRESULT Skip(std::int32_t frames, std::int32_t* done) override {
        std::lock_guard<std::mutex> hold(m_lock);
        std::int64_t target = std::clamp<std::int64_t>(static_cast<std::int64_t>(m_nPos) + frames, 0,
                                                       static_cast<std::int64_t>(m_events.size()));
        if (done) *done = static_cast<std::int32_t>(target - static_cast<std::int64_t>(m_nPos));
        m_nPos = static_cast<std::size_t>(target);
        return S_OK;
    }

    std::int64_t GetDuration() override { return GetDurationLocked(); }

private:
    std::int64_t GetDurationLocked() const { return m_args.desc.duration; }

    HRESULT ReadAll(AVFormatContext* fmt) {
        for (unsigned i = 0; i < fmt->nb_streams; ++i)
            if (static_cast<int>(i) != m_args.desc.index) fmt->streams[i]->discard = AVDISCARD_ALL;
        const AVStream* st = fmt->streams[m_args.desc.index];
        bool movText = st->codecpar->codec_id == AV_CODEC_ID_MOV_TEXT;
        bool ass = st->codecpar->codec_id == AV_CODEC_ID_ASS || st->codecpar->codec_id == AV_CODEC_ID_SSA;
        PacketPtr packet = NewPacket();
        if (!packet) return E_OUTOFMEMORY;
        int err = 0;
        while ((err = av_read_frame(fmt, packet.get())) >= 0 && m_events.size() < kMaxEvents) {
            if (packet->stream_index == m_args.desc.index) Add(st, movText, ass, *packet);
            av_packet_unref(packet.get());
        }
        if (err == AVERROR_EOF || err >= 0) return S_OK;
        if (m_events.empty()) return AvResult(err);
        // Damage part way: the events before it are still the recording's.
        MOX_LOG(MoxLogLevel::kWarning, L"mouse track: demux error after %zu events (%s); the events before it are kept",
                m_events.size(), compat::FromUtf8(AvErrorText(err)).c_str());
        return S_OK;
    }

    /// Keeps one packet's event; packets that do not hold one are skipped.
    void Add(const AVStream* st, bool movText, bool ass, const AVPacket& packet) {
        std::int64_t ts = packet.pts != AV_NOPTS_VALUE ? packet.pts : packet.dts;
        const char* text = nullptr;
        std::size_t length = 0;
        MouseEvent e{};
        if (ts == AV_NOPTS_VALUE || !MoxMouseText::EventPayload(movText, ass, packet.data,
                                                                static_cast<std::size_t>(packet.size), &text, &length))
            return;
        if (!MoxMouseText::ParseEvent(text, length, &e.sample)) return;
        // av_rescale gives INT64_MIN when the time does not fit in 100 ns units at all.
        std::int64_t time = To100ns(ts, st->time_base);
        if (!InRange(time) || __builtin_sub_overflow(time, m_args.timeZero, &e.time) || !InRange(e.time)) return;
        m_events.push_back(e);
    }

    std::vector<MouseEvent> m_events;  // sorted by time; fixed after Open
    std::size_t m_nPos = 0;
};

}  // namespace

HRESULT CreateMouseStream(const StreamOpenArgs& args, IMoxMediaStream** out) {
    return CreateOpenedStream<CMoxMouseStream>(args, out);
}

}  // namespace moxrt::media
