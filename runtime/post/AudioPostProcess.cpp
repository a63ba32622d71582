// The audio post-processor: copies the valid bytes of the render's own frame into the
// mix frame, cut to the mix frame's capacity.
#include "core/ClassTable.h"
#include "core/RtComObject.h"
#include "mox/MoxGuids.h"
#include "post/RequestFrames.h"

namespace moxrt {
namespace {

class CMoxAudioPostProcess final : public RtComObject<CMoxAudioPostProcess, IMoxPostProcess> {
public:
    void* Answer(REFIID iid) {
        if (iid == IID_IUnknown || iid == IID_IMoxPostProcess) return static_cast<IMoxPostProcess*>(this);
        return nullptr;
    }

    /// Checks that the request holds two audio frames and that the mix frame takes data.
    HRESULT Prepare(IMoxPostRequest* request) override {
        CMoxComPtr<IMoxFrameData> mix;
        return TakeMix(request, nullptr, &mix);
    }

    /// S_OK, or S_FALSE when the bytes were cut to the mix frame's capacity.
    HRESULT Process(IMoxPostRequest* request) override {
        RequestFrames frames;
        CMoxComPtr<IMoxFrameData> mix;
        if (HRESULT hr = TakeMix(request, &frames, &mix); FAILED(hr)) return hr;
        if (frames.source.Get() == frames.region.Get()) return S_OK;
        return mix->CopyIn(frames.source->GetData(), frames.source->GetByteCount());
    }

    /// Holds nothing between frames.
    HRESULT Reset() override { return S_OK; }

private:
    friend class RtComObject<CMoxAudioPostProcess, IMoxPostProcess>;
    ~CMoxAudioPostProcess() = default;

    static HRESULT TakeMix(IMoxPostRequest* request, RequestFrames* frames, CMoxComPtr<IMoxFrameData>* mix) {
        RequestFrames taken;
        if (HRESULT hr = TakeRequestFrames(request, MoxStreamType::kStreamType_Audio, &taken); FAILED(hr)) return hr;
        if (FAILED(taken.region.As(IID_IMoxFrameData, mix))) return E_INVALIDARG;
        if (frames) *frames = std::move(taken);
        return S_OK;
    }
};

}  // namespace

HRESULT CreateAudioPostProcess(REFIID iid, void** out) { return RtCreate<CMoxAudioPostProcess>(iid, out); }

}  // namespace moxrt
