// CMoxRenderBase: construction, the process-wide prepare executor, identity, the
// host-facing IMoxRender operations and the platform post-processing objects.
#include "MoxRenderBase.h"
#include <cstring>
#include <mutex>
#include "mox/MoxCommon.h"
#include "mox/MoxGuard.h"
#include "mox/MoxGuids.h"
#include "mox/MoxKeys.h"
#include "mox/MoxLogger.h"

using moxshared::SatInt32;

// Drives the child renders of one timeline through seeking or advancing, preparing and rendering.
// Seek and Advance turn a local frame into a timeline frame, have RefreshRenders rebuild the child
// lists and then move the children in m_renderList. Prepare refreshes that list once more, and
// Render walks it as it stands, so Prepare has to come first for the same position. The
// post-processing request and processor are made on demand, filled in WillPostprocess, used in
// Postprocess and dropped by Close. The executor pointer is shared by the whole process.
std::atomic<IMoxPrepareExecutor*> g_pPrepareExecutor{nullptr};

namespace {
// Only the first render constructed tries to create the executor, whatever thread it
// runs on; when that fails the process seeks every preparing child synchronously.
std::once_flag g_executorOnce;

// Threads that arrive during the first attempt wait for it to end. The global pointer owns the
// reference obtained here, and the releaser below gives it back.
void EnsurePrepareExecutor() {
    std::call_once(g_executorOnce, [] {
        IMoxPrepareExecutor* executor = nullptr;
        if (SUCCEEDED(MoxCommon::GetInterface(CLSID_MoxPrepareExecutor, nullptr, 0, IID_IMoxPrepareExecutor,
                                              reinterpret_cast<void**>(&executor))) &&
            executor)
            g_pPrepareExecutor.store(executor);
    });
}

// Released once when the library goes away. The last release drops the seeks still
// queued (nobody will play those clips) and waits only for the ones being made, which
// run this library's code.
struct PrepareExecutorReleaser {
    ~PrepareExecutorReleaser() {
        if (IMoxPrepareExecutor* executor = g_pPrepareExecutor.exchange(nullptr)) executor->Release();
    }
} g_executorReleaser;

void CloseAndDrop(MoxRenderList& list, bool withdraw = false) {
    MoxRenderList closing;
    closing.swap(list);
    IMoxPrepareExecutor* executor = withdraw ? g_pPrepareExecutor.load() : nullptr;
    for (auto& child : closing) {
        if (executor) executor->Withdraw(child.Get());  // its queued seek is of no use now
        child->Close();
    }
}
}  // namespace

// Compares IMoxRender pointers directly, without asking for IUnknown identity; a null render
// matches only a null entry.
bool MoxListHolds(const MoxRenderList& list, IMoxRender* render) {
    for (const auto& entry : list)
        if (entry.Get() == render) return true;
    return false;
}

CMoxRenderBase::CMoxRenderBase(IUnknown* outer) : CUnknown(outer), m_controlId(IID_IUnknown) {
    EnsurePrepareExecutor();
}

CMoxRenderBase::~CMoxRenderBase() {
    // The request may still hold the link at this point, since members are released after this
    // body. Detached, the link answers with an error instead of reaching an owner that is going
    // away.
    if (m_pOwnerLink) m_pOwnerLink->Detach();
}

// A reference for IID_IMoxRender is added through the interface and so counts on the owner.
// IID_IUnknown is left to CUnknown and counts on the render itself.
HRESULT CMoxRenderBase::NonDelegatingQueryInterface(REFIID iid, void** out) {
    if (!out) return E_POINTER;
    if (IsEqualIID(iid, IID_IMoxRender)) return scombase::GetInterface(static_cast<IMoxRender*>(this), out);
    return CUnknown::NonDelegatingQueryInterface(iid, out);
}

MoxRange CMoxRenderBase::ReadOwnRange() {
    return moxshared::ReadRange(GetOwnerProperties().Get(), MoxKey::Render::kRender_RangFrameNumber);
}

HRESULT CMoxRenderBase::Prepare(IMoxFrame* target) { return GenericPrepare(target); }

