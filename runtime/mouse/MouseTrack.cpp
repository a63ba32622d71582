// Reading a mouse stream into memory once: later lookups by time never touch the stream,
// so the renders' seeks on it do not disturb the effect.
#include "mouse/MouseTrack.h"
#include <algorithm>
#include <cstring>
#include "mouse/ClickSound.h"
#include "mox/IMoxMedia.h"
#include "mox/IMoxProperties.h"
#include "mox/MoxKeys.h"
#include "mox/MoxPtr.h"

namespace moxrt::mouse {

const MouseTrack::Event* MouseTrack::At(std::int64_t time) const {
    auto after = std::upper_bound(events.begin(), events.end(), time,
                                  [](std::int64_t t, const Event& e) { return t < e.time; });
    return after == events.begin() ? nullptr : &*(after - 1);
}

HRESULT ReadMouseTrack(IMoxMediaStream* stream, std::shared_ptr<const MouseTrack>* out) {
    auto track = std::make_shared<MouseTrack>();
    CMoxComPtr<IMoxProperties> info;
    if (stream->GetInfo(info.Out()) >= 0 && info) {
        // An audio or video stream never runs out of samples (past its end it gives
        // silence or repeats): read as a track it would never end, or end as garbage.
        std::int32_t type = MoxStreamType::kStreamType_Mouse;
        info->GetInt(MoxKey::Codec::Stream::kStream_Type, &type);
        if (type != MoxStreamType::kStreamType_Mouse) return E_INVALIDARG;
        info->GetInt(MoxKey::Codec::Video::kWidth, &track->width);
        info->GetInt(MoxKey::Codec::Video::kHeight, &track->height);
    }
    stream->SeekTo(INT64_MIN / 2, 1);
    // Bounded by reads, not by events kept, so a stream of unusable samples ends too.
    for (std::size_t reads = 0; reads < kMaxTrackEvents; ++reads) {
        CMoxComPtr<IMoxDecodedSample> sample;
        HRESULT hr = stream->ReadSample(sample.Out());
        if (FAILED(hr)) return hr;
        if (hr != S_OK || !sample) break;
        if (sample->GetKind() != MoxStreamType::kStreamType_Mouse) return E_INVALIDARG;
        if (sample->GetByteCount() < sizeof(MoxMouseSample) || !sample->GetData()) continue;
        MouseTrack::Event e{};
        std::int64_t duration = 0;
        sample->GetTime(&e.time, &duration);
        std::memcpy(&e.sample, sample->GetData(), sizeof(MoxMouseSample));
        track->events.push_back(e);
    }
    std::stable_sort(track->events.begin(), track->events.end(),
                     [](const MouseTrack::Event& a, const MouseTrack::Event& b) { return a.time < b.time; });
    for (const MouseTrack::Event& e : track->events)
        if (e.sample.state == 1) track->clicks.push_back(SampleOfTime(e.time));
    // Presses at one sample are one click: summed they would only saturate, and a track
    // of countless presses at one time would make mixing a frame endless.
    track->clicks.erase(std::unique(track->clicks.begin(), track->clicks.end()), track->clicks.end());
    *out = std::move(track);
    return S_OK;
}

}  // namespace moxrt::mouse
