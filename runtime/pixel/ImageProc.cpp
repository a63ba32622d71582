// The image processor: copy, premultiplied alpha blend, rectangle fill and bilinear
// scale of BGRA images, each clipped so that no placement reaches outside an image.
#include "core/ClassTable.h"
#include "mox/IMoxProcessing.h"
#include "mox/MoxComObject.h"
#include "mox/MoxGuids.h"
#include "pixel/RectOps.h"
#include "pixel/Scale.h"

namespace moxrt {
namespace {

class CMoxImageProc final : public MoxComObject<CMoxImageProc, IMoxImageProc> {
public:
    void* Answer(REFIID iid) {
        if (iid == IID_IUnknown || iid == IID_IMoxImageProc) return static_cast<IMoxImageProc*>(this);
        return nullptr;
    }

    HRESULT Reserved3() override { return E_NOTIMPL; }

    /// flags are reserved (callers pass 0). A negative size is E_INVALIDARG; a zero size
    /// or a placement wholly outside either image draws nothing and gives S_OK.
    HRESULT Copy(IMoxImage* destination, IMoxImage* source, std::int32_t left, std::int32_t top, std::int32_t width,
                 std::int32_t height, std::int64_t) override {
        return Place(destination, source, left, top, width, height,
                     [](const PixelView& d, const PixelView& s, const ClippedSpan& span) { CopySpan(d, s, span); });
    }

    HRESULT FillRect(IMoxImage* destination, std::int32_t left, std::int32_t top, std::int32_t width,
                     std::int32_t height, std::uint32_t color) override {
        PixelView view;
        if (HRESULT hr = Check(destination, &view, width, height); FAILED(hr)) return hr;
        FillSpan(view, ClipRect(view, left, top, width, height), color);
        return S_OK;
    }

    HRESULT Scale(IMoxImage* destination, IMoxImage* source) override {
        PixelView to, from;
        if (HRESULT hr = Check(destination, &to, 0, 0); FAILED(hr)) return hr;
        if (HRESULT hr = Check(source, &from, 0, 0); FAILED(hr)) return hr;
        if (destination == source) return S_OK;  // the same picture at the same size
        return MoxGuarded([&] {
            ScaleBilinear(to, from, MakeScalePlan(from.width, from.height, to.width, to.height));
            return S_OK;
        });
    }

    HRESULT Reserved7() override { return E_NOTIMPL; }
    HRESULT Reserved8() override { return E_NOTIMPL; }
    HRESULT Reserved9() override { return E_NOTIMPL; }
    HRESULT Reserved10() override { return E_NOTIMPL; }
    HRESULT Reserved11() override { return E_NOTIMPL; }
    HRESULT Reserved12() override { return E_NOTIMPL; }
    HRESULT Reserved13() override { return E_NOTIMPL; }
    HRESULT Reserved14() override { return E_NOTIMPL; }
    HRESULT Reserved15() override { return E_NOTIMPL; }
    HRESULT Reserved16() override { return E_NOTIMPL; }
    HRESULT Reserved17() override { return E_NOTIMPL; }
    HRESULT Reserved18() override { return E_NOTIMPL; }
    HRESULT Reserved19() override { return E_NOTIMPL; }

    /// Premultiplied "source over": out = src + dst * (255 - srcAlpha) / 255 per channel.
    /// flags and reserved are reserved (callers pass 0); sizes as for Copy.
    HRESULT Blend(IMoxImage* destination, IMoxImage* source, std::int32_t left, std::int32_t top, std::int32_t width,
                  std::int32_t height, std::int32_t, std::int32_t) override {
        return Place(destination, source, left, top, width, height,
                     [](const PixelView& d, const PixelView& s, const ClippedSpan& span) {
                         BlendSpan(d, s, span, BestBlendRow());
                     });
    }

private:
    friend class MoxComObject<CMoxImageProc, IMoxImageProc>;
    ~CMoxImageProc() = default;

    static HRESULT Check(IMoxImage* image, PixelView* view, std::int32_t width, std::int32_t height) {
        if (!image) return E_POINTER;
        if (width < 0 || height < 0) return E_INVALIDARG;
        return ViewOf(image, view);
    }

    template <class Op>
    static HRESULT Place(IMoxImage* destination, IMoxImage* source, std::int32_t left, std::int32_t top,
                         std::int32_t width, std::int32_t height, Op op) {
        PixelView to, from;
        if (HRESULT hr = Check(destination, &to, width, height); FAILED(hr)) return hr;
        if (HRESULT hr = Check(source, &from, width, height); FAILED(hr)) return hr;
        return MoxGuarded([&] {
            op(to, from, ClipPlacement(to, from, left, top, width, height));
            return S_OK;
        });
    }
};

}  // namespace

HRESULT CreateImageProc(REFIID iid, void** out) { return MoxCreate<CMoxImageProc>(iid, out); }

}  // namespace moxrt