HRESULT CMoxRenderBase::GenericPrepare(IMoxFrame* target) {
    return MoxGuarded([&] { return PrepareChildren(target, MoxChildFrames()); });
}

HRESULT CMoxRenderBase::PrepareChildren(IMoxFrame* target, const MoxChildFrames& frameOf) {
    const MoxRange range = ReadOwnRange();
    // Not forced: the lists change at boundaries, when the clips change and on a seek
    // (which refreshes itself), so a frame between them costs what its children cost.
    const HRESULT hr = RefreshRenders(SatInt32(TimelineFrame(range, m_nPosition)), false);
    if (FAILED(hr)) return hr;
    for (std::size_t i = 0; i < m_renderList.size(); ++i) {
        IMoxFrame* frame = frameOf ? frameOf(i, target) : target;
        // A child's sound is the span of this frame: it is told the size before it sizes
        // its own (a source render reads it from the frame; others answer E_NOTIMPL).
        if (IsAudio() && frame)
            m_renderList[i]->Control(moxshared::kControl_ParentFrameBytes, frame->GetByteCount(), nullptr);
        m_renderList[i]->Prepare(frame);
    }
    return S_OK;
}

HRESULT CMoxRenderBase::Render(IMoxFrame* target) { return GenericRender(target); }

HRESULT CMoxRenderBase::GenericRender(IMoxFrame* target) {
    return MoxGuarded([&] { return RenderChildren(target, MoxChildFrames()); });
}

HRESULT CMoxRenderBase::RenderChildren(IMoxFrame* target, const MoxChildFrames& frameOf,
                                       const MoxChildRendered& rendered) {
    HRESULT first = S_OK;
    m_frameFailure = moxshared::MoxClipFailure();
    for (std::size_t i = 0; i < m_renderList.size(); ++i) {
        IMoxRender* child = m_renderList[i].Get();
        child->Control(MoxControl::kControl_BeginRender, 0, nullptr);
        const HRESULT hr = child->Render(frameOf ? frameOf(i, target) : target);
        bool leaf = false;
        if (FAILED(hr)) {
            MOX_LOG(MoxLogLevel::kError, L"Clip Failed to render !!!");
            // A composing child names the clip that failed beneath it (and has filled its
            // place); any other child is the failed clip itself.
            moxshared::MoxClipFailure below;
            leaf = FAILED(child->Control(moxshared::kControl_LastFailure, reinterpret_cast<std::intptr_t>(&below),
                                         nullptr)) ||
                   !below.Failed();
            if (SUCCEEDED(first)) {
                first = hr;
                m_frameFailure = leaf ? moxshared::LeafFailure(child, hr) : below;
            }
        }
        if (rendered) rendered(i, hr, leaf);
        child->Control(MoxControl::kControl_EndRender, 0, nullptr);
    }
    m_bPropertiesChanged = GetPropertyVersion() != m_nLastPropertyVersion ? 1 : 0;
    m_nLastPropertyVersion = GetPropertyVersion();
    return first;
}

void CMoxRenderBase::PublishFrameFailure() {
    if (m_frameFailure == m_publishedFailure) return;
    const std::int32_t before = GetPropertyVersion();
    moxshared::PublishFailure(GetOwnerProperties().Get(), m_frameFailure);
    m_publishedFailure = m_frameFailure;
    // The render's own writes are not a change the next frame must react to.
    if (m_nLastPropertyVersion == before) m_nLastPropertyVersion = GetPropertyVersion();
}

// With an owner range starting at 100, local frame 20 gives target 120; a child placed at 90 is
// then sought to its local frame 30.
int CMoxRenderBase::SeekChildren(std::int64_t target) {
    int succeeded = 0;
    for (std::size_t i = 0; i < m_renderList.size(); ++i) {
        IMoxRender* child = m_renderList[i].Get();
        const std::int32_t position = moxshared::ReadInt(moxshared::PropertiesOf(child).Get(),
                                                         MoxKey::Render::kRender_Position);
        std::int32_t scratch = 0;
        if (SUCCEEDED(child->Seek(SatInt32(target - position), &scratch))) ++succeeded;
    }
    return succeeded;
}

