// The mouse filters: timeline clips of a screen recording whose video renders draw over
// the picture from parameters the source video render writes each frame ("iMouse",
// "clicked", "process") and settings of their own ("Duration", "Radius", "Color",
// "Opacity"). Two kinds: the cursor highlight and the click animation.
#pragma once
#include <mutex>
#include <vector>
#include "CUnknown.h"
#include "MoxTimelineBase.h"
#include "mox/IMoxTimeline.h"
#include "mox/MoxTypes.h"

/// The parameter values a render draws from, read in one go.
struct MouseFilterValues {
    MoxPointF mouse{0, 0};
    double clicked = 0, process = 0, duration = 0, radius = 0, opacity = 0;
    MoxColorF color{0, 0, 0};
};

/// What tells the two kinds apart: identity, event kind, default settings and drawing.
struct MouseFilterKind {
    const CLSID* clsid;
    std::int32_t event;  ///< Mouse.kMouse_Event: MoxMouseFilter::kMouseEvent_Move or _Click
    double radius, opacity;
    MoxColorF color;
    /// Draws the effect into a BGRA picture (premultiplied).
    void (*draw)(const MouseFilterValues& v, std::uint8_t* bits, std::int32_t stride, std::int32_t width,
                 std::int32_t height);
};

extern const MouseFilterKind kCursorHighlightKind;
extern const MouseFilterKind kClickAnimationKind;

class CMoxMouseFilter : public CMoxTimelineBase, public IMoxFilter {
public:
    explicit CMoxMouseFilter(IUnknown* outer, const MouseFilterKind& kind);

    DECLARE_IUNKNOWN
    /// Adds IID_IMoxFilter to the base's answers.
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** out) override;

    // IMoxFilter
    std::int32_t GetParamCount() override;
    HRESULT GetParam(std::int32_t index, IMoxProperties** out) override;

    // IMoxService
    /// The base's defaults, then the filter's class, interface, event kind and parameters.
    HRESULT Init() override;
    /// The base's copy plus the settings ("MouseFilter.Duration", ...), so saving keeps them.
    HRESULT GetProperties(IMoxProperties** out) override;
    /// The base's copy, then the settings found in source go back into the parameters.
    HRESULT SetProperties(IMoxProperties* source) override;

    /// The current parameter values.
    MouseFilterValues Values();
    const MouseFilterKind& Kind() const { return m_kind; }

protected:
    HRESULT CreateRender(RenderKind kind, CMoxRenderBase** out) override;

private:
    HRESULT AddParam(const wchar_t* name, const CMoxValue& value);
    IMoxProperties* Param(const wchar_t* name);

    const MouseFilterKind& m_kind;
    std::mutex m_paramsLock;  // guards the list (the parameter sets guard their own values)
    std::vector<CMoxComPtr<IMoxProperties>> m_params;
};

/// Class-table creation functions of CLSID_MoxCursorHighlight and CLSID_MoxClickAnimation.
scombase::INonDelegatingUnknown* CreateCursorHighlight(IUnknown* outer, HRESULT* result);
scombase::INonDelegatingUnknown* CreateClickAnimation(IUnknown* outer, HRESULT* result);
