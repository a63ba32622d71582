// CMoxSourceVideoRender: seeking and advancing the decoder together with the render's
// position; an inexact decoder seek keeps the requested position and is only logged.
#include <cmath>
#include "MoxGuard.h"
#include "MoxSourceVideoRender.h"
#include "values/MoxSingleLock.h"
#include "mox/MoxFrmRateCalc.h"
#include "mox/MoxLogger.h"

using moxrender::SatInt32;
using moxrender::TruncInt64;

void CMoxSourceVideoRender::SeekDecoder(std::int32_t frame) {
    const double fps = Fps();
    std::int64_t t = FrameNumberToPTS(frame, fps);
    const std::int64_t now = m_pVideoStream->GetCurrentTime();
    if (now != 0 && PTSToFrameNumber(now, fps) == frame) return;  // already standing on the frame
    // Aim at the middle of the frame, so that rounding in the decoder cannot land on
    // the frame before.
    t += TruncInt64((500.0 / fps) * 10000.0);
    MOX_LOG(MoxLogLevel::kInfo, L"seek source video index:%d, timePos:%lld", frame, static_cast<long long>(t));
    const std::int64_t reachedTime = m_pVideoStream->SeekTo(t, 1);
    if (m_pMouseStream) {
        // The mouse data starts 30 frames early, so a click animation is under way.
        const std::int64_t early = t - FrameNumberToPTS(30, fps);
        m_pMouseStream->SeekTo(early > 0 ? early : 0, 1);
    }
    const std::int32_t reachedFrame = PTSToFrameNumber(reachedTime, fps);
    if (reachedFrame != frame)
        MOX_LOG(MoxLogLevel::kWarning, L"multi SDK seek video not exact[need seek %d, real seek %d]", frame, reachedFrame);
}

HRESULT CMoxSourceVideoRender::Seek(std::int32_t frame, std::int32_t* reached) {
    return MoxGuarded([&] {
        CMoxSingleLock lock(&m_lock);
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
        CMoxSingleLock lock(&m_lock);
        const std::int32_t before = m_nPosition;
        m_nPosition = SatInt32(static_cast<std::int64_t>(before) + count);
        m_bMouseDirty = count != 0 ? 1 : 0;
        if (EnsureStream()) return m_pVideoStream->Skip(count, done);  // the children are not advanced
        if (done) *done = count;
        // The base adds count itself: let it start from the old position, so that the
        // render ends one step on, not two.
        m_nPosition = before;
        std::int32_t local = count;
        CMoxRenderBase::Advance(count, &local);
        m_nPosition = SatInt32(static_cast<std::int64_t>(before) + count);
        if (done) *done = local;
        return S_OK;
    });
}
