// The mouse filter timeline: its parameter sets (friendly name and current value), its
// identity in its properties, and the settings carried through saving and loading.
#include "MouseFilter.h"
#include <cwchar>
#include <iterator>
#include <new>
#include "MouseFilterRender.h"
#include "MoxTimelineCreate.h"
#include "mox/MoxCommon.h"
#include "mox/MoxGuids.h"
#include "mox/MoxKeys.h"
#include "values/MoxValue.h"

namespace {

namespace P = MoxKey::Filter::Property;
namespace F = MoxMouseFilter;

/// The parameters a user sets (kept when the filter is saved), with their property keys;
/// "iMouse", "clicked" and "process" are written by the source render every frame.
struct Setting {
    const wchar_t* name;
    const wchar_t* key;
};
// GetProperties and SetProperties both walk this table, so a row added here is saved and restored
// without further code, provided Init creates a parameter of the same name.
constexpr Setting kSettings[] = {
    {F::kParam_Duration, L"MouseFilter.Duration"},
    {F::kParam_Radius, L"MouseFilter.Radius"},
    {F::kParam_Opacity, L"MouseFilter.Opacity"},
    {F::kParam_Color, L"MouseFilter.Color"},
};

// Yields the fallback when the parameter is missing, has no current value or holds one that does
// not convert to T.
template <class T>
T ReadParam(IMoxProperties* param, T fallback) {
    CMoxValue value;
    T out = fallback;
    // A nonzero result from To means failure, and out is then reset so that nothing a failed
    // conversion left there gets through.
    if (param && SUCCEEDED(param->GetValue(P::kValue_Current, &value)) && value.To(&out) != 0) out = fallback;
    return out;
}

// Taking the kind as a template argument gives each kind a plain function the class table can
// point to. It also guarantees static storage, which the filter relies on because it keeps only a
// reference to its kind.
template <const MouseFilterKind& Kind>
scombase::INonDelegatingUnknown* CreateFilter(IUnknown* outer, HRESULT* result) {
    return CreateTimelineObject<CMoxMouseFilter>(result, kNoAfterInit, outer, Kind);
}

}  // namespace

CMoxMouseFilter::CMoxMouseFilter(IUnknown* outer, const MouseFilterKind& kind)
    : CMoxTimelineBase(outer), m_kind(kind) {}

HRESULT CMoxMouseFilter::NonDelegatingQueryInterface(REFIID iid, void** out) {
    if (!out) return E_POINTER;
    // The cast selects the IMoxFilter base, whose address differs from that of the timeline base,
    // so the pointer must not be returned uncast.
    if (IsEqualIID(iid, IID_IMoxFilter)) {
        *out = static_cast<IMoxFilter*>(this);
        AddRef();
        return S_OK;
    }
    return CMoxTimelineBase::NonDelegatingQueryInterface(iid, out);
}

HRESULT CMoxMouseFilter::Init() {
    HRESULT hr = CMoxTimelineBase::Init();
    if (SUCCEEDED(hr)) hr = SetGuid(MoxKey::Base::kCLSID, *m_kind.clsid);
    if (SUCCEEDED(hr)) hr = SetGuid(MoxKey::Base::kIID, IID_IMoxTimelineBase);
    if (SUCCEEDED(hr)) hr = SetInt(MoxKey::Mouse::kMouse_Event, m_kind.event);
    if (FAILED(hr)) return hr;
    std::lock_guard<std::mutex> hold(m_paramsLock);
    // Starting from an empty list keeps a second Init from adding every parameter twice.
    m_params.clear();
    // The order here is the index order GetParam exposes: 0 is the mouse position, 3 the duration.
    // The initial mouse position of -1e6 lies far outside the picture until a real one is written.
    const struct {
        const wchar_t* name;
        CMoxValue value;
    } params[] = {
        {F::kParam_Mouse, CMoxValue(MoxPointF{-1e6f, -1e6f})},
        {F::kParam_Clicked, CMoxValue(0.0)},
        {F::kParam_Process, CMoxValue(0.0)},
        {F::kParam_Duration, CMoxValue(0.5)},
        {F::kParam_Radius, CMoxValue(m_kind.radius)},
        {F::kParam_Opacity, CMoxValue(m_kind.opacity)},
        {F::kParam_Color, CMoxValue(m_kind.color)},
    };
    // AddParam takes no lock itself. It runs under the one held here, and std::mutex cannot be
    // locked again by the same thread.
    for (const auto& p : params)
        if (FAILED(hr = AddParam(p.name, p.value))) return hr;
    return S_OK;
}

HRESULT CMoxMouseFilter::AddParam(const wchar_t* name, const CMoxValue& value) {
    MoxPropDecorator made = MoxCommon::CreateProperties();
    // Attach takes over the reference that Detach gives up, so no extra AddRef is needed.
    CMoxComPtr<IMoxProperties> param = CMoxComPtr<IMoxProperties>::Attach(made.Detach());
    if (!param) return E_OUTOFMEMORY;
    HRESULT hr = param->SetString(P::kFriendName, name);
    if (SUCCEEDED(hr)) hr = param->SetValue(P::kValue_Current, value);
    // The set joins the list only once it has both name and value, so a failure leaves the list as
    // it was.
    if (SUCCEEDED(hr)) m_params.push_back(std::move(param));
    return hr;
}

