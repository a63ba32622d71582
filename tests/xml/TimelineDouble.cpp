// A minimal timeline for the serializer tests: a clip list, an iterator, and a property
// service over a platform store. The carrier class saves its clips in its properties.
#include "TimelineDouble.h"
#include <atomic>
#include <cstdio>
#include <vector>
#include "mox/IMoxProperties.h"
#include "mox/IMoxTimeline.h"
#include "mox/MoxCommon.h"
#include "mox/MoxGuids.h"
#include "mox/MoxKeys.h"
#include "mox/MoxPtr.h"
#include "mox/MoxResults.h"

// Builds an in-process COM server whose class factory makes one timeline class in two flavours,
// chosen by CLSID. DllGetClassObject hands out a factory, the factory creates and starts an
// object, and the object answers for timeline, service and iterator at once. The plain flavour
// gives out its property store directly; the carrier flavour builds a new set with one nested
// property set per clip, and turns such nested sets back into clips when properties are set.
// Saving and loading meet only in the numbered key and in the class identifier that starting an
// object puts in its store. A process-wide counter tracks the timeline objects alive.
#define XML_TEST_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// Raised in the constructor and lowered in the destructor of CTimelineDouble only, so factories do
// not count. It is atomic because objects may be made and released on different threads.
std::atomic<int> g_live{0};

// CarryClip and SetProperties both take their keys from here, so a saved clip is found again at
// the same index. Index 0 gives kMouseFilter_Prop_0. The prefix is 18 characters and a 32-bit int
// prints as at most 11, so 64 leaves room to spare.
std::wstring CarriedKey(int index) {
    wchar_t key[64];
    std::swprintf(key, 64, L"kMouseFilter_Prop_%d", index);
    return key;
}

class CTimelineDouble final : public IMoxTimelineBase, public IMoxService, public IMoxIterator {
public:
    explicit CTimelineDouble(bool carrier) : m_carrier(carrier) { ++g_live; }
    ~CTimelineDouble() override { --g_live; }

