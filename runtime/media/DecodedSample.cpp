// The decoded audio sample.
#include "media/DecodedSample.h"
#include "mox/MoxGuids.h"

namespace moxrt::media {

// Holds one frame's bytes with its times and flags, which the stream rewrites through Refill and
// the host reads through the getters. Interfaces other than the two named get null.
void* CMoxDecodedSample::Answer(REFIID iid) {
    return IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IMoxDecodedSample)
               ? static_cast<IMoxDecodedSample*>(this)
               : nullptr;
}

std::int32_t CMoxDecodedSample::GetKind() { return m_kind; }

HRESULT CMoxDecodedSample::GetTime(std::int64_t* start, std::int64_t* duration) {
    if (!start || !duration) return E_POINTER;
    *start = m_start;
    *duration = m_duration;
    return S_OK;
}

HRESULT CMoxDecodedSample::GetFlags(std::int32_t* out) {
    if (!out) return E_POINTER;
    *out = m_flags;
    return S_OK;
}

// Resizing keeps old bytes, so the caller must overwrite the whole buffer. The returned pointer is
// good only until the next Refill, which may reallocate.
std::uint8_t* CMoxDecodedSample::Refill(std::uint32_t bytes, std::int64_t start, std::int64_t duration,
                                        std::int32_t flags) {
    m_data.resize(bytes);
    m_start = start;
    m_duration = duration;
    m_flags = flags;
    return m_data.data();
}

}  // namespace moxrt::media