HRESULT CMoxRenderBase::Seek(std::int32_t frame, std::int32_t* reached) {
    return MoxGuarded([&] {
        const std::int64_t target = TimelineFrame(ReadOwnRange(), frame);
        // The result is left aside so that seeking works without the post-processing objects;
        // WillPostprocess tries again and reports the failure.
        EnsurePostProcess();
        const HRESULT hr = RefreshRenders(SatInt32(target), true);
        const int succeeded = SUCCEEDED(hr) ? SeekChildren(target) : 0;
        // A gap without children is no error while the frame is in range. Out of range, at least
        // one child must have been sought, otherwise the position stays as it was.
        if ((FAILED(hr) || succeeded == 0) && !m_bInRange) return E_FAIL;
        m_nPosition = frame;
        if (reached) *reached = frame;
        return S_OK;
    });
}

// For target 121 and a child placed at 90 the expected local frame is 31. A child already at 31
// counts as a success without being moved. The children share one done value, so the last one to
// write it wins until the caller replaces it.
int CMoxRenderBase::AdvanceChildren(std::int64_t target, std::int32_t count, std::int32_t* done) {
    int succeeded = 0;
    for (std::size_t i = 0; i < m_renderList.size(); ++i) {
        IMoxRender* child = m_renderList[i].Get();
        const std::int32_t position = moxshared::ReadInt(moxshared::PropertiesOf(child).Get(),
                                                         MoxKey::Render::kRender_Position);
        // A child that already stands on the frame (a pending seek brought it there)
        // must not be moved past it.
        if (child->GetPosition() == SatInt32(target - position) || SUCCEEDED(child->Advance(count, done))) ++succeeded;
    }
    return succeeded;
}

HRESULT CMoxRenderBase::Advance(std::int32_t count, std::int32_t* done) { return GenericAdvance(count, done); }

// The sum is made in 64 bits, so a large count saturates the position instead of overflowing it.
// Unlike Seek, the refresh is not forced.
HRESULT CMoxRenderBase::GenericAdvance(std::int32_t count, std::int32_t* done) {
    return MoxGuarded([&] {
        const std::int64_t newPosition = static_cast<std::int64_t>(m_nPosition) + count;
        const std::int64_t target = TimelineFrame(ReadOwnRange(), newPosition);
        const HRESULT hr = RefreshRenders(SatInt32(target), false);
        const int succeeded = SUCCEEDED(hr) ? AdvanceChildren(target, count, done) : 0;
        if ((FAILED(hr) || succeeded == 0) && !m_bInRange) return E_FAIL;
        m_nPosition = SatInt32(newPosition);
        if (done) *done = count;
        return S_OK;
    });
}

std::int32_t CMoxRenderBase::GetPosition() { return m_nPosition; }

HRESULT CMoxRenderBase::Close() { return GenericClose(); }

HRESULT CMoxRenderBase::GenericClose() {
    return MoxGuarded([&] {
        CloseAndDrop(m_endedRenders);
        CloseAndDrop(m_activeRenders);
        CloseAndDrop(m_preparingRenders, true);
        m_renderList.clear();
        m_pendingSeeks.clear();
        m_waitingSeeks.clear();
        m_nClassifiedFrame = INT64_MIN;
        if (m_pPostProcess) {
            m_pPostProcess->Reset();
            m_pPostProcess.Reset();
        }
        m_pPostRequest.Reset();
        m_nPosition = SatInt32(static_cast<std::int64_t>(MoxCommon::Const::FRAMEINDEX_MIN) - 1);
        return S_OK;
    });
}

HRESULT CMoxRenderBase::Control(std::int32_t code, std::intptr_t parameter, std::uint32_t* /*result*/) {
    if (code == moxshared::kControl_LastFailure) {
        // Answered only when a clip beneath failed: a render that failed on its own
        // account is the failed clip to its parent.
        if (!parameter) return E_POINTER;
        if (!m_frameFailure.Failed()) return E_NOTIMPL;
        *reinterpret_cast<moxshared::MoxClipFailure*>(parameter) = m_frameFailure;
        return S_OK;
    }
    if (code != MoxControl::kControl_SetId) return E_NOTIMPL;
    if (!parameter) return E_POINTER;
    std::memcpy(&m_controlId, reinterpret_cast<const void*>(parameter), sizeof(GUID));
    return S_OK;
}

