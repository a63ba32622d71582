// The video frame: its bytes are those of the BGRA image it owns, and frame-data slot
// 14 sets that image's blend flag.
#include "frames/FrameBase.h"
#include "frames/Frames.h"
#include "frames/MoxImage.h"
#include "mox/MoxPtr.h"

namespace moxrt {
namespace {

class CMoxVideoFrame final : public CMoxFrameBase {
public:
    explicit CMoxVideoFrame(CMoxImage* image) : m_image(CMoxComPtr<IMoxImage>::Attach(image)) {}

    std::int32_t GetKind() override { return MoxStreamType::kStreamType_Video; }
    std::int32_t GetWidth() override { return m_image->GetWidth(); }
    std::int32_t GetHeight() override { return m_image->GetHeight(); }
    IMoxImage* GetImage(IMoxImage** out) override {
        if (!out) return nullptr;  // a returned reference without a place to keep it would leak
        m_image->AddRef();
        return *out = m_image.Get();
    }
    /// The image's blend flag.
    std::int32_t GetAlphaFlag() override { return m_image->GetBlendFlag(); }
    /// 0: the picture is opaque, compose copies it; non-zero: it carries alpha to blend
    /// with (the image's blend flag becomes 1).
    HRESULT SetAlphaFlag(std::int32_t flag) override { return m_image->SetBlendFlag(flag ? 1 : 0); }

protected:
    std::uint32_t Capacity() override { return m_image->GetByteSize(); }
    std::uint8_t* Bytes() override { return m_image->GetBits(); }

private:
    CMoxComPtr<IMoxImage> m_image;
};

}  // namespace

HRESULT NewVideoFrame(std::int32_t width, std::int32_t height, IMoxFrame** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    HRESULT hr = S_OK;
    CMoxImage* image = CMoxImage::Create(width, height, &hr);
    if (!image) return hr;
    image->AddRef();
    CMoxVideoFrame* frame = new (std::nothrow) CMoxVideoFrame(image);
    if (!frame) {
        image->Release();
        return E_OUTOFMEMORY;
    }
    frame->AddRef();
    *out = frame;
    return S_OK;
}

}  // namespace moxrt