    // The caller gets an untyped pointer, and each base sits at its own address in the object, so
    // every branch must cast to the exact interface asked for. IUnknown goes through
    // IMoxTimelineBase each time, which keeps one identity pointer per object, as COM requires.
    HRESULT QueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (iid == IID_IUnknown || iid == IID_IMoxEditBase || iid == IID_IMoxTimelineBase)
            *out = static_cast<IMoxTimelineBase*>(this);
        else if (iid == IID_IMoxService)
            *out = static_cast<IMoxService*>(this);
        else if (iid == IID_IMoxIterator)
            *out = static_cast<IMoxIterator*>(this);
        else
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return static_cast<ULONG>(++m_cRef); }
    // The new count is kept in a local because the object is gone after the delete. The atomic
    // decrement returns the value it produced, so exactly one caller sees zero.
    ULONG Release() override {
        const int left = --m_cRef;
        if (left == 0) delete this;
        return static_cast<ULONG>(left);
    }

    /// Init, then the class and interface identifiers into the store.
    HRESULT Start(const CLSID& clsid) {
        // Init has to come first because it creates the store the two identifiers go into.
        // LoadClip later reads both from a saved set, and uses the CLSID to make a clip of the
        // same class.
        HRESULT hr = Init();
        if (SUCCEEDED(hr)) hr = m_store->SetGuid(MoxKey::Base::kCLSID, clsid);
        if (SUCCEEDED(hr)) hr = m_store->SetGuid(MoxKey::Base::kIID, IID_IMoxTimelineBase);
        return hr;
    }

    // IMoxTimelineBase
    HRESULT GetRenders(IMoxRender**, IMoxRender**) override { return E_NOTIMPL; }
    HRESULT Notify(const std::uint32_t*) override { return S_OK; }
    HRESULT AppendClip(IMoxTimelineBase* clip) override {
        if (!clip) return E_INVALIDARG;
        // Duplicates are found by comparing interface pointers, so two clips with equal properties
        // can both be held, while the same object is taken once.
        for (const auto& held : m_clips)
            if (held.Get() == clip) return MOX_E_CLIPEXISTS;
        m_clips.emplace_back(clip);
        return S_OK;
    }
    HRESULT GetClipCount(std::int32_t* out) override {
        if (!out) return E_INVALIDARG;
        *out = static_cast<std::int32_t>(m_clips.size());
        return S_OK;
    }
    HRESULT Reserved7() override { return S_OK; }
    HRESULT RemoveClip(IMoxTimelineBase*) override { return E_NOTIMPL; }
    HRESULT RemoveAllClips() override {
        m_clips.clear();
        return S_OK;
    }
    HRESULT GetClipById(const GUID*, IMoxTimelineBase**) override { return MOX_E_NOTFOUND; }
    HRESULT GetClipIds(const MoxRange*, std::vector<GUID>*) override { return E_NOTIMPL; }
    HRESULT GetIterator(IMoxIterator** out) override {
        // The object is its own iterator: the caller gets another reference to this object, and
        // all iterators of one timeline share m_cursor.
        return QueryInterface(IID_IMoxIterator, reinterpret_cast<void**>(out));
    }
    HRESULT GetId(GUID*) override { return E_NOTIMPL; }

    // IMoxIterator
    HRESULT First() override {
        if (m_clips.empty()) return E_FAIL;
        m_cursor = 0;
        return S_OK;
    }
    // The cursor moves even when the answer is E_FAIL. With two clips, First sets 0, Next gives 1
    // and S_OK, and the second Next gives 2 and E_FAIL, after which Current returns an empty
    // pointer.
    HRESULT Next() override { return ++m_cursor < static_cast<int>(m_clips.size()) ? S_OK : E_FAIL; }
    CMoxPtr<IUnknown> Current() override {
        // This check also covers a cursor left behind by RemoveAllClips, which empties the list
        // without resetting it.
        if (m_cursor < 0 || m_cursor >= static_cast<int>(m_clips.size())) return CMoxPtr<IUnknown>();
        IUnknown* clip = nullptr;
        m_clips[static_cast<std::size_t>(m_cursor)]->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&clip));
        return CMoxPtr<IUnknown>(clip);
    }

    // IMoxService
    HRESULT Init() override {
        // Detach gives up the reference and Attach takes it over, so the count is unchanged by the
        // move between the two pointer types. Calling Init again replaces the store with an empty
        // one.
        m_store = CMoxComPtr<IMoxProperties>::Attach(MoxCommon::CreateProperties().Detach());
        return m_store ? S_OK : E_OUTOFMEMORY;
    }
    void RegisterHandlers() override {}
    HRESULT GetProperties(IMoxProperties** out) override {
        if (!out) return E_INVALIDARG;
        // A plain timeline hands out the store itself, so changes the caller makes to it are
        // changes to this object. A carrier returns a separate set instead, put together afresh on
        // each call.
        if (!m_carrier) return m_store->QueryInterface(IID_IMoxProperties, reinterpret_cast<void**>(out));
        IMoxProperties* set = MoxCommon::CreateProperties().Detach();
        HRESULT hr = set ? m_store->CopyAllTo(set) : E_OUTOFMEMORY;
        for (std::size_t i = 0; SUCCEEDED(hr) && i < m_clips.size(); ++i) hr = CarryClip(set, static_cast<int>(i));
        // On success the one reference from Detach passes to the caller. On failure it is released
        // here and *out is not written.
        if (SUCCEEDED(hr))
            *out = set;
        else if (set)
            set->Release();
        return hr;
    }
    HRESULT SetProperties(IMoxProperties* source) override {
        if (!source) return E_INVALIDARG;
        HRESULT hr = source->CopyAllTo(m_store.Get());
        for (int i = 0; m_carrier && SUCCEEDED(hr) && i < 100; ++i) {
            CMoxComPtr<IUnknown> entry;
            // The first missing key ends the list without counting as an error: with keys 0 to 2
            // present, three clips load, the lookup of 3 fails and hr still holds success. A gap
            // in the numbering therefore hides later entries, and at most 100 are read.
            if (FAILED(source->GetInterface(CarriedKey(i).c_str(), entry.Out()))) break;
            hr = LoadClip(entry.Get());
        }
        return hr;
    }
    HRESULT SetParent(IUnknown*) override { return S_OK; }
    IUnknown* GetParent() override { return nullptr; }
    std::int32_t GetChangeCount() override { return 0; }
    HRESULT AddHandler(const wchar_t*, MoxPropertyHandler, void*) override { return S_OK; }
    HRESULT OnBeforeSet(const wchar_t*, const CMoxValue&) override { return S_OK; }
    void OnAfterSet(const wchar_t*) override {}
    HRESULT OnBeforeGet(const wchar_t*, void*) override { return S_OK; }
    void OnAfterGet(const wchar_t*) override {}
    HRESULT OnBeforeDelete(const wchar_t*) override { return S_OK; }
    void OnAfterDelete(const wchar_t*) override {}

