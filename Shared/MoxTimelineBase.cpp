// CMoxTimelineBase: construction and destruction, the interface table, identity,
// iteration with the cursor property, the information hooks and cloning.
#include "MoxTimelineBase.h"
#include "MoxTimelineDetail.h"
#include "mox/IMoxDocument.h"
#include "mox/IMoxMedia.h"
#include "mox/MoxCommon.h"
#include "mox/MoxGuard.h"
#include "mox/MoxGuids.h"
#include "mox/MoxKeys.h"
#include "mox/MoxLogger.h"
#include "values/MoxSingleLock.h"

using namespace moxshared;

CMoxTimelineBase::CMoxTimelineBase(IUnknown* outer) : scombase::CUnknown(outer) {}

CMoxTimelineBase::~CMoxTimelineBase() {
    // Taking the lock once lets an operation in progress on another thread end first.
    { compat::SectionLock drain(m_clipsLock); }
    // Each clip holds its parent without a reference, so clips that outlive this timeline have
    // their parent pointer cleared here, while this object still exists.
    MoxGuarded([&]() -> HRESULT {
        ReleaseAllClips();
        return S_OK;
    });
    ReleaseRenders();
}

// Answers for this object itself, without consulting an outer object. Each cast picks the base
// subobject whose function table matches the requested interface; returning a plain this would
// hand out the wrong table.
HRESULT CMoxTimelineBase::NonDelegatingQueryInterface(REFIID iid, void** out) {
    if (!out) return E_POINTER;
    if (IsEqualIID(iid, IID_IMoxTimelineBase)) return scombase::GetInterface(static_cast<IMoxTimelineBase*>(this), out);
    if (IsEqualIID(iid, IID_IMoxClonable)) return scombase::GetInterface(static_cast<IMoxClonable*>(this), out);
    if (IsEqualIID(iid, IID_IMoxTimelineInfo)) return scombase::GetInterface(static_cast<IMoxTimelineInfo*>(this), out);
    if (IsEqualIID(iid, IID_IMoxIterator)) return scombase::GetInterface(static_cast<IMoxIterator*>(this), out);
    if (IsEqualIID(iid, IID_IMoxService)) return scombase::GetInterface(static_cast<IMoxService*>(this), out);
    if (IsEqualIID(iid, IID_IMoxProperties)) return scombase::GetInterface(static_cast<IMoxProperties*>(this), out);
    if (IsEqualIID(iid, IID_IUnknown)) return scombase::CUnknown::NonDelegatingQueryInterface(iid, out);
    *out = nullptr;
    // The two render identifiers lead to a separate render object obtained through GetRenders,
    // where null marks the kind not wanted. The output is cleared first, so an unknown identifier
    // leaves null behind.
    if (IsEqualIID(iid, IID_MoxVideoRender)) return GetRenders(nullptr, reinterpret_cast<IMoxRender**>(out));
    if (IsEqualIID(iid, IID_MoxAudioRender)) return GetRenders(reinterpret_cast<IMoxRender**>(out), nullptr);
    return E_NOINTERFACE;
}

// Reads the store directly, so no read hook runs. A missing store or a failed read gives false,
// and the length computations then leave the stored length untouched.
bool CMoxTimelineBase::IsPlainTimeline() {
    GUID clsid{};
    return m_pStore && SUCCEEDED(m_pStore->GetGuid(MoxKey::Base::kCLSID, &clsid)) &&
           IsEqualGUID(clsid, CLSID_MoxTimeline);
}

HRESULT CMoxTimelineBase::GetId(GUID* out) {
    if (!out) return E_INVALIDARG;
    *out = m_id;
    return S_OK;
}

// The iterator is this same timeline, so every iterator obtained here shares one cursor.
HRESULT CMoxTimelineBase::GetIterator(IMoxIterator** out) {
    return QueryInterface(IID_IMoxIterator, reinterpret_cast<void**>(out));
}

HRESULT CMoxTimelineBase::GetInfo() { return S_OK; }
HRESULT CMoxTimelineBase::Refresh() { return S_OK; }
std::int32_t CMoxTimelineBase::TranslateIn(std::int32_t frame) { return frame; }
std::int32_t CMoxTimelineBase::TranslateOut(std::int32_t frame) { return frame; }

