// CMoxTimelineBase property handlers: most keys are accepted as they are; level,
// position and frame range move the timeline within its parent; size and frame rate
// are passed on to the clips.
#include <cmath>
#include <cwchar>
#include <utility>
#include "MoxTimelineBase.h"
#include "MoxTimelineDetail.h"
#include "mox/MoxCommon.h"
#include "mox/MoxKeys.h"
#include "mox/MoxLogger.h"
#include "values/MoxSingleLock.h"

using namespace moxshared;

// Handlers that accept the value: the service then stores it.
#define MOX_ACCEPT(slot) \
    HRESULT CMoxTimelineBase::slot(const wchar_t*, const CMoxValue&) { return S_OK; }
MOX_ACCEPT(OnSourceSize)
MOX_ACCEPT(OnSourceTotalFrameCount)
MOX_ACCEPT(OnSourceFramerate)
MOX_ACCEPT(OnSourceExtra)
MOX_ACCEPT(OnSourceSampleRate)
MOX_ACCEPT(OnSourceBitsPerSample)
MOX_ACCEPT(OnSourceChannels)
MOX_ACCEPT(OnSourceRangeFrameNumber)
MOX_ACCEPT(OnRenderRegion)
MOX_ACCEPT(OnRenderTotalFrameCount)
MOX_ACCEPT(OnRenderSampleRate)
MOX_ACCEPT(OnRenderBitsPerSample)
MOX_ACCEPT(OnRenderChannels)
MOX_ACCEPT(OnMotionURI)
MOX_ACCEPT(OnTransitionID)
MOX_ACCEPT(OnTransitionRangeTime)
MOX_ACCEPT(OnBaseName)
MOX_ACCEPT(OnCustom28)
MOX_ACCEPT(OnCustom29)
MOX_ACCEPT(OnCustom30)
#undef MOX_ACCEPT

HRESULT CMoxTimelineBase::OnBaseLevel(const wchar_t* key, const CMoxValue& value) {
    return MoveWithinParent(key, value, MovePolicy::kLevel);
}

HRESULT CMoxTimelineBase::OnRenderPosition(const wchar_t* key, const CMoxValue& value) {
    return MoveWithinParent(key, value, MovePolicy::kPosition);
}

HRESULT CMoxTimelineBase::OnRenderRangeFrameNumber(const wchar_t* key, const CMoxValue& value) {
    return MoveWithinParent(key, value, MovePolicy::kRange);
}

namespace {
// The timeline whose move handler has just placed it in its parent again, on this
// thread: the write that ran the handler need not tell the parent a second time.
thread_local const void* t_replaced = nullptr;

// Keys whose change can move a timeline within its parent: its place itself, and what a
// derived timeline recounts its range or rescales its position from.
bool MayMovePlace(const wchar_t* key) {
    static const wchar_t* const* const kKeys[] = {
        &MoxKey::Base::kLevel,
        &MoxKey::Render::kRender_Position,
        &MoxKey::Render::kRender_RangFrameNumber,
        &MoxKey::Render::kRender_Framerate,
        &MoxKey::Base::kStrFileFullPath,
        &MoxKey::SourceRender::kSourceRender_CurrentVideoStreamIndex,
        &MoxKey::SourceRender::kSourceRender_CurrentAudioStreamIndex,
    };
    if (!key) return true;  // every key at once
    for (const wchar_t* const* known : kKeys)
        if (std::wcscmp(*known, key) == 0) return true;
    return false;
}
}  // namespace

void CMoxTimelineBase::OnAfterSet(const wchar_t* key) {
    CMoxService::OnAfterSet(key);
    if (std::exchange(t_replaced, nullptr) == this || !GetParent() || !MayMovePlace(key)) return;
    TellParentPlaceChanged();
}

