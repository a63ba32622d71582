// Time, frame numbers and valid bytes of every runtime frame.
#include "frames/FrameBase.h"
#include <algorithm>
#include <cstring>
#include "mox/MoxGuids.h"

namespace moxrt {

void* CMoxFrameBase::Answer(REFIID iid) {
    if (iid == IID_IUnknown || iid == IID_IMoxFrame) return static_cast<IMoxFrame*>(this);
    if (iid == IID_IMoxFrameData) return static_cast<IMoxFrameData*>(this);
    return nullptr;
}

HRESULT CMoxFrameBase::SetTime(std::int64_t start, std::int64_t duration) {
    m_nStart = start;
    m_nDuration = duration;
    return S_OK;
}

HRESULT CMoxFrameBase::GetTime(std::int64_t* start, std::int64_t* duration) {
    if (!start || !duration) return E_POINTER;
    *start = m_nStart;
    *duration = m_nDuration;
    return S_OK;
}

std::uint32_t CMoxFrameBase::GetByteCount() {
    // The capacity of a video frame follows its image, which may have been resized.
    return m_bValidSet ? std::min(m_nValidBytes, Capacity()) : Capacity();
}

HRESULT CMoxFrameBase::Clear() {
    if (std::uint8_t* bytes = Bytes()) std::memset(bytes, 0, Capacity());
    return S_OK;
}

HRESULT CMoxFrameBase::SetSourceFrameNumber(std::int32_t frame) {
    m_nSourceFrameNumber = frame;
    return S_OK;
}

HRESULT CMoxFrameBase::SetFrameNumber(std::int32_t frame) {
    m_nFrameNumber = frame;
    return S_OK;
}

HRESULT CMoxFrameBase::CopyIn(const std::uint8_t* data, std::uint32_t count) {
    if (count && !data) return E_POINTER;
    const std::uint32_t n = std::min(count, Capacity());
    // memmove: a caller may copy a frame's own bytes onto itself.
    if (n) std::memmove(Bytes(), data, n);
    m_nValidBytes = n;
    m_bValidSet = true;
    return n < count ? S_FALSE : S_OK;
}

HRESULT CMoxFrameBase::SetValidBytes(std::uint32_t count) {
    if (count > Capacity()) return E_INVALIDARG;
    m_nValidBytes = count;
    m_bValidSet = true;
    return S_OK;
}

}  // namespace moxrt
