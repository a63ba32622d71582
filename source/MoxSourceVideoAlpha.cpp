// CMoxSourceVideoRender: pictures with alpha. A file whose pictures carry alpha is
// decoded into a frame of the render's own and composed over what lies beneath it in the
// target (the parent's frame), instead of straight into the target, where its
// transparent pixels would replace the levels beneath.
#include "MoxSourceVideoRender.h"
#include "mox/MoxCommon.h"
#include "mox/MoxKeys.h"

std::int64_t CMoxSourceVideoRender::OpaqueUntil(std::int32_t frame) {
    return moxshared::HasAlpha(GetOwnerProperties().Get()) ? frame : moxshared::kOpaqueForever;
}

bool CMoxSourceVideoRender::ComposesOwnPicture() {
    MoxOwnerProperties owner = GetOwnerProperties();
    if (!moxshared::HasAlpha(owner.Get())) return false;
    return !IsTopMost() || moxshared::ReadInt(owner.Get(), MoxKey::Render::kRender_TransparentBackground) == 0;
}

HRESULT CMoxSourceVideoRender::ReadPicture(IMoxFrame* target) {
    CMoxComPtr<IMoxImage> image = moxshared::ImageOf(target);
    if (!image || !ComposesOwnPicture()) return m_pVideoStream->ReadFrame(target);
    const std::int32_t width = image->GetWidth(), height = image->GetHeight();
    CMoxComPtr<IMoxImage> picture = moxshared::ImageOf(m_pPicture.Get());
    if (!picture || picture->GetWidth() != width || picture->GetHeight() != height) {
        m_pPicture = moxshared::CreateVideoFrame(width, height);
        if (!m_pPicture) return E_OUTOFMEMORY;
    }
    const HRESULT read = m_pVideoStream->ReadFrame(m_pPicture.Get());
    if (FAILED(read) || read == E_NOTIMPL) return read;  // nothing to compose
    std::int64_t start = 0, duration = 0;
    m_pPicture->GetTime(&start, &duration);
    target->SetTime(start, duration);
    ComposePicture(target);
    return read;
}

void CMoxSourceVideoRender::ComposePicture(IMoxFrame* target) {
    CMoxComPtr<IMoxImage> picture = moxshared::ImageOf(m_pPicture.Get());
    CMoxComPtr<IMoxImage> image = moxshared::ImageOf(target);
    IMoxImageProc* proc = GetImageProc();
    if (!picture || !image || !proc) return;
    const std::int32_t width = picture->GetWidth(), height = picture->GetHeight();
    if (picture->GetBlendFlag() == 0) {
        proc->Copy(image.Get(), picture.Get(), 0, 0, width, height, 0);
        return;
    }
    const bool topMost = IsTopMost();
    if (topMost) image->Fill(MoxCommon::Const::Color::BLACK_OPAQUE);  // the host's frame: opaque black beneath
    proc->Blend(image.Get(), picture.Get(), 0, 0, width, height, 0, 0);
    if (topMost) image->SetBlendFlag(0);
}
