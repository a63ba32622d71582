// CMoxSourceTimeline: a render rate other than the file's. The clip then counts in its
// timeline's frames: frame count and range are recounted, the renders change clocks.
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
    range = whole ? MoxRange{0, newTotal - 1} : moxsource::RangeAtRate(range, before.Fps(), after.Fps());
    // Straight into the store, as the opening publishes them: no handler moves the clip.
    m_pStore->SetInt(R::kRender_TotalFrameCount, newTotal);
    m_pStore->SetRange(R::kRender_RangFrameNumber, range);
}
