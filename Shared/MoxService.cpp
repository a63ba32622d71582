// CMoxService life cycle, hooks, handler registration, the hooked write, read and
// delete paths, and the ordered bulk copy. Typed operations: MoxServiceTyped.cpp.
#include "MoxService.h"
#include <cwchar>
#include "MoxServiceDetail.h"
#include "mox/MoxCommon.h"
#include "mox/MoxGuard.h"
#include "mox/MoxGuids.h"
#include "mox/MoxKeys.h"
#include "mox/MoxLogger.h"
#include "mox/MoxPtr.h"

// Filled at load from the exported key constants: timelapse settings and stream
// indexes come before the file path (the file opens with them in place), and the
// render settings after it.
const wchar_t* g_orderedKeys[kOrderedKeyCount] = {
    MoxKey::Timelapse::kFileList,
    MoxKey::Timelapse::kSequenceMode,
    MoxKey::Timelapse::kImageType,
    MoxKey::Timelapse::kFramerate,
    MoxKey::Timelapse::kSize,
    MoxKey::Timelapse::kCache,
    MoxKey::SourceRender::kSourceRender_CurrentAudioStreamIndex,
    MoxKey::SourceRender::kSourceRender_CurrentVideoStreamIndex,
    MoxKey::Base::kStrFileFullPath,
    MoxKey::Render::kRender_Scale,
    MoxKey::Render::kRender_Framerate,
    MoxKey::Render::kRender_RangFrameNumber,
    MoxKey::Render::kRender_Position,
};

using moxshared::KeyText;
using moxshared::kNoStore;

CMoxService::CMoxService() = default;

CMoxService::~CMoxService() {
    if (m_pStore) m_pStore->Release();
    m_pStore = nullptr;
}

HRESULT CMoxService::Init() {
    HRESULT hr = S_OK;
    if (!m_pStore) {
        void* store = nullptr;
        hr = MoxCommon::GetInterface(CLSID_MoxPropertyStore, nullptr, 1, IID_IMoxProperties, &store);
        m_pStore = SUCCEEDED(hr) ? static_cast<IMoxProperties*>(store) : nullptr;
        if (SUCCEEDED(hr) && !m_pStore) hr = E_FAIL;
    }
    m_nChangeCount = 0;
    return hr;
}

void CMoxService::RegisterHandlers() {}

HRESULT CMoxService::GetProperties(IMoxProperties** out) {
    if (!out) return E_INVALIDARG;
    *out = nullptr;
    if (!m_pStore) return kNoStore;
    return m_pStore->QueryInterface(IID_IMoxProperties, reinterpret_cast<void**>(out));
}

HRESULT CMoxService::SetProperties(IMoxProperties* source) {
    if (!source) return E_INVALIDARG;
    if (!m_pStore) return kNoStore;
    return MoxGuarded([&]() -> HRESULT {
        // The hooked interface of the whole object: every value passes this object's
        // SetValue, so hooks, handlers and derived overrides see it.
        CMoxComPtr<IMoxProperties> self;
        HRESULT hr = static_cast<IMoxService*>(this)->QueryInterface(IID_IMoxProperties, self.OutVoid());
        if (FAILED(hr)) return hr;
        CMoxComPtr<IMoxProperties> fresh = CMoxComPtr<IMoxProperties>::Attach(MoxCommon::CreateProperties().Detach());
        if (!fresh) return E_OUTOFMEMORY;
        source->CopyAllTo(fresh.Get());
        for (const wchar_t* key : g_orderedKeys)
            if (SUCCEEDED(fresh->CopyValueTo(self.Get(), key, 0))) fresh->RemoveValue(key);
        return fresh->CopyAllTo(self.Get());
    });
}

HRESULT CMoxService::SetParent(IUnknown* parent) {
    m_pParent = parent;
    return S_OK;
}

IUnknown* CMoxService::GetParent() { return m_pParent; }

std::int32_t CMoxService::GetChangeCount() { return m_nChangeCount; }

// An entry without a key could never be compared with a written key, and one without
// a function could not be called: both are refused instead of being kept.
HRESULT CMoxService::AddHandler(const wchar_t* key, MoxPropertyHandler handler, void* context) {
    if (!key || !handler) return E_INVALIDARG;
    for (const HandlerEntry& entry : m_handlers)
        if (entry.handler == handler && entry.context == context && std::wcscmp(entry.key, key) == 0) return S_OK;
    return MoxGuarded([&]() -> HRESULT {
        m_handlers.push_back(HandlerEntry{key, handler, context});
        return S_OK;
    });
}

HRESULT CMoxService::OnBeforeSet(const wchar_t*, const CMoxValue&) { return S_OK; }
void CMoxService::OnAfterSet(const wchar_t*) { ++m_nChangeCount; }
HRESULT CMoxService::OnBeforeGet(const wchar_t*, void*) { return S_OK; }
void CMoxService::OnAfterGet(const wchar_t*) {}
HRESULT CMoxService::OnBeforeDelete(const wchar_t*) { return S_OK; }
void CMoxService::OnAfterDelete(const wchar_t*) { ++m_nChangeCount; }

HRESULT CMoxService::NotifyHandlers(const wchar_t* key, const CMoxValue& value) {
    // A copy: a handler may register further handlers while the walk runs.
    std::vector<HandlerEntry> snapshot;
    for (const HandlerEntry& entry : m_handlers)
        if (!key || std::wcscmp(entry.key, key) == 0) snapshot.push_back(entry);
    for (const HandlerEntry& entry : snapshot) {
        if (!entry.context) continue;
        const HRESULT hr = entry.handler(entry.context, key, value);
        if (FAILED(hr)) {
            MOX_LOG(MoxLogLevel::kError, L"Failed to notify listeners(%s:%s)", KeyText(key), value.Text().c_str());
            return hr;
        }
    }
    return S_OK;
}

HRESULT CMoxService::SetValue(const wchar_t* key, const CMoxValue& value) {
    if (!m_pStore) return kNoStore;
    return MoxGuarded([&]() -> HRESULT {
        HRESULT hr = OnBeforeSet(key, value);
        if (FAILED(hr)) return hr;
        hr = NotifyHandlers(key, value);
        if (FAILED(hr)) return hr;
        hr = m_pStore->SetValue(key, value);
        OnAfterSet(key);
        return hr;
    });
}

HRESULT CMoxService::GetValue(const wchar_t* key, CMoxValue* out) {
    if (!m_pStore) return kNoStore;
    return MoxGuarded([&]() -> HRESULT {
        HRESULT hr = OnBeforeGet(key, out);
        if (FAILED(hr)) return hr;
        hr = m_pStore->GetValue(key, out);
        if (FAILED(hr)) {
            MOX_LOG(MoxLogLevel::kError, L"Failed to get property :%s", KeyText(key));
            return hr;
        }
        OnAfterGet(key);
        return S_OK;
    });
}

HRESULT CMoxService::DeleteValue(const wchar_t* key) {
    if (!m_pStore) return kNoStore;
    return MoxGuarded([&]() -> HRESULT {
        HRESULT hr = OnBeforeDelete(key);
        if (FAILED(hr)) return hr;
        hr = m_pStore->RemoveValue(key);
        if (FAILED(hr))
            MOX_LOG(MoxLogLevel::kError, L"Failed to delte property:%s", KeyText(key));
        else
            OnAfterDelete(key);
        return hr;
    });
}
