// The video post-processor: scales the render's own picture into its region frame
// (bilinear; equal sizes copy) and carries the picture's blend flag over with it.
#include "core/ClassTable.h"
#include "mox/MoxComObject.h"
#include "mox/MoxGuids.h"
#include "pixel/Scale.h"
#include "post/RequestFrames.h"

namespace moxrt {
namespace {

// The images of both frames as pixel views.
struct RequestImages {
    CMoxComPtr<IMoxImage> source, region;
    PixelView from, to;
};

HRESULT TakeImages(IMoxPostRequest* request, RequestImages* out) {
    RequestFrames frames;
    if (HRESULT hr = TakeRequestFrames(request, MoxStreamType::kStreamType_Video, &frames); FAILED(hr)) return hr;
    frames.source->GetImage(out->source.Out());
    frames.region->GetImage(out->region.Out());
    if (!out->source || !out->region) return E_INVALIDARG;
    HRESULT hr = ViewOf(out->source.Get(), &out->from);
    return SUCCEEDED(hr) ? ViewOf(out->region.Get(), &out->to) : hr;
}

class CMoxVideoPostProcess final : public MoxComObject<CMoxVideoPostProcess, IMoxPostProcess> {
public:
    void* Answer(REFIID iid) {
        if (iid == IID_IUnknown || iid == IID_IMoxPostProcess) return static_cast<IMoxPostProcess*>(this);
        return nullptr;
    }

    /// Checks that the request holds two video frames and plans the scale for their sizes.
    HRESULT Prepare(IMoxPostRequest* request) override {
        return MoxGuarded([&] {
            RequestImages images;
            if (HRESULT hr = TakeImages(request, &images); FAILED(hr)) return hr;
            PlanFor(images);
            return S_OK;
        });
    }

    HRESULT Process(IMoxPostRequest* request) override {
        return MoxGuarded([&] {
            RequestImages images;
            if (HRESULT hr = TakeImages(request, &images); FAILED(hr)) return hr;
            if (images.source.Get() != images.region.Get()) ScaleBilinear(images.to, images.from, PlanFor(images));
            return images.region->SetBlendFlag(images.source->GetBlendFlag());
        });
    }

    /// Forgets the scale plan.
    HRESULT Reset() override {
        m_plan = ScalePlan();
        return S_OK;
    }

private:
    friend class MoxComObject<CMoxVideoPostProcess, IMoxPostProcess>;
    ~CMoxVideoPostProcess() = default;

    const ScalePlan& PlanFor(const RequestImages& images) {
        if (!m_plan.Fits(images.to, images.from))
            m_plan = MakeScalePlan(images.from.width, images.from.height, images.to.width, images.to.height);
        return m_plan;
    }

    ScalePlan m_plan;
};

}  // namespace

HRESULT CreateVideoPostProcess(REFIID iid, void** out) { return MoxCreate<CMoxVideoPostProcess>(iid, out); }

}  // namespace moxrt
