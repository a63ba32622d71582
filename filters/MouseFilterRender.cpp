// The mouse filter render: position bookkeeping from the video base, drawing from the
// filter's parameters.
#include "MouseFilterRender.h"
#include <algorithm>
#include "MouseFilter.h"
#include "MoxRenderUtil.h"
#include "mox/IMoxMedia.h"
#include "mox/IMoxProperties.h"
#include "mox/MoxKeys.h"

namespace {

/// The parameters in the frame's pixels: the source writes positions in the recorded
/// picture (its Source.kSource_Size), which the host may render at another size.
MouseFilterValues InFramePixels(MouseFilterValues v, IUnknown* parent, std::int32_t width, std::int32_t height) {
    CMoxComPtr<IMoxProperties> props = moxshared::PropertiesOf(parent);
    MoxSize recorded{0, 0};
    if (!props || FAILED(props->GetSize(MoxKey::Source::kSource_Size, &recorded)) || recorded.cx <= 0 ||
        recorded.cy <= 0)
        return v;
    const double fx = static_cast<double>(width) / recorded.cx, fy = static_cast<double>(height) / recorded.cy;
    v.mouse = MoxPointF{static_cast<float>(v.mouse.x * fx), static_cast<float>(v.mouse.y * fy)};
    v.radius *= std::min(fx, fy);
    return v;
}

}  // namespace

HRESULT CMoxMouseFilterRender::Prepare(IMoxFrame*) {
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    return S_OK;
}

HRESULT CMoxMouseFilterRender::Render(IMoxFrame* target) {
    if (!target) return E_POINTER;
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    CMoxComPtr<IMoxImage> image = moxshared::ImageOf(target);
    if (!image || image->GetFormat() != MoxPixelFormat::kBGRA || !image->GetBits()) return E_INVALIDARG;
    const std::int32_t width = image->GetWidth(), height = image->GetHeight();
    // The parent is the timeline the filter is a clip of (not counted; it holds the filter).
    IUnknown* parent = static_cast<IMoxService*>(m_pFilter)->GetParent();
    MouseFilterValues values = InFramePixels(m_pFilter->Values(), parent, width, height);
    m_pFilter->Kind().draw(values, image->GetBits(), image->GetStride(), width, height);
    return S_OK;
}

HRESULT CMoxMouseFilterRender::Seek(std::int32_t frame, std::int32_t* reached) {
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    return CMoxVideoRenderBase::Seek(frame, reached);
}

HRESULT CMoxMouseFilterRender::Advance(std::int32_t count, std::int32_t* done) {
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    return CMoxVideoRenderBase::Advance(count, done);
}

std::int32_t CMoxMouseFilterRender::GetPosition() {
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    return CMoxVideoRenderBase::GetPosition();
}

HRESULT CMoxMouseFilterRender::Close() {
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    return CMoxVideoRenderBase::Close();
}