HRESULT CMoxTimelineBase::MoveWithinParent(const wchar_t* key, const CMoxValue& value, MovePolicy policy) {
    const CMoxComPtr<IMoxTimelineBase> parent = As<IMoxTimelineBase>(GetParent(), IID_IMoxTimelineBase);
    if (!parent || !m_pStore) return S_OK;  // no parent: the service just stores the value
    // The parent's set holds a reference that the removal drops: keep this object alive.
    const CMoxComPtr<IMoxTimelineBase> self(static_cast<IMoxTimelineBase*>(this));
    const HRESULT removed = parent->RemoveClip(self.Get());
    if (policy == MovePolicy::kRange && FAILED(removed)) return removed;
    // Stored before the re-append so that the parent's order sees the new value.
    m_pStore->SetValue(key, value);
    const HRESULT appended = parent->AppendClip(self.Get());
    if (SUCCEEDED(appended)) t_replaced = this;  // the parent read the new place
    return policy == MovePolicy::kPosition ? S_OK : appended;
}

HRESULT CMoxTimelineBase::OnRenderSize(const wchar_t*, const CMoxValue& value) {
    const MoxSize size = ValueOr(value, MoxSize{0, 0});
    CMoxSingleLock lock(m_clipsLock.get());
    // Through each clip's own interface, so its handlers pass the size further down.
    for (const auto& clip : SnapshotClips())
        if (const CMoxComPtr<IMoxProperties> props = PropertiesOf(clip.Get()))
            props->SetSize(MoxKey::Render::kRender_Size, size);
    return S_OK;
}

HRESULT CMoxTimelineBase::OnRenderFramerate(const wchar_t* key, const CMoxValue& value) {
    const MoxRational rate = ValueOr(value, MoxRational{0, 1});
    const float fps = static_cast<float>(rate.num) / static_cast<float>(rate.den);
    if (fps < 0) {
        MOX_LOG(MoxLogLevel::kError, L"Invalid frame : %.3lf", static_cast<double>(fps));
        return E_INVALIDARG;
    }
    const HRESULT hr = SetClipRates(key, rate, fps);
    if (FAILED(hr)) return hr;
    RescalePosition(key, fps);
    RecomputeLength();
    return S_OK;
}

HRESULT CMoxTimelineBase::SetClipRates(const wchar_t* key, const MoxRational& rate, float fps) {
    // Rates compare by cross-multiplication in 64-bit (wrapping) arithmetic.
    const auto product = [](std::int64_t a, std::int64_t b) {
        return static_cast<std::uint64_t>(a) * static_cast<std::uint64_t>(b);
    };
    CMoxSingleLock lock(m_clipsLock.get());
    for (const auto& clip : SnapshotClips()) {
        const CMoxComPtr<IMoxProperties> props = PropertiesOf(clip.Get());
        if (!props) continue;
        const MoxRational own = ReadOr(props.Get(), key, MoxRational{0, 1});
        if (product(own.num, rate.den) == product(rate.num, own.den)) continue;
        const HRESULT hr = props->SetRational(key, rate);
        if (FAILED(hr)) {
            MOX_LOG(MoxLogLevel::kError, L"Failed to set framerate:%.3lf", static_cast<double>(fps));
            return hr;
        }
    }
    return S_OK;
}

void CMoxTimelineBase::RescalePosition(const wchar_t* key, float fps) {
    // The old rate is still the stored one: the service stores the new rate afterwards.
    if (!m_pStore) return;
    const std::int32_t position = ReadOr<std::int32_t>(m_pStore, MoxKey::Render::kRender_Position, 0);
    const MoxRational old = ReadOr(m_pStore, key, MoxRational{0, 1});
    const double oldFps = MoxFps(old);
    const double scaled = static_cast<double>(fps) * position / oldFps;
    // An old rate of 0 (or a result outside int32) has no defined position: keep it.
    if (!std::isfinite(scaled) || scaled >= 2147483648.0 || scaled <= -2147483649.0) return;
    m_pStore->SetValue(MoxKey::Render::kRender_Position, CMoxValue(static_cast<int>(std::trunc(scaled))));
}

HRESULT CMoxTimelineBase::OnRenderAudioGain(const wchar_t*, const CMoxValue& value) {
    double gain = 0.0;
    if (value.To(&gain) != 0 || !std::isfinite(gain) || gain < 0.0) {
        MOX_LOG(MoxLogLevel::kError, L"Invalid audio gain: %s (a number of at least 0)", value.Text().c_str());
        return E_INVALIDARG;
    }
    return S_OK;
}
