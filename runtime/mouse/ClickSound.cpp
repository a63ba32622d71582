// The click sounds. Mixing is a pure function of the frame's first sample and the click
// times, so a click that spans two frames continues in the next one, and a seek can
// neither cut it off nor play it twice.
#include "mouse/ClickSound.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include "core/ClassTable.h"
#include "mox/IMoxMedia.h"
#include "mox/IMoxProperties.h"
#include "mox/MoxGuids.h"
#include "mox/MoxKeys.h"
#include "mox/MoxPtr.h"

namespace moxrt::mouse {
namespace {

// Supplies the sound played at a click and adds it to audio blocks. The sound is either
// synthesised once and shared, or decoded from a file by opening a reader, picking an audio stream
// and reading it block by block into one buffer. Both give interleaved left and right values,
// which the mixer adds on top of what the block already holds. Clicks, block starts and sound
// lengths are all counted in stereo samples, so overlaps are plain integer arithmetic.
constexpr double kPi = 3.14159265358979323846;
constexpr std::int32_t kChunkBytes = kClickRate / 10 * 4;  // 0.1 s per read

std::shared_ptr<const Pcm> MakeBuiltInClick() {
    auto pcm = std::make_shared<Pcm>();
    const int n = kClickRate * 30 / 1000;
    pcm->reserve(static_cast<std::size_t>(n) * 2);
    for (int i = 0; i < n; ++i) {
        double t = static_cast<double>(i) / kClickRate;
        // The weights 0.7 and 0.3 sum to 1, so v stays within -1 to 1 and the scaled value fits 16
        // bits.
        double v = 0.7 * std::exp(-t / 0.004) * std::sin(2 * kPi * 2200 * t) +
                   0.3 * std::exp(-t / 0.008) * std::sin(2 * kPi * 500 * t);
        // The linear fade brings the tail down to nearly zero at sample n, so the sound does not
        // end in a step.
        auto s = static_cast<std::int16_t>(std::lround(v * 32767 * (1.0 - static_cast<double>(i) / n)));
        pcm->push_back(s);
        pcm->push_back(s);
    }
    return pcm;
}

HRESULT FirstAudioStream(IMoxMediaReader* reader, CMoxComPtr<IMoxMediaStream>* out) {
    for (std::int32_t i = 0; i < reader->GetStreamCount(); ++i) {
        CMoxComPtr<IMoxProperties> info;
        std::int32_t type = 0;
        if (reader->GetStreamInfo(i, info.Out()) >= 0 &&
            info->GetInt(MoxKey::Codec::Stream::kStream_Type, &type) >= 0 && type == MoxStreamType::kStreamType_Audio)
            return reader->GetStream(i, out->Out());
    }
    return E_FAIL;
}

/// Reads the stream's sound from its start, up to its duration (at most kMaxSoundSeconds).
HRESULT ReadAll(IMoxMediaStream* stream, Pcm* pcm) {
    std::int64_t duration = stream->GetDuration();
    std::int64_t limit = static_cast<std::int64_t>(kMaxSoundSeconds) * kClickRate * 4;
    // Four bytes make one stereo sample: 2 s gives 88200 samples, so 352800 bytes. Without a
    // positive duration the limit alone ends the reading.
    std::int64_t want = duration > 0 ? std::min(limit, SampleOfTime(duration) * 4) : limit;
    HRESULT hr = stream->SetFrameBytes(kChunkBytes, 0);
    for (std::int64_t got = 0; SUCCEEDED(hr) && got < want; got += kChunkBytes) {
        CMoxComPtr<IMoxDecodedSample> sample;
        hr = stream->ReadSample(sample.Out());
        if (FAILED(hr) || !sample) return FAILED(hr) ? hr : E_FAIL;
        // The last block is cut to what is still wanted, then rounded down to whole stereo
        // samples; a stray half would swap left and right in everything appended after it.
        std::uint32_t bytes = static_cast<std::uint32_t>(std::min<std::int64_t>(sample->GetByteCount(), want - got)) &
                              ~3u;
        std::size_t at = pcm->size();
        pcm->resize(at + bytes / 2);
        std::memcpy(pcm->data() + at, sample->GetData(), bytes);
        hr = stream->Skip(1, nullptr);
    }
    return hr;
}

}  // namespace

std::shared_ptr<const Pcm> BuiltInClick() {
    static const std::shared_ptr<const Pcm> click = MakeBuiltInClick();
    return click;
}

std::int64_t SampleOfTime(std::int64_t time) {
    return static_cast<std::int64_t>(std::llround(static_cast<double>(time) * kClickRate / 1e7));
}

HRESULT LoadClickSound(const std::wstring& path, std::shared_ptr<const Pcm>* out, std::wstring* error) {
    CMoxComPtr<IMoxMediaReader> reader;
    HRESULT hr = CreateMediaReader(IID_IMoxMediaReader, reader.OutVoid());
    if (SUCCEEDED(hr)) hr = reader->Open(path.c_str());
    CMoxComPtr<IMoxMediaStream> stream;
    if (SUCCEEDED(hr)) hr = FirstAudioStream(reader.Get(), &stream);
    auto pcm = std::make_shared<Pcm>();
    if (SUCCEEDED(hr)) hr = ReadAll(stream.Get(), pcm.get());
    // A duration that rounds to zero samples reads nothing yet succeeds, so an empty result is
    // turned into a failure here.
    if (SUCCEEDED(hr) && pcm->empty()) hr = E_FAIL;
    if (FAILED(hr)) {
        wchar_t text[260] = L"no sound in the file";
        if (reader) reader->GetLastErrorText(text, 260);
        *error = text[0] ? text : L"no sound in the file";
        return hr;
    }
    *out = std::move(pcm);
    return S_OK;
}

void MixClicks(std::int16_t* pcm, std::int64_t frames, std::int64_t first, const std::vector<std::int64_t>& clicks,
               const Pcm& sound, std::int32_t volume) {
    const auto length = static_cast<std::int64_t>(sound.size() / 2);
    if (!pcm || frames <= 0 || length == 0 || volume <= 0) return;
    const double gain = std::min(volume, 100) / 100.0;
    // The earliest click still sounding at first: with length 1323 and first 4410 it is 3088,
    // whose last sample falls on 4410. The search relies on sorted clicks.
    auto from = std::lower_bound(clicks.begin(), clicks.end(), first - length + 1);
    for (auto c = from; c != clicks.end() && *c < first + frames; ++c) {
        std::int64_t begin = std::max(first, *c), end = std::min(first + frames, *c + length);
        for (std::int64_t i = begin; i < end; ++i)
            for (int ch = 0; ch < 2; ++ch) {
                std::int16_t& out = pcm[(i - first) * 2 + ch];
                // Overlapping clicks add up, each sum being clamped before the next click is
                // added, so loud passages saturate instead of wrapping round.
                double v = out + gain * sound[static_cast<std::size_t>((i - *c) * 2 + ch)];
                out = static_cast<std::int16_t>(std::lround(std::clamp(v, -32768.0, 32767.0)));
            }
    }
}

}  // namespace moxrt::mouse
