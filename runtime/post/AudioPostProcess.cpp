// The audio post-processor: mixes the sources a render hands it into the mix frame.
// Prepare starts a sum; each Process adds one source frame, scaled by the gain in the
// request's properties, into a sum wider than 16 bits and writes the sum, saturated
// once, into the mix frame. A first source at gain 1 is copied as it is.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>
#include "core/ClassTable.h"
#include "mox/IMoxProperties.h"
#include "mox/MoxComObject.h"
#include "mox/MoxGuids.h"
#include "mox/MoxKeys.h"
#include "post/RequestFrames.h"

namespace moxrt {
namespace {

// A gain that is missing, or stored as something no handler would have let through,
// counts as 1.
double GainOf(IMoxPostRequest* request) {
    CMoxComPtr<IMoxProperties> properties;
    double gain = 1.0;
    if (FAILED(request->GetProperties(properties.Out())) || !properties ||
        FAILED(properties->GetDouble(MoxKey::Render::kRender_AudioGain, &gain)) || !std::isfinite(gain) || gain < 0.0)
        gain = 1.0;
    return gain;
}

std::int16_t Saturate(std::int64_t v) {
    return static_cast<std::int16_t>(std::clamp<std::int64_t>(v, INT16_MIN, INT16_MAX));
}

// One sample scaled: a term that a sum of any realistic number of sources cannot overflow.
std::int64_t Scaled(std::int16_t sample, double gain) {
    if (gain == 1.0) return sample;
    return static_cast<std::int64_t>(std::clamp(std::nearbyint(sample * gain), -2147483648.0, 2147483648.0));
}

class CMoxAudioPostProcess final : public MoxComObject<CMoxAudioPostProcess, IMoxPostProcess> {
public:
    void* Answer(REFIID iid) {
        if (iid == IID_IUnknown || iid == IID_IMoxPostProcess) return static_cast<IMoxPostProcess*>(this);
        return nullptr;
    }

    /// Checks that the request holds two audio frames and that the mix frame takes data;
    /// starts a new sum.
    HRESULT Prepare(IMoxPostRequest* request) override {
        CMoxComPtr<IMoxFrameData> mix;
        m_nSources = 0;
        m_bSumming = false;
        return TakeMix(request, nullptr, &mix);
    }

    /// S_OK, or S_FALSE when the bytes were cut to the mix frame's capacity.
    HRESULT Process(IMoxPostRequest* request) override {
        return MoxGuarded([&] {
            RequestFrames frames;
            CMoxComPtr<IMoxFrameData> mix;
            if (HRESULT hr = TakeMix(request, &frames, &mix); FAILED(hr)) return hr;
            if (frames.source.Get() == frames.region.Get()) return S_OK;
            const double gain = GainOf(request);
            if (m_nSources++ == 0 && gain == 1.0)
                return mix->CopyIn(frames.source->GetData(), frames.source->GetByteCount());
            return Add(frames, mix.Get(), gain);
        });
    }

    /// Forgets the sum.
    HRESULT Reset() override {
        m_nSources = 0;
        m_bSumming = false;
        m_sum.clear();
        return S_OK;
    }

private:
    friend class MoxComObject<CMoxAudioPostProcess, IMoxPostProcess>;
    ~CMoxAudioPostProcess() = default;

    static HRESULT TakeMix(IMoxPostRequest* request, RequestFrames* frames, CMoxComPtr<IMoxFrameData>* mix) {
        RequestFrames taken;
        if (HRESULT hr = TakeRequestFrames(request, MoxStreamType::kStreamType_Audio, &taken); FAILED(hr)) return hr;
        if (FAILED(taken.region.As(IID_IMoxFrameData, mix))) return E_INVALIDARG;
        if (frames) *frames = std::move(taken);
        return S_OK;
    }

    // The sum begins with what the mix frame holds when this is not the first source
    // (a first source copied as it is), and with silence otherwise.
    void StartSum(IMoxFrame* region, std::size_t samples, bool holdsFirst) {
        m_sum.assign(samples, 0);
        m_nValidBytes = 0;
        if (!holdsFirst) return;
        m_nValidBytes = std::min<std::uint32_t>(region->GetByteCount(), static_cast<std::uint32_t>(samples * 2));
        const std::uint8_t* bytes = region->GetData();
        for (std::size_t i = 0; i < m_nValidBytes / 2; ++i) {
            std::int16_t sample = 0;
            std::memcpy(&sample, bytes + 2 * i, 2);
            m_sum[i] = sample;
        }
    }

    HRESULT Add(const RequestFrames& frames, IMoxFrameData* mix, double gain) {
        const auto capacity = static_cast<std::uint32_t>(std::max(mix->GetBufferSize(), 0));
        std::uint8_t* out = frames.region->GetData();
        if (!out) return E_INVALIDARG;
        if (!m_bSumming) StartSum(frames.region.Get(), capacity / 2, m_nSources > 1);
        m_bSumming = true;
        const std::uint32_t count = frames.source->GetByteCount();
        const std::uint32_t bytes = std::min(count, capacity) & ~1u;
        const std::uint8_t* in = frames.source->GetData();
        if (bytes && !in) return E_POINTER;
        for (std::uint32_t i = 0; i < bytes / 2; ++i) {
            std::int16_t sample = 0;
            std::memcpy(&sample, in + 2 * i, 2);
            m_sum[i] += Scaled(sample, gain);
        }
        m_nValidBytes = std::max(m_nValidBytes, bytes);
        for (std::uint32_t i = 0; i < m_nValidBytes / 2; ++i) {
            const std::int16_t sample = Saturate(m_sum[i]);
            std::memcpy(out + 2 * i, &sample, 2);
        }
        const HRESULT hr = mix->SetValidBytes(m_nValidBytes);
        return FAILED(hr) ? hr : (bytes < count ? S_FALSE : S_OK);
    }

    std::uint32_t m_nSources = 0;     // sources taken since Prepare
    bool m_bSumming = false;          // whether m_sum holds every one of them
    std::vector<std::int64_t> m_sum;  // the wide sum of those sources, one entry per 16-bit sample
    std::uint32_t m_nValidBytes = 0;  // bytes of the mix frame the sum covers
};

}  // namespace

HRESULT CreateAudioPostProcess(REFIID iid, void** out) { return MoxCreate<CMoxAudioPostProcess>(iid, out); }

}  // namespace moxrt
