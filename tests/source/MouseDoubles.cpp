// A module with test doubles of the platform's mouse-effect object and of a mouse
// filter, registered like any component so that the source renders find them.
#include "MouseDoubles.h"
#include <new>
#include <vector>
#include "MoxTimelineBase.h"
#include "mox/IMoxMedia.h"
#include "mox/MoxCommon.h"
#include "mox/MoxGuids.h"
#include "mox/MoxKeys.h"
#include "server/ServerExports.h"

namespace {

class CFakeMouseEffect : public scombase::CUnknown, public IMoxMouseEffect {
public:
    explicit CFakeMouseEffect(IUnknown* outer) : CUnknown(outer) {}
    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** out) override {
        if (out && IsEqualIID(iid, IID_IMoxMouseEffect))
            return scombase::GetInterface(static_cast<IMoxMouseEffect*>(this), out);
        return CUnknown::NonDelegatingQueryInterface(iid, out);
    }
    // Has nothing to prepare, but Create calls Init on whichever class it builds.
    HRESULT Init() { return S_OK; }

    HRESULT SetSoundFile(const wchar_t*) override { return S_OK; }
    HRESULT SetOpacity(double opacity) override {
        m_opacity = opacity;
        return S_OK;
    }
    HRESULT SetMute(std::int32_t mute) override {
        m_mute = mute;
        return S_OK;
    }
    HRESULT SetVolume(std::int32_t volume) override {
        m_volume = volume;
        return S_OK;
    }
    HRESULT SetScale(double scale) override {
        m_scale = scale;
        return S_OK;
    }
    HRESULT SetMouseStream(CMoxComPtr<IMoxMediaStream>) override { return S_OK; }
    // Computes the sample from the time alone, in 100 ns units, so no stream is needed. Time
    // 4000000 is 10 frames of 400000 and gives x = 20, not pressed; the division makes all times
    // within one frame give the same x.
    HRESULT GetMouseSample(std::int64_t time, MoxMouseSample* out) override {
        // x tells the time asked for: 10 plus the frames at 25 per second; a press at time 0.
        if (out)
            *out = MoxMouseSample{10 + static_cast<std::int32_t>(time / 400000), 20, time == 0 ? 1 : 0, 0, 0, 0, 1, 2};
        return S_OK;
    }
    HRESULT MixInto(CMoxComPtr<IMoxFrame> frame) override {
        if (!frame) return E_POINTER;
        CMoxComPtr<IMoxImage> image;
        frame->GetImage(image.Out());
        // A frame with an image is marked as a picture, one without as sound.
        std::uint8_t* bits = image ? image->GetBits() : frame->GetData();
        if (!bits) return E_FAIL;
        if (image) {
            // The casts cut off fractions and the byte has no clamp: opacity 0.5 gives 50 and
            // scale 2.0 gives 20.
            bits[0] = static_cast<std::uint8_t>(m_opacity * 100);
            bits[1] = static_cast<std::uint8_t>(m_scale * 10);
            bits[2] = kMixMarker;
        } else if (frame->GetByteCount() >= 4) {
            // Two 16-bit marks need four bytes; a shorter sound frame is left as it is and the
            // call still succeeds.
            const std::int16_t marks[2] = {static_cast<std::int16_t>(m_volume), static_cast<std::int16_t>(m_mute)};
            std::copy(reinterpret_cast<const std::uint8_t*>(marks), reinterpret_cast<const std::uint8_t*>(marks) + 4,
                      bits);
        }
        return S_OK;
    }

private:
    double m_opacity = 1.0, m_scale = 1.0;
    std::int32_t m_volume = 0, m_mute = 0;
};

class CTestFilter : public CMoxTimelineBase, public IMoxFilter {
public:
    explicit CTestFilter(IUnknown* outer) : CMoxTimelineBase(outer) {}
    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** out) override {
        if (out && IsEqualIID(iid, IID_IMoxFilter)) return scombase::GetInterface(static_cast<IMoxFilter*>(this), out);
        return CMoxTimelineBase::NonDelegatingQueryInterface(iid, out);
    }
    HRESULT Init() override {
        const HRESULT hr = CMoxTimelineBase::Init();
        if (m_pStore) m_pStore->SetGuid(MoxKey::Base::kCLSID, CLSID_TestMouseFilter);
        // The repeated name makes two separate parameters, so a caller that stops at the first
        // match leaves the second at -1.
        for (const wchar_t* name : {L"iMouse", L"iMouse", L"clicked", L"process", L"Duration"}) {
            CMoxComPtr<IMoxProperties> param = CMoxComPtr<IMoxProperties>::Attach(
                MoxCommon::CreateProperties().Detach());
            if (!param) return E_OUTOFMEMORY;
            param->SetString(MoxKey::Filter::Property::kFriendName, name);
            // Wrapping one side in std::wstring compares the text; two bare pointers would compare
            // addresses.
            param->SetDouble(MoxKey::Filter::Property::kValue_Current, name == std::wstring(L"Duration") ? 0.5 : -1.0);
            m_params.push_back(param);
        }
        return hr;
    }
    std::int32_t GetParamCount() override { return static_cast<std::int32_t>(m_params.size()); }
    HRESULT GetParam(std::int32_t index, IMoxProperties** out) override {
        // The caller gets the stored set with a reference of its own to release, not a copy.
        if (!out || index < 0 || index >= GetParamCount()) return E_INVALIDARG;
        *out = m_params[static_cast<std::size_t>(index)].Get();
        (*out)->AddRef();
        return S_OK;
    }

private:
    std::vector<CMoxComPtr<IMoxProperties>> m_params;
};

template <class T>
scombase::INonDelegatingUnknown* Create(IUnknown* outer, HRESULT* result) {
    auto* object = new (std::nothrow) T(outer);
    if (!object) {
        *result = E_OUTOFMEMORY;
        return nullptr;
    }
    // The reference comes before Init, so that a failed Init has one to give back and a successful
    // one passes it to the caller.
    object->NonDelegatingAddRef();
    *result = object->Init();
    if (FAILED(*result)) {
        object->NonDelegatingRelease();
        return nullptr;
    }
    return object;
}

// The first row uses the platform's own mouse-effect id, so code that creates that class needs no
// change to get the double.
const moxserver::ClassRow kDoubles[] = {
    {L"Test mouse effect", &CLSID_MoxMouseEffect, &Create<CFakeMouseEffect>},
    {L"Test mouse filter", &CLSID_TestMouseFilter, &Create<CTestFilter>},
};

}  // namespace

MOX_SERVER_EXPORTS(kDoubles)
