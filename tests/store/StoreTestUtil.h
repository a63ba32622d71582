// Helpers of the store tests: a fresh store held by a counted holder, and a property
// bag double that records what is written into it.
#pragma once
#include <functional>
#include <string>
#include <vector>
#include "mox/IMoxProperties.h"
#include "mox/MoxCommon.h"
#include "mox/MoxPtr.h"
#include "values/MoxValue.h"

inline CMoxComPtr<IMoxProperties> NewStore() {
    return CMoxComPtr<IMoxProperties>::Attach(MoxCommon::CreateProperties().Detach());
}

/// Records SetValue / SetArray16 / SetArray8 calls; `onSet` may fail or call back.
class RecordingProperties : public IMoxProperties {
public:
    struct Write {
        std::wstring key;
        CMoxValue value;
        std::size_t items;
    };
    std::vector<Write> writes;
    std::function<HRESULT(const wchar_t* key)> onSet;

    HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
    HRESULT SetValue(const wchar_t* key, const CMoxValue& value) override {
        writes.push_back({key, value, 0});
        return onSet ? onSet(key) : S_OK;
    }
    HRESULT SetArray16(const wchar_t* key, std::vector<GUID> items) override {
        writes.push_back({key, CMoxValue(), items.size()});
        return S_OK;
    }
    HRESULT SetArray8(const wchar_t* key, std::vector<std::int64_t> items) override {
        writes.push_back({key, CMoxValue(), items.size()});
        return S_OK;
    }
#define MOX_NOT_USED(Name, Args) \
    HRESULT Name Args override { return E_NOTIMPL; }
    MOX_NOT_USED(GetValue, (const wchar_t*, CMoxValue*))
    MOX_NOT_USED(DeleteValue, (const wchar_t*))
    MOX_NOT_USED(GetCount, (std::int32_t*))
    MOX_NOT_USED(SetInt, (const wchar_t*, std::int32_t))
    MOX_NOT_USED(GetInt, (const wchar_t*, std::int32_t*))
    MOX_NOT_USED(SetInt64, (const wchar_t*, std::int64_t))
    MOX_NOT_USED(GetInt64, (const wchar_t*, std::int64_t*))
    MOX_NOT_USED(SetString, (const wchar_t*, const wchar_t*))
    MOX_NOT_USED(GetString, (const wchar_t*, wchar_t*, std::uint32_t))
    MOX_NOT_USED(SetDouble, (const wchar_t*, double))
    MOX_NOT_USED(GetDouble, (const wchar_t*, double*))
    MOX_NOT_USED(SetRect, (const wchar_t*, const MoxRect&))
    MOX_NOT_USED(GetRect, (const wchar_t*, MoxRect*))
    MOX_NOT_USED(SetRectF, (const wchar_t*, const MoxRectF&))
    MOX_NOT_USED(GetRectF, (const wchar_t*, MoxRectF*))
    MOX_NOT_USED(SetPoint, (const wchar_t*, const MoxPoint&))
    MOX_NOT_USED(GetPoint, (const wchar_t*, MoxPoint*))
    MOX_NOT_USED(SetRange, (const wchar_t*, const MoxRange&))
    MOX_NOT_USED(GetRange, (const wchar_t*, MoxRange*))
    MOX_NOT_USED(SetPointF, (const wchar_t*, const MoxPointF&))
    MOX_NOT_USED(GetPointF, (const wchar_t*, MoxPointF*))
    MOX_NOT_USED(SetSize, (const wchar_t*, const MoxSize&))
    MOX_NOT_USED(GetSize, (const wchar_t*, MoxSize*))
    MOX_NOT_USED(SetSizeF, (const wchar_t*, const MoxSizeF&))
    MOX_NOT_USED(GetSizeF, (const wchar_t*, MoxSizeF*))
    MOX_NOT_USED(SetBlob, (const wchar_t*, const MoxBlob&))
    MOX_NOT_USED(GetBlob, (const wchar_t*, MoxBlob*))
    MOX_NOT_USED(SetInterface, (const wchar_t*, IUnknown*))
    MOX_NOT_USED(GetInterface, (const wchar_t*, IUnknown**))
    MOX_NOT_USED(SetGuid, (const wchar_t*, const GUID&))
    MOX_NOT_USED(GetGuid, (const wchar_t*, GUID*))
    MOX_NOT_USED(SetRational, (const wchar_t*, const MoxRational&))
    MOX_NOT_USED(GetRational, (const wchar_t*, MoxRational*))
    MOX_NOT_USED(CopyValueTo, (IMoxProperties*, const wchar_t*, std::int32_t))
    MOX_NOT_USED(CopyAllTo, (IMoxProperties*))
    MOX_NOT_USED(RemoveValue, (const wchar_t*))
    MOX_NOT_USED(GetArray16, (const wchar_t*, std::vector<GUID>*))
    MOX_NOT_USED(GetArray8, (const wchar_t*, std::vector<std::int64_t>*))
    MOX_NOT_USED(GetAt, (std::int32_t, std::wstring*, CMoxValue*))
    MOX_NOT_USED(SetColorF, (const wchar_t*, const MoxColorF&))
    MOX_NOT_USED(GetColorF, (const wchar_t*, MoxColorF*))
#undef MOX_NOT_USED
};