// The request lives as long as the render and the render as long as its owner: a
// reference to the owner's properties inside it would keep the owner alive for ever.
CMoxComPtr<IMoxProperties> CMoxRenderBase::ForRequest(CMoxComPtr<IMoxProperties> given) {
    IMoxProperties* owner = moxshared::PropertiesOf(GetOwner()).Get();  // the owner outlives this call
    // Only the owner's own properties are replaced by the link; those of a child or another object
    // pass through with their reference.
    if (!given || given.Get() != owner) return given;
    if (!m_pOwnerLink) m_pOwnerLink = CMoxPropertiesLink::Create(owner);
    // When the link cannot be made the request gets no properties at all, which avoids the
    // reference cycle at the cost of the values.
    return m_pOwnerLink ? CMoxComPtr<IMoxProperties>(m_pOwnerLink.Get()) : CMoxComPtr<IMoxProperties>();
}

// The request comes first because the last step writes the owner's properties into it. Whatever
// fails is reset to null, so the next call tries again, and objects that exist are kept until
// Close.
HRESULT CMoxRenderBase::EnsurePostProcess() {
    if (!m_pPostRequest) {
        const HRESULT hr = MoxCommon::GetInterface(CLSID_MoxPostRequest, nullptr, 0, IID_IMoxPostRequest,
                                                   m_pPostRequest.OutVoid());
        if (FAILED(hr) || !m_pPostRequest) {
            m_pPostRequest.Reset();
            MOX_LOG(MoxLogLevel::kError, L"Failed to create instance postrequest");
            return FAILED(hr) ? hr : E_FAIL;
        }
    }
    if (m_pPostProcess) return S_OK;
    // IsAudio is answered by the derived class, so this choice cannot be made in the constructor
    // of this base.
    const GUID& clsid = IsAudio() ? CLSID_MoxAudioPostProcess : CLSID_MoxVideoPostProcess;
    const HRESULT hr = MoxCommon::GetInterface(clsid, nullptr, 0, IID_IMoxPostProcess, m_pPostProcess.OutVoid());
    if (FAILED(hr) || !m_pPostProcess) {
        m_pPostProcess.Reset();
        MOX_LOG(MoxLogLevel::kError, L"Failed to create instance postprocess");
        return FAILED(hr) ? hr : E_FAIL;
    }
    m_pPostRequest->SetProperties(ForRequest(GetOwnerProperties().pProps));
    return S_OK;
}

// The request holds references on both frames until they are replaced or the request is dropped.
// The properties given here take the place of those set when the processor was created.
HRESULT CMoxRenderBase::WillPostprocess(CMoxComPtr<IMoxFrame> source, CMoxComPtr<IMoxFrame> region,
                                        CMoxComPtr<IMoxProperties> properties) {
    const HRESULT hr = EnsurePostProcess();
    if (FAILED(hr)) return hr;
    m_pPostRequest->SetSourceFrame(std::move(source));
    m_pPostRequest->SetRegionFrame(std::move(region));
    m_pPostRequest->SetPosition(GetPosition());
    m_pPostRequest->SetProperties(ForRequest(std::move(properties)));
    return m_pPostProcess->Prepare(m_pPostRequest.Get());
}

// The frames passed in are not needed, as the request already carries those from WillPostprocess.
// Having no processor counts as success.
HRESULT CMoxRenderBase::Postprocess(CMoxComPtr<IMoxFrame> /*own*/, CMoxComPtr<IMoxFrame> /*region*/) {
    return m_pPostProcess ? m_pPostProcess->Process(m_pPostRequest.Get()) : S_OK;
}

// Composing is optional: a render that does not override this hook or the next one reports success
// and leaves the target untouched.
HRESULT CMoxRenderBase::WillCompose(CMoxComPtr<IMoxFrame> /*region*/, CMoxComPtr<IMoxFrame> /*target*/) { return S_OK; }

HRESULT CMoxRenderBase::Compose(CMoxComPtr<IMoxFrame> /*region*/, CMoxComPtr<IMoxFrame> /*target*/) { return S_OK; }
