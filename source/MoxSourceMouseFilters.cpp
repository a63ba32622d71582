// CMoxSourceVideoRender: driving the mouse filters among its child renders. Each new
// frame writes the cursor position, the click flag and the click animation's progress
// into the filters' parameters, which they address by friendly name.
#include <cwchar>
#include <mutex>
#include "MoxSourceVideoRender.h"
#include "mox/IMoxTimeline.h"
#include "mox/MoxGuids.h"
#include "mox/MoxKeys.h"
#include "values/MoxValue.h"

namespace {

namespace F = MoxMouseFilter;

// Shared by every click filter of every source video render in the process: a press
// on any of them restarts the animation for all. The mutex keeps the pair consistent
// when renders on different threads process frames at once.
std::mutex g_clickLock;
double g_clickProgress = 0.0;
double g_clickStep = 0.0;

// The typed write a type code selects (MoxMouseFilter::kType_...); any other code
// writes nothing.
template <class T, class Write>
void WriteAs(const CMoxValue& value, Write write) {
    T v{};
    if (value.To(&v) == 0) write(v);
}

void WriteTyped(IMoxProperties* param, int typeCode, const CMoxValue& value) {
    const wchar_t* key = MoxKey::Filter::Property::kValue_Current;
    switch (typeCode) {
        case F::kType_Int:
        case F::kType_Int2: WriteAs<int>(value, [&](int v) { param->SetInt(key, v); }); break;
        case F::kType_Double: WriteAs<double>(value, [&](double v) { param->SetDouble(key, v); }); break;
        case F::kType_PointF: WriteAs<MoxPointF>(value, [&](const MoxPointF& v) { param->SetPointF(key, v); }); break;
        case F::kType_SizeF: WriteAs<MoxSizeF>(value, [&](const MoxSizeF& v) { param->SetSizeF(key, v); }); break;
        case F::kType_RectF: WriteAs<MoxRectF>(value, [&](const MoxRectF& v) { param->SetRectF(key, v); }); break;
        case F::kType_ColorF: WriteAs<MoxColorF>(value, [&](const MoxColorF& v) { param->SetColorF(key, v); }); break;
        default: break;
    }
}

// Writes value into kValue_Current of every parameter named name (exact match).
void SetFilterParam(IMoxFilter* filter, const wchar_t* name, int typeCode, const CMoxValue& value) {
    namespace P = MoxKey::Filter::Property;
    const std::int32_t count = filter->GetParamCount();
    for (std::int32_t i = 0; i < count; ++i) {
        CMoxComPtr<IMoxProperties> param;
        if (FAILED(filter->GetParam(i, param.Out())) || !param) continue;
        wchar_t friendName[128] = {};
        if (FAILED(param->GetString(P::kFriendName, friendName, 128)) || std::wcscmp(friendName, name) != 0) continue;
        WriteTyped(param.Get(), typeCode, value);
    }
}

double GetFilterDuration(IMoxFilter* filter) {
    namespace P = MoxKey::Filter::Property;
    const std::int32_t count = filter->GetParamCount();
    for (std::int32_t i = 0; i < count; ++i) {
        CMoxComPtr<IMoxProperties> param;
        if (FAILED(filter->GetParam(i, param.Out())) || !param) continue;
        wchar_t friendName[128] = {};
        if (FAILED(param->GetString(P::kFriendName, friendName, 128)) ||
            std::wcscmp(friendName, F::kParam_Duration) != 0)
            continue;
        double duration = 0.0;
        return SUCCEEDED(param->GetDouble(P::kValue_Current, &duration)) ? duration : 0.0;
    }
    return 0.0;
}

void DriveClickFilter(IMoxFilter* filter, const MoxMouseSample& sample, const MoxPointF& position, double fps) {
    std::lock_guard<std::mutex> hold(g_clickLock);
    if (sample.state == 1) {
        SetFilterParam(filter, F::kParam_Mouse, F::kType_PointF, CMoxValue(position));
        SetFilterParam(filter, F::kParam_Clicked, F::kType_Double, CMoxValue(1.0));
        g_clickProgress = 0.0;
        const double duration = GetFilterDuration(filter);
        if (duration != 0.0) g_clickStep = 1.0 / (fps * duration);
    }
    if (g_clickProgress < 1.0) {
        g_clickProgress += g_clickStep;
        SetFilterParam(filter, F::kParam_Process, F::kType_Double, CMoxValue(g_clickProgress));
    }
}

// A 32-bit sum that wraps: a damaged recording may carry any position and offset.
float WrappedSum(std::int32_t a, std::int32_t b) {
    return static_cast<float>(static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b)));
}

}  // namespace

void CMoxSourceVideoRender::UpdateMouseFilters(const MoxMouseSample& sample) {
    const MoxPointF position{WrappedSum(sample.x, sample.offsetX), WrappedSum(sample.y, sample.offsetY)};
    for (const CMoxComPtr<IMoxRender>& child : m_renderList) {
        CMoxComPtr<IMoxFilter> filter;
        if (FAILED(child->QueryInterface(IID_IMoxFilter, filter.OutVoid())) || !filter) continue;
        CMoxComPtr<IMoxProperties> props = moxshared::PropertiesOf(filter.Get());
        const std::int32_t event = moxshared::ReadInt(props.Get(), MoxKey::Mouse::kMouse_Event);
        if (event == F::kMouseEvent_Move)
            SetFilterParam(filter.Get(), F::kParam_Mouse, F::kType_PointF, CMoxValue(position));
        if (event == F::kMouseEvent_Click) DriveClickFilter(filter.Get(), sample, position, Fps());
    }
}
