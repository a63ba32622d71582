// CMoxSourceTimeline: a render rate other than the file's, and the trim. The clip counts in
// its timeline's frames: frame count and range are recounted, the renders change clocks,
// and render frame n shows the timeline's frame range.start + n.
#include "MoxRenderUtil.h"
#include "MoxSourceTimeline.h"
#include "mox/MoxKeys.h"

namespace {
namespace R = MoxKey::Render;
namespace S = MoxKey::Source;
}  // namespace

// Runs before the new rate is stored. A rate the base refuses (negative) or cannot use
// changes nothing here.
HRESULT CMoxSourceTimeline::OnRenderRateChanged(const wchar_t* key, const CMoxValue& value) {
    MoxRational rate{0, 1};
    if (!m_pStore || value.To(&rate) != 0 || rate.num < 0 || rate.den <= 0) return S_OK;
    const MoxRational source = moxshared::ReadRational(m_pStore, S::kSource_Framerate);
    const moxsource::MoxSourceRates before{source, moxshared::ReadRational(m_pStore, key)};
    const moxsource::MoxSourceRates after{source, rate};
    m_videoRender.SetRenderRate(rate);
    m_audioRender.SetRenderRate(rate);
    if (before.Maps() || after.Maps()) RecountFrames(before, after);
    return S_OK;
}

// The whole file stays the whole file (counted from the file's own frames, so changes
// back and forth do not drift); a trim the host set keeps its span of time.
void CMoxSourceTimeline::RecountFrames(const moxsource::MoxSourceRates& before,
                                       const moxsource::MoxSourceRates& after) {
    const std::int32_t frames = moxshared::ReadInt(m_pStore, S::kSource_TotalFrameCount);
    const std::int32_t oldTotal = before.RenderFrames(frames), newTotal = after.RenderFrames(frames);
    MoxRange range = moxshared::ReadRange(m_pStore, R::kRender_RangFrameNumber);
    const bool whole = range.start == 0 && range.end == oldTotal - 1;
    if (whole)
        range = MoxRange{0, newTotal - 1};
    else if (m_trim.known)
        range = moxsource::RangeAtRate(m_trim.range, m_trim.fps, after.Fps());
    else
        range = moxsource::RangeAtRate(range, before.Fps(), after.Fps());
    // Straight into the store, as the opening publishes them: no handler moves the clip.
    m_pStore->SetInt(R::kRender_TotalFrameCount, newTotal);
    m_pStore->SetRange(R::kRender_RangFrameNumber, range);
    PassFirstFrame();
}

// Runs before the range is stored; the base's handler then moves the clip in its parent.
// A value that is no range changes nothing here.
HRESULT CMoxSourceTimeline::OnRangeChanged(const wchar_t*, const CMoxValue& value) {
    MoxRange range{0, -1};
    if (!m_pStore || value.To(&range) != 0) return S_OK;
    const moxsource::MoxSourceRates clock{moxshared::ReadRational(m_pStore, S::kSource_Framerate),
                                          moxshared::ReadRational(m_pStore, R::kRender_Framerate)};
    m_trim = TrimOrigin{true, range, clock.Fps()};
    m_videoRender.SetFirstFrame(range.start);
    m_audioRender.SetFirstFrame(range.start);
    return S_OK;
}

void CMoxSourceTimeline::PassFirstFrame() {
    const std::int32_t first = m_pStore ? moxshared::ReadRange(m_pStore, R::kRender_RangFrameNumber).start : 0;
    m_videoRender.SetFirstFrame(first);
    m_audioRender.SetFirstFrame(first);
}