// The cursor is an ordinary property of this timeline: each step passes the hooks
// and counts as a change. One walk at a time per timeline.
HRESULT CMoxTimelineBase::First() {
    // Stays 0 if the count can't be read, which then ends the walk like an empty set.
    std::int32_t count = 0;
    GetClipCount(&count);
    if (count == 0) return E_FAIL;
    const HRESULT hr = SetInt(kIteratorCurrentKey, 0);
    return FAILED(hr) ? hr : S_OK;
}

// Advances first and tests afterwards. With three clips, First stores 0, two calls store 1 and 2
// and succeed, and the third stores 3 and returns E_FAIL. An unreadable cursor counts as 0, so the
// step lands on 1.
HRESULT CMoxTimelineBase::Next() {
    std::int32_t cursor = 0;
    if (FAILED(GetInt(kIteratorCurrentKey, &cursor))) cursor = 0;
    // Stays at the maximum, because incrementing it would be signed overflow.
    cursor = cursor == INT32_MAX ? cursor : cursor + 1;
    const HRESULT hr = SetInt(kIteratorCurrentKey, cursor);
    if (FAILED(hr)) return hr;
    std::int32_t count = 0;
    GetClipCount(&count);
    return count != 0 && cursor < count ? S_OK : E_FAIL;
}

// Gives an empty pointer when the cursor is unreadable or outside the set, as it is after Next has
// run past the end. The lock spans the bounds check and the access, so the set can't shrink
// between them.
CMoxPtr<IUnknown> CMoxTimelineBase::Current() {
    IUnknown* current = nullptr;
    MoxGuarded([&]() -> HRESULT {
        CMoxSingleLock lock(m_clipsLock.get());
        std::int32_t cursor = -1;
        if (FAILED(GetInt(kIteratorCurrentKey, &cursor))) return E_FAIL;
        // The sign is tested before the cast, which would turn -1 into a huge index.
        if (cursor < 0 || static_cast<std::size_t>(cursor) >= m_clips.size()) return E_FAIL;
        // The caller receives this reference.
        return m_clips[static_cast<std::size_t>(cursor)]->QueryInterface(IID_IUnknown,
                                                                         reinterpret_cast<void**>(&current));
    });
    return CMoxPtr<IUnknown>(current);
}

HRESULT CMoxTimelineBase::Clone(IMoxTimelineBase** out) {
    if (!out) return E_INVALIDARG;
    *out = nullptr;
    return MoxGuarded([&]() -> HRESULT {
        CMoxComPtr<IMoxMediaFactory> factory;
        HRESULT hr = MoxCommon::GetInterface(CLSID_MoxMediaFactory, nullptr, 0, IID_IMoxMediaFactory,
                                             factory.OutVoid());
        if (FAILED(hr)) return hr;
        if (!factory) return E_FAIL;
        factory->Prepare(0);
        CMoxComPtr<IMoxXmlDocument> document;
        factory->CreateXmlDocument(document.Out());
        if (!document) {
            MOX_LOG(MoxLogLevel::kError, L"create xml failed");
            return E_FAIL;
        }
        CMoxComPtr<IMoxTimelineSerializer> serializer;
        hr = factory->CreateSerializer(serializer.Out());
        // A success code without a serializer still becomes E_FAIL, so the caller never sees
        // success here with a null result.
        if (!serializer) return FAILED(hr) ? hr : E_FAIL;
        serializer->Write(static_cast<IMoxTimelineBase*>(this), document.Get());
        // The same document is written and then read, so it goes back to its start in between.
        document->Rewind();
        CMoxComPtr<IUnknown> copy;
        hr = serializer->Read(copy.Out(), document.Get());
        // The query takes the caller's own reference; the local one is released on return. Its
        // result replaces that of the read.
        if (copy) hr = copy->QueryInterface(IID_IMoxTimelineBase, reinterpret_cast<void**>(out));
        return hr;
    });
}
