// CMoxSourceVideoRender: seeking and advancing together with the decoder, and the
// child renders that follow a seek.
#include "MoxSourceVideoRender.h"
#include "mox/MoxFrmRateCalc.h"
#include "mox/MoxGuard.h"
#include "values/MoxSingleLock.h"

using moxshared::SatInt32;

HRESULT CMoxSourceVideoRender::Seek(std::int32_t frame, std::int32_t* reached) {
    return MoxGuarded([&] {
        CMoxSingleLock lock(m_lock.get());
        m_bMouseDirty = frame != m_nPosition ? 1 : 0;
        m_nPosition = frame;
        if (EnsureStream()) SeekDecoder(frame);
        if (reached) *reached = m_nPosition;
        // The child renders follow. The base writes its reached frame even when it
        // fails (0 then): only a successful answer replaces ours.
        std::int32_t childReached = m_nPosition;
        if (SUCCEEDED(CMoxVideoRenderBase::Seek(m_nPosition, &childReached)) && reached) *reached = childReached;
        return m_nPosition == frame ? S_OK : E_FAIL;
    });
}

HRESULT CMoxSourceVideoRender::Advance(std::int32_t count, std::int32_t* done) {
    return MoxGuarded([&] {
        CMoxSingleLock lock(m_lock.get());
        const std::int32_t before = m_nPosition;
        m_nPosition = SatInt32(static_cast<std::int64_t>(before) + count);
        m_bMouseDirty = count != 0 ? 1 : 0;
        if (EnsureStream()) {  // the children are not advanced
            if (m_place != Place::kNone) {
                PlaceDecoder();  // the decoder stood elsewhere: it goes to the new position
                if (done) *done = count;
                return S_OK;
            }
            if (!m_rates.Maps()) return m_pVideoStream->Skip(count, done);
            // The decoder moves by the file's frames between the two render frames' times.
            std::int32_t skipped = 0;
            const HRESULT hr = m_pVideoStream->Skip(FileFrame(m_nPosition) - FileFrame(before), &skipped);
            if (done && SUCCEEDED(hr)) *done = count;
            return hr;
        }
        if (done) *done = count;
        // The base adds count itself: let it start from the old position, so that the
        // render ends one step on, not two.
        m_nPosition = before;
        std::int32_t local = count;
        GenericAdvance(count, &local);
        m_nPosition = SatInt32(static_cast<std::int64_t>(before) + count);
        if (done) *done = local;
        return S_OK;
    });
}
