// Timeline interfaces: editing, information, cloning, iteration, the source marker
// and the filter parameters.
#pragma once
#include <cstdint>
#include <vector>
#include "compat/windows.h"
#include "mox/MoxPtr.h"
#include "mox/MoxTypes.h"

struct IMoxRender;
struct IMoxIterator;
struct IMoxProperties;
struct IMoxTimelineBase;

namespace MoxNotify {
constexpr std::uint32_t kRecomputeLength = 5097;
}

struct IMoxEditBase : IUnknown {
    virtual HRESULT GetRenders(IMoxRender** audio, IMoxRender** video) = 0;  // 3
    virtual HRESULT Notify(const std::uint32_t* code) = 0;                   // 4
};

struct IMoxTimelineBase : IMoxEditBase {
    virtual HRESULT AppendClip(IMoxTimelineBase* clip) = 0;                          // 5
    virtual HRESULT GetClipCount(std::int32_t* out) = 0;                             // 6
    virtual HRESULT Reserved7() = 0;                                                 // 7: does nothing
    virtual HRESULT RemoveClip(IMoxTimelineBase* clip) = 0;                          // 8
    virtual HRESULT RemoveAllClips() = 0;                                            // 9
    virtual HRESULT GetClipById(const GUID* id, IMoxTimelineBase** out) = 0;         // 10
    virtual HRESULT GetClipIds(const MoxRange* frames, std::vector<GUID>* out) = 0;  // 11
    virtual HRESULT GetIterator(IMoxIterator** out) = 0;                             // 12
    virtual HRESULT GetId(GUID* out) = 0;                                            // 13
};

struct IMoxTimelineInfo : IUnknown {
    virtual HRESULT GetInfo() = 0;                              // 3
    virtual HRESULT Refresh() = 0;                              // 4
    virtual std::int32_t TranslateIn(std::int32_t frame) = 0;   // 5
    virtual std::int32_t TranslateOut(std::int32_t frame) = 0;  // 6
};

struct IMoxClonable : IUnknown {
    virtual HRESULT Clone(IMoxTimelineBase** out) = 0;  // 3
};

struct IMoxIterator : IUnknown {
    virtual HRESULT First() = 0;  // 3
    virtual HRESULT Next() = 0;   // 4
    /// The clip under the cursor with one reference for the caller, or null.
    virtual CMoxPtr<IUnknown> Current() = 0;  // 5
};

/// Marker of a media source timeline.
struct IMoxSource : IUnknown {};

/// Parameters of a filter clip, each a property set with a friendly name and a value.
struct IMoxFilter : IUnknown {
    virtual std::int32_t GetParamCount() = 0;                                // 3
    virtual HRESULT GetParam(std::int32_t index, IMoxProperties** out) = 0;  // 4
};

/// The mouse filters' parameters by friendly name (Filter.Property.kFriendName), the
/// type codes of a parameter write, and a filter's kind (Mouse.kMouse_Event).
namespace MoxMouseFilter {
/// Written by the source render every frame: the cursor (MoxPointF), a press (double
/// 1.0) and the click animation's progress (double).
constexpr const wchar_t* kParam_Mouse = L"iMouse";
constexpr const wchar_t* kParam_Clicked = L"clicked";
constexpr const wchar_t* kParam_Process = L"process";
/// Set by the user: the click animation's length in seconds (double), the drawing.
constexpr const wchar_t* kParam_Duration = L"Duration";
constexpr const wchar_t* kParam_Radius = L"Radius";
constexpr const wchar_t* kParam_Opacity = L"Opacity";
constexpr const wchar_t* kParam_Color = L"Color";

/// The typed write a parameter write selects; any other code writes nothing.
constexpr int kType_Int = 1;
constexpr int kType_Int2 = 2;  // also SetInt
constexpr int kType_Double = 3;
constexpr int kType_PointF = 4;
constexpr int kType_SizeF = 5;
constexpr int kType_RectF = 6;
constexpr int kType_ColorF = 7;

/// Mouse.kMouse_Event: the filter follows the cursor, or animates at clicks.
constexpr std::int32_t kMouseEvent_Move = 0;
constexpr std::int32_t kMouseEvent_Click = 1;
}  // namespace MoxMouseFilter
