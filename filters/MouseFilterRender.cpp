// The mouse filter render: position bookkeeping from the video base, drawing from the
// filter's parameters.
#include "MouseFilterRender.h"
#include "MouseFilter.h"
#include "MoxRenderUtil.h"
#include "mox/IMoxMedia.h"

HRESULT CMouseFilterRender::Prepare(IMoxFrame*) {
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    return S_OK;
}

HRESULT CMouseFilterRender::Render(IMoxFrame* target) {
    if (!target) return E_POINTER;
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    CMoxComPtr<IMoxImage> image = moxrender::ImageOf(target);
    if (!image || image->GetFormat() != MoxPixelFormat::kBGRA || !image->GetBits()) return E_INVALIDARG;
    m_pFilter->Kind().draw(m_pFilter->Values(), image->GetBits(), image->GetStride(), image->GetWidth(), image->GetHeight());
    return S_OK;
}

HRESULT CMouseFilterRender::Seek(std::int32_t frame, std::int32_t* reached) {
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    return CMoxVideoRenderBase::Seek(frame, reached);
}

HRESULT CMouseFilterRender::Advance(std::int32_t count, std::int32_t* done) {
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    return CMoxVideoRenderBase::Advance(count, done);
}

std::int32_t CMouseFilterRender::GetPosition() {
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    return CMoxVideoRenderBase::GetPosition();
}

HRESULT CMouseFilterRender::Close() {
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    return CMoxVideoRenderBase::Close();
}
