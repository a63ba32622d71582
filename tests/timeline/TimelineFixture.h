// Helpers for the timeline tests: plain timelines made ready by Init, clips placed by
// level, position and frame range, and typed reads of a timeline's properties.
#pragma once
#include <string>
#include <vector>
#include "MoxTimelineBase.h"
#include "mox/MoxGuids.h"
#include "mox/MoxKeys.h"
#include "mox/MoxLogger.h"
#include "mox/MoxPtr.h"

using TimelinePtr = CMoxComPtr<CMoxTimelineBase>;

/// A new plain timeline with one reference, initialised.
inline TimelinePtr MakeTimeline() {
    auto* raw = new CMoxTimelineBase(nullptr);
    raw->NonDelegatingAddRef();
    static_cast<IMoxService*>(raw)->Init();
    return TimelinePtr::Attach(raw);
}

/// The class a leaf clip claims: like a derived timeline (a media source), it is not a
/// plain timeline, so its frame range is its own and not computed from clips.
MOX_DEFINE_GUID(CLSID_TestLeafClip, "6E0F1D2C-3B4A-4958-8776-A5B4C3D2E1F0");

/// A leaf clip at a level and position with a frame range.
inline TimelinePtr MakeClip(std::int32_t level, std::int32_t position, MoxRange range = MoxRange{0, 99}) {
    TimelinePtr clip = MakeTimeline();
    CMoxComPtr<IMoxProperties> store;
    clip->GetProperties(store.Out());
    if (store) store->SetGuid(MoxKey::Base::kCLSID, CLSID_TestLeafClip);
    clip->SetInt(MoxKey::Base::kLevel, level);
    clip->SetInt(MoxKey::Render::kRender_Position, position);
    clip->SetRange(MoxKey::Render::kRender_RangFrameNumber, range);
    return clip;
}

inline IMoxTimelineBase* AsBase(const TimelinePtr& t) { return static_cast<IMoxTimelineBase*>(t.Get()); }

inline std::int32_t IntOf(CMoxTimelineBase* t, const wchar_t* key, std::int32_t fallback = -12345) {
    std::int32_t v = fallback;
    return SUCCEEDED(t->GetInt(key, &v)) ? v : fallback;
}

inline MoxRange RangeOf(CMoxTimelineBase* t, const wchar_t* key) {
    MoxRange r{-1, -1};
    t->GetRange(key, &r);
    return r;
}

inline MoxRational RateOf(CMoxTimelineBase* t) {
    MoxRational r{-1, -1};
    t->GetRational(MoxKey::Render::kRender_Framerate, &r);
    return r;
}

/// The clips of a timeline in iteration order (through IMoxIterator).
inline std::vector<IUnknown*> IterateClips(CMoxTimelineBase* t) {
    std::vector<IUnknown*> seen;
    for (HRESULT hr = t->First(); SUCCEEDED(hr); hr = t->Next()) {
        CMoxPtr<IUnknown> current = t->Current();
        if (IUnknown* p = current.Get()) {
            seen.push_back(p);
            p->Release();  // the comparison needs the address only
        }
    }
    return seen;
}

/// The identity a clip answers IID_IUnknown with.
inline IUnknown* Identity(const TimelinePtr& t) { return t->GetNonDelegatingUnknown(); }

inline std::wstring LastLogLine() {
    wchar_t buffer[1024] = {};
    if (IMoxLogger* logger = MoxGetDefaultLogger()) logger->GetLastMessage(buffer, 1024);
    return buffer;
}
