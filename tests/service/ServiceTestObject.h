// A small object that mixes the property service in, with hooks that tests can
// veto and a handler that records what it sees.
#pragma once
#include <string>
#include <vector>
#include "CUnknown.h"
#include "MoxService.h"
#include "mox/MoxGuids.h"
#include "mox/MoxLogger.h"
#include "mox/MoxPtr.h"

class TestService : public scombase::CUnknown, public CMoxService {
public:
    TestService() : scombase::CUnknown(nullptr) {}

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        if (IsEqualIID(iid, IID_IMoxService)) return scombase::GetInterface(static_cast<IMoxService*>(this), out);
        if (IsEqualIID(iid, IID_IMoxProperties)) return scombase::GetInterface(static_cast<IMoxProperties*>(this), out);
        return scombase::CUnknown::NonDelegatingQueryInterface(iid, out);
    }

    HRESULT OnBeforeSet(const wchar_t* key, const CMoxValue& value) override {
        ++beforeSetCalls;
        return vetoSet ? vetoSet : CMoxService::OnBeforeSet(key, value);
    }
    HRESULT OnBeforeGet(const wchar_t* key, void* out) override {
        return vetoGet ? vetoGet : CMoxService::OnBeforeGet(key, out);
    }
    HRESULT OnBeforeDelete(const wchar_t* key) override {
        return vetoDelete ? vetoDelete : CMoxService::OnBeforeDelete(key);
    }

    HRESULT vetoSet = S_OK;
    HRESULT vetoGet = S_OK;
    HRESULT vetoDelete = S_OK;
    int beforeSetCalls = 0;
    using CMoxService::m_handlers;
};

/// A service object with one reference, initialised (or not) with its store.
inline CMoxComPtr<TestService> MakeService(bool init = true) {
    auto* raw = new TestService();
    raw->NonDelegatingAddRef();
    CMoxComPtr<TestService> service = CMoxComPtr<TestService>::Attach(raw);
    if (init) static_cast<IMoxService*>(raw)->Init();
    return service;
}

/// What a recording handler saw: (key, value text) per call, and the result it gives.
struct Recorder {
    std::vector<std::pair<std::wstring, std::wstring>> calls;
    HRESULT result = S_OK;

    static HRESULT Handle(void* context, const wchar_t* key, const CMoxValue& value) {
        auto* self = static_cast<Recorder*>(context);
        self->calls.emplace_back(key ? key : L"", value.GetValueText());
        return self->result;
    }
};

/// The logger's last message.
inline std::wstring LastLogLine() {
    wchar_t buffer[1024] = {};
    if (IMoxLogger* logger = MoxGetDefaultLogger()) logger->GetLastMessage(buffer, 1024);
    return buffer;
}