private:
    // Asking the clip for its properties recurses when the clip is itself a carrier, so nested
    // timelines are saved in depth.
    HRESULT CarryClip(IMoxProperties* set, int index) {
        CMoxComPtr<IMoxService> service;
        CMoxComPtr<IMoxProperties> properties;
        HRESULT hr = m_clips[static_cast<std::size_t>(index)].As(IID_IMoxService, &service);
        if (SUCCEEDED(hr)) hr = service->GetProperties(properties.Out());
        return SUCCEEDED(hr) ? set->SetInterface(CarriedKey(index).c_str(), properties.Get()) : hr;
    }
    HRESULT LoadClip(IUnknown* entry) {
        CMoxComPtr<IMoxProperties> saved;
        GUID clsid{}, iid{};
        HRESULT hr = entry->QueryInterface(IID_IMoxProperties, saved.OutVoid());
        if (SUCCEEDED(hr)) hr = saved->GetGuid(MoxKey::Base::kCLSID, &clsid);
        if (SUCCEEDED(hr)) hr = saved->GetGuid(MoxKey::Base::kIID, &iid);
        CMoxComPtr<IMoxService> clip;
        // The clip is created by its saved CLSID and first addressed as a service, since its
        // properties must go in before it joins the list. A failure at any step skips the rest and
        // is returned; clips appended earlier stay.
        if (SUCCEEDED(hr)) hr = MoxCommon::GetInterface(clsid, nullptr, 0, IID_IMoxService, clip.OutVoid());
        if (SUCCEEDED(hr)) hr = clip->SetProperties(saved.Get());
        CMoxComPtr<IMoxTimelineBase> timeline;
        if (SUCCEEDED(hr)) hr = clip.As(IID_IMoxTimelineBase, &timeline);
        return SUCCEEDED(hr) ? AppendClip(timeline.Get()) : hr;
    }

    std::atomic<int> m_cRef{0};
    bool m_carrier;
    CMoxComPtr<IMoxProperties> m_store;
    std::vector<CMoxComPtr<IMoxTimelineBase>> m_clips;
    int m_cursor = 0;
};

// Serves both classes: it remembers the CLSID it was asked for and compares it with the carrier's
// when it creates an object.
class CDoubleFactory final : public IClassFactory {
public:
    explicit CDoubleFactory(const CLSID& clsid) : m_clsid(clsid) {}
    HRESULT QueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (iid != IID_IUnknown && iid != IID_IClassFactory) return E_NOINTERFACE;
        *out = static_cast<IClassFactory*>(this);
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return static_cast<ULONG>(++m_cRef); }
    ULONG Release() override {
        const int left = --m_cRef;
        if (left == 0) delete this;
        return static_cast<ULONG>(left);
    }
    HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (outer) return CLASS_E_NOAGGREGATION;
        auto* made = new CTimelineDouble(m_clsid == CLSID_XmlTestCarrierTimeline);
        // Objects start at a count of zero, so this reference keeps the new one alive through
        // Start and QueryInterface. The Release below then leaves the caller's reference alone (2
        // to 1), or deletes the object if a step failed (1 to 0).
        made->AddRef();
        HRESULT hr = made->Start(m_clsid);
        if (SUCCEEDED(hr)) hr = made->QueryInterface(iid, out);
        made->Release();
        return hr;
    }
    HRESULT LockServer(BOOL) override { return S_OK; }

private:
    std::atomic<int> m_cRef{0};
    CLSID m_clsid;
};

}  // namespace

// Exported with C linkage so it can be looked up by its plain name. Any CLSID other than the two
// doubles is refused before a factory is made.
XML_TEST_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (clsid != CLSID_XmlTestPlainTimeline && clsid != CLSID_XmlTestCarrierTimeline) return CLASS_E_CLASSNOTAVAILABLE;
    CMoxComPtr<IClassFactory> factory(new CDoubleFactory(clsid));
    return factory->QueryInterface(iid, out);
}

// S_FALSE tells COM to keep the library loaded, whatever the live count is.
XML_TEST_EXPORT HRESULT DllCanUnloadNow() { return S_FALSE; }

XML_TEST_EXPORT int XmlTestLiveObjects() { return g_live.load(); }