std::int32_t CMoxMouseFilter::GetParamCount() {
    std::lock_guard<std::mutex> hold(m_paramsLock);
    return static_cast<std::int32_t>(m_params.size());
}

// Hands out the live parameter set, not a copy: a value the caller writes into it is what Values
// reads next. The caller owns the added reference and must release it.
HRESULT CMoxMouseFilter::GetParam(std::int32_t index, IMoxProperties** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    std::lock_guard<std::mutex> hold(m_paramsLock);
    // The negative test comes first because the cast would turn -1 into a huge index. With the
    // seven parameters from Init, 6 is the last valid index and 7 gives E_INVALIDARG.
    if (index < 0 || static_cast<std::size_t>(index) >= m_params.size()) return E_INVALIDARG;
    *out = m_params[static_cast<std::size_t>(index)].Get();
    (*out)->AddRef();
    return S_OK;
}

// Finds a parameter by exact, case-sensitive name. The caller must hold m_paramsLock, and the
// pointer is borrowed from the list without a reference. Null means no match, which callers have
// to check.
IMoxProperties* CMoxMouseFilter::Param(const wchar_t* name) {
    for (const auto& param : m_params) {
        wchar_t text[128] = {};
        if (SUCCEEDED(param->GetString(P::kFriendName, text, 128)) && std::wcscmp(text, name) == 0) return param.Get();
    }
    return nullptr;
}

// The fallbacks repeat the defaults set in Init, so a change to one belongs in the other too. The
// result is a plain copy that a render can use after the lock is released.
MouseFilterValues CMoxMouseFilter::Values() {
    std::lock_guard<std::mutex> hold(m_paramsLock);
    MouseFilterValues v;
    v.mouse = ReadParam(Param(F::kParam_Mouse), MoxPointF{-1e6f, -1e6f});
    v.clicked = ReadParam(Param(F::kParam_Clicked), 0.0);
    v.process = ReadParam(Param(F::kParam_Process), 0.0);
    v.duration = ReadParam(Param(F::kParam_Duration), 0.5);
    v.radius = ReadParam(Param(F::kParam_Radius), m_kind.radius);
    v.opacity = ReadParam(Param(F::kParam_Opacity), m_kind.opacity);
    v.color = ReadParam(Param(F::kParam_Color), m_kind.color);
    return v;
}

HRESULT CMoxMouseFilter::GetProperties(IMoxProperties** out) {
    HRESULT hr = CMoxTimelineBase::GetProperties(out);
    // Without a property set from the base there is nothing to add the settings to, so its result
    // is passed on unchanged.
    if (FAILED(hr) || !out || !*out) return hr;
    std::lock_guard<std::mutex> hold(m_paramsLock);
    for (const Setting& s : kSettings) {
        CMoxValue value;
        IMoxProperties* param = Param(s.name);
        if (param && SUCCEEDED(param->GetValue(P::kValue_Current, &value))) (*out)->SetValue(s.key, value);
    }
    return hr;
}

HRESULT CMoxMouseFilter::SetProperties(IMoxProperties* source) {
    HRESULT hr = CMoxTimelineBase::SetProperties(source);
    if (FAILED(hr) || !source) return hr;
    std::lock_guard<std::mutex> hold(m_paramsLock);
    for (const Setting& s : kSettings) {
        CMoxValue value;
        IMoxProperties* param = Param(s.name);
        // A key absent from source leaves the parameter at its current value, so properties saved
        // without a setting do not reset it.
        if (param && SUCCEEDED(source->GetValue(s.key, &value))) param->SetValue(P::kValue_Current, value);
    }
    return hr;
}

HRESULT CMoxMouseFilter::CreateRender(RenderKind kind, CMoxRenderBase** out) {
    // The filter only draws, so sound is left to the base timeline.
    if (kind == RenderKind::kAudio) return CMoxTimelineBase::CreateRender(kind, out);
    *out = nullptr;
    // The nothrow form turns exhausted memory into a null pointer and an HRESULT instead of an
    // exception crossing the interface.
    auto* render = new (std::nothrow) CMoxMouseFilterRender(GetOwner(), this);
    if (!render) return E_OUTOFMEMORY;
    // This reference belongs to the caller, who receives the render through out.
    render->NonDelegatingAddRef();
    *out = render;
    return S_OK;
}

scombase::INonDelegatingUnknown* CreateCursorHighlight(IUnknown* outer, HRESULT* result) {
    return CreateFilter<kCursorHighlightKind>(outer, result);
}

scombase::INonDelegatingUnknown* CreateClickAnimation(IUnknown* outer, HRESULT* result) {
    return CreateFilter<kClickAnimationKind>(outer, result);
}
