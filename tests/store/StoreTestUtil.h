// Helpers of the store tests: a fresh store held by a counted holder, and a property
// bag double that records what is written into it.
#pragma once
#include <functional>
#include <string>
#include <vector>
#include "../support/UnusedProperties.h"
#include "mox/IMoxProperties.h"
#include "mox/MoxCommon.h"
#include "mox/MoxPtr.h"
#include "values/MoxValue.h"

inline CMoxComPtr<IMoxProperties> NewStore() {
    return CMoxComPtr<IMoxProperties>::Attach(MoxCommon::CreateProperties().Detach());
}

/// Records SetValue / SetArray16 / SetArray8 calls; `onSet` may fail or call back.
class RecordingProperties : public moxtest::UnusedProperties {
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
};
