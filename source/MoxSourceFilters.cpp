// CMoxSourceTimeline: saving and loading the mouse filters. Each clip's properties
// travel in the timeline's property set as "kMouseFilter_Prop_%d", in clip order.
#include "MoxSourceTimeline.h"
#include "mox/MoxCommon.h"
#include "mox/MoxGuard.h"
#include "mox/MoxGuids.h"
#include "mox/MoxKeys.h"
#include "values/MoxSingleLock.h"

namespace {
std::wstring MouseFilterKey(int index) {
    wchar_t key[260] = {};
    FormatWide(key, 260, L"kMouseFilter_Prop_%d", index);
    return key;
}
}  // namespace

HRESULT CMoxSourceTimeline::GetProperties(IMoxProperties** out) {
    if (!out) return E_INVALIDARG;
    *out = nullptr;
    if (!m_pStore) return E_UNEXPECTED;
    return MoxGuarded([&]() -> HRESULT {
        CMoxComPtr<IMoxProperties> copy = CMoxComPtr<IMoxProperties>::Attach(MoxCommon::CreateProperties().Detach());
        if (!copy) return E_OUTOFMEMORY;
        m_pStore->CopyAllTo(copy.Get());
        CMoxSingleLock lock(m_clipsLock.get());
        int index = 0;
        for (const CMoxComPtr<IMoxTimelineBase>& clip : m_clips) {
            CMoxComPtr<IMoxService> service;
            CMoxComPtr<IMoxProperties> props;
            CMoxComPtr<IUnknown> entry;
            if (SUCCEEDED(clip.As(IID_IMoxService, &service)) && SUCCEEDED(service->GetProperties(props.Out())) &&
                props && SUCCEEDED(props.As(IID_IUnknown, &entry)))
                copy->SetInterface(MouseFilterKey(index).c_str(), entry.Get());
            ++index;
        }
        return copy->QueryInterface(IID_IMoxProperties, reinterpret_cast<void**>(out));
    });
}

HRESULT CMoxSourceTimeline::SetProperties(IMoxProperties* source) {
    HRESULT hr = CMoxService::SetProperties(source);
    if (FAILED(hr)) return hr;
    return MoxGuarded([&]() -> HRESULT {
        for (int index = 0; index < kMaxMouseFilters; ++index) {
            bool stop = false;
            const HRESULT loaded = LoadMouseFilter(source, index, &stop);
            if (stop) return hr;
            // The entry lives on as the clip: a copy kept in the store would come back in
            // GetProperties after the clip is removed.
            m_pStore->RemoveValue(MouseFilterKey(index).c_str());
            hr = loaded;
            if (FAILED(hr)) return hr;
        }
        return hr;
    });
}

// One saved filter: created by its saved class, given its saved properties and appended.
// *stop when the set holds no entry of the index.
HRESULT CMoxSourceTimeline::LoadMouseFilter(IMoxProperties* source, int index, bool* stop) {
    CMoxComPtr<IUnknown> entry;
    if (FAILED(source->GetInterface(MouseFilterKey(index).c_str(), entry.Out())) || !entry) {
        *stop = true;
        return S_OK;
    }
    CMoxComPtr<IMoxProperties> saved;
    GUID clsid{}, iid{};
    if (SUCCEEDED(entry.As(IID_IMoxProperties, &saved))) {
        saved->GetGuid(MoxKey::Base::kCLSID, &clsid);
        saved->GetGuid(MoxKey::Base::kIID, &iid);
    }
    CMoxComPtr<IUnknown> created;
    CMoxComPtr<IMoxTimelineBase> filter;
    if (SUCCEEDED(MoxCommon::GetInterface(clsid, nullptr, 0, iid, created.OutVoid())) && created) {
        CMoxComPtr<IMoxService> service;
        if (saved && SUCCEEDED(created.As(IID_IMoxService, &service))) service->SetProperties(saved.Get());
        // The saved interface need not be the clip interface itself: ask for it.
        if (FAILED(created.As(IID_IMoxTimelineBase, &filter))) filter.Reset();
    }
    return AppendClip(filter.Get());
}
