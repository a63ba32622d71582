// CMoxAudioRenderBase: frame sizing, the own and mix frames, the audible children, and
// the host-facing operations. Silence stands in whenever composing fails.
#include "MoxAudioRenderBase.h"
#include <algorithm>
#include <climits>
#include "mox/MoxAudioBytes.h"
#include "mox/MoxGuard.h"
#include "mox/MoxGuids.h"
#include "mox/MoxKeys.h"
#include "mox/MoxLogger.h"
#include "mox/MoxResults.h"

using moxshared::ReadInt;

// Brings one timeline frame of sound from the children to the target. Prepare sizes and clears the
// frames, Render lets the children write into them, Postprocess sums them into the mix frame and
// Compose copies that sum to the target. The stages share m_nFrameBytes, which GetMixFrame sets
// and the other frame helpers read, so it has to run first in each Prepare. Render works on the
// frames that Prepare left behind, and when they are absent or mixing fails the target is cleared
// but still gets its time and frame number.
CMoxAudioRenderBase::CMoxAudioRenderBase(IUnknown* outer) : CMoxRenderBase(outer) {}

// Members go in reverse order: the mix frame, the own frame, then the frame buffer.
CMoxAudioRenderBase::~CMoxAudioRenderBase() = default;

// IID_MoxAudioRender is answered with the same IMoxRender pointer that the base gives for
// IID_IMoxRender, so here it marks the kind of render and leads to no further methods.
HRESULT CMoxAudioRenderBase::NonDelegatingQueryInterface(REFIID iid, void** out) {
    if (!out) return E_POINTER;
    if (IsEqualIID(iid, IID_MoxAudioRender)) return scombase::GetInterface(static_cast<IMoxRender*>(this), out);
    return CMoxRenderBase::NonDelegatingQueryInterface(iid, out);
}

// The audio render is taken from the first out value of GetRenders; null for the second leaves the
// other one unrequested. The reset after a failure makes null the one sign of "no render".
void CMoxAudioRenderBase::GetClipRender(CMoxComPtr<IMoxRender>* out, IMoxTimelineBase* clip) {
    out->Reset();
    if (clip && FAILED(clip->GetRenders(out->Out(), nullptr))) out->Reset();
}

// The walk from the back and the final reverse cancel out, so the list keeps the order of
// m_activeRenders. Missing properties read as 0: that means not hidden, but also not enabled, so a
// child without kRender_AudioEnable is left out.
void CMoxAudioRenderBase::UpdateRenderList(std::int32_t frame) {
    namespace R = MoxKey::Render;
    m_renderList.clear();
    for (std::size_t i = m_activeRenders.size(); i-- > 0;) {
        IMoxRender* child = m_activeRenders[i].Get();
        CMoxComPtr<IMoxProperties> props = moxshared::PropertiesOf(child);
        if (ReadInt(props.Get(), R::kRender_Hidden) != 0 || ReadInt(props.Get(), R::kRender_Hidden_Audio) != 0 ||
            ReadInt(props.Get(), R::kRender_AudioEnable) == 0)
            continue;
        if (moxshared::ReadClipPlace(props.Get()).Covers(frame)) m_renderList.emplace_back(child);
    }
    std::reverse(m_renderList.begin(), m_renderList.end());
}

// For 16 bits, 2 channels and 48000 samples the result is 1536000 / 8 = 192000. The factors are
// 64-bit so that the product may pass the int32 range before it is saturated. A result of 0 is not
// taken as cached and is computed again on the next call.
std::int32_t CMoxAudioRenderBase::GetBytesPerSecond(MoxOwnerProperties& owner) {
    namespace R = MoxKey::Render;
    if (owner.nBytesPerSecond > 0) return owner.nBytesPerSecond;
    const std::int64_t bits = ReadInt(owner.Get(), R::kRender_BitsPerSample);
    const std::int64_t channels = ReadInt(owner.Get(), R::kRender_Channels);
    const std::int64_t rate = ReadInt(owner.Get(), R::kRender_SampleRate);
    owner.nBytesPerSecond = moxshared::SatInt32(bits * channels * rate / 8);
    return owner.nBytesPerSecond;
}

// The position takes part because a frame's share of the bytes need not be whole: 192000 bytes per
// second at 29.97 frames per second is about 6406.4 bytes, so the length has to vary from frame to
// frame.
std::int32_t CMoxAudioRenderBase::GetFrameBytes() {
    MoxOwnerProperties owner = GetOwnerProperties();
    const std::int64_t p = GetPosition();
    const std::int32_t bps = GetBytesPerSecond(owner);
    const double fps = moxshared::ReadFps(owner.Get());
    return MoxAudioBytes::FrameBytes(p, bps, fps);
}

// A nested render's frame is the span its parent hands it: sized by its own position, the
// rounding of a rate such as 30000/1001 would differ from the parent's by a sample pair
// at some frames, a sample lost or a gap at each of them.
CMoxComPtr<IMoxFrame> CMoxAudioRenderBase::GetMixFrame() {
    m_nFrameBytes = m_nParentFrameBytes >= 0 ? m_nParentFrameBytes : GetFrameBytes();
    m_nParentFrameBytes = -1;
    const auto bytes = static_cast<std::uint32_t>(m_nFrameBytes);
    if (!m_pMixFrame || m_pMixFrame->GetByteCount() < bytes) m_pMixFrame = moxshared::CreateAudioFrame(m_nFrameBytes);
    if (CMoxComPtr<IMoxFrameData> data = moxshared::FrameDataOf(m_pMixFrame.Get())) data->SetValidBytes(bytes);
    return m_pMixFrame;
}

HRESULT CMoxAudioRenderBase::CreateFrame(IMoxFrame** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    const auto bytes = static_cast<std::uint32_t>(m_nFrameBytes);
    CMoxComPtr<IMoxFrameData> data = moxshared::FrameDataOf(m_pFrameBuffer.Get());
    // An absent buffer has no frame data and so counts as too small, which makes the first call
    // allocate.
    if (!data || static_cast<std::uint32_t>(data->GetBufferSize()) < bytes) {
        m_pFrameBuffer = moxshared::CreateAudioFrame(m_nFrameBytes);
        data = moxshared::FrameDataOf(m_pFrameBuffer.Get());
        if (!m_pFrameBuffer) {
            MOX_LOG(MoxLogLevel::kError, L"Failed to create audio frame, size:%d", m_nFrameBytes);
            return E_OUTOFMEMORY;
        }
    }
    if (data) data->SetValidBytes(bytes);
    // The caller gets a further reference on m_pFrameBuffer itself, not a copy, so the own frame
    // and the buffer share their bytes.
    const HRESULT hr = m_pFrameBuffer->QueryInterface(IID_IMoxFrame, reinterpret_cast<void**>(out));
    m_pFrameBuffer->Clear();
    return hr;
}

// Tells a null frame (E_POINTER) from one that offers no frame data (E_NOINTERFACE). On success it
// also sets the valid byte count to size, so a larger host buffer is accepted.
HRESULT CMoxAudioRenderBase::CheckFrameSize(IMoxFrame* frame, std::int32_t size) {
    CMoxComPtr<IMoxFrameData> data = moxshared::FrameDataOf(frame);
    if (!data) return frame ? E_NOINTERFACE : E_POINTER;
    const std::int32_t bufferSize = data->GetBufferSize();
    if (bufferSize < size) {
        MOX_LOG(MoxLogLevel::kError, L"Invalid size, DataSize:%d, bufferSize:%d", size, bufferSize);
        return E_OUTOFMEMORY;
    }
    return data->SetValidBytes(static_cast<std::uint32_t>(size));
}

HRESULT CMoxAudioRenderBase::Compose(CMoxComPtr<IMoxFrame> mix, CMoxComPtr<IMoxFrame> target) {
    CMoxComPtr<IMoxFrameData> data = moxshared::FrameDataOf(target.Get());
    if (data && mix) data->CopyIn(mix->GetData(), mix->GetByteCount());
    return S_OK;
}

// Child 0 uses the own frame and child i uses slot i - 1, so three children need two slots.
// Growing the vector moves only the smart pointers; frame pointers returned earlier stay valid.
IMoxFrame* CMoxAudioRenderBase::ChildFrame(std::size_t i, bool prepare) {
    if (i == 0) return m_pOwnFrame.Get();
    if (m_childFrames.size() < i) m_childFrames.resize(i);
    CMoxComPtr<IMoxFrame>& frame = m_childFrames[i - 1];
    if (!prepare) return frame.Get();
    const auto bytes = static_cast<std::uint32_t>(m_nFrameBytes);
    CMoxComPtr<IMoxFrameData> data = moxshared::FrameDataOf(frame.Get());
    if (!data || static_cast<std::uint32_t>(data->GetBufferSize()) < bytes) {
        frame = moxshared::CreateAudioFrame(m_nFrameBytes);
        data = moxshared::FrameDataOf(frame.Get());
    }
    // Dropping a half-made frame makes the later call without prepare return null, and Postprocess
    // then skips this child.
    if (!frame || !data) return frame.Reset(), nullptr;
    data->SetValidBytes(bytes);
    frame->Clear();
    return frame.Get();
}

// A clip's gain belongs to its parent's mix: the request carries the child's properties
// while the child's frame is added, and none while a render without audible children
// passes its own (silent) frame, so that no gain is applied twice.
HRESULT CMoxAudioRenderBase::Postprocess(CMoxComPtr<IMoxFrame> own, CMoxComPtr<IMoxFrame> region) {
    if (!m_pPostProcess || !m_pPostRequest) return CMoxRenderBase::Postprocess(own, region);
    IMoxPostRequest* request = m_pPostRequest.Get();
    HRESULT hr = m_pPostProcess->Prepare(request);  // a new sum
    if (m_renderList.empty()) {
        request->SetProperties(CMoxComPtr<IMoxProperties>());
        if (SUCCEEDED(hr)) hr = m_pPostProcess->Process(request);
    }
    // The first failure ends the sum, but the request is still restored below before the error
    // goes back to Render.
    for (std::size_t i = 0; SUCCEEDED(hr) && i < m_renderList.size(); ++i) {
        IMoxFrame* frame = ChildFrame(i, false);
        if (!frame) continue;  // a child without a frame was not heard
        request->SetSourceFrame(CMoxComPtr<IMoxFrame>(frame));
        request->SetProperties(moxshared::PropertiesOf(m_renderList[i].Get()));
        hr = m_pPostProcess->Process(request);
    }
    // Back to what the render set up, so the request holds no child past this frame.
    request->SetSourceFrame(own);
    request->SetProperties(ForRequest(GetOwnerProperties().pProps));
    return hr;
}

// The order matters: GetMixFrame sets the byte count that CreateFrame, the size check and
// ChildFrame use, and the children need the own frame before they are prepared.
HRESULT CMoxAudioRenderBase::PrepareMix(IMoxFrame* target) {
    MoxOwnerProperties owner = GetOwnerProperties();
    m_pMixFrame = GetMixFrame();
    if (!m_pMixFrame) return MOX_E_NOTFOUND;
    HRESULT hr = m_pMixFrame->Clear();
    if (FAILED(hr)) return hr;
    hr = CreateFrame(m_pOwnFrame.Out());
    if (FAILED(hr)) return hr;
    if (!GetParentRender()) {  // the top-most audio render checks the host's buffer
        hr = CheckFrameSize(target, m_nFrameBytes);
        if (FAILED(hr)) return hr;
    }
    // PrepareChildren rebuilds the render list before it asks for frames, so the indexes given to
    // ChildFrame belong to the list that Render will walk.
    hr = PrepareChildren(m_pOwnFrame.Get(), [this](std::size_t i, IMoxFrame*) { return ChildFrame(i, true); });
    if (FAILED(hr)) return hr;
    hr = WillPostprocess(m_pOwnFrame, m_pMixFrame, owner.pProps);
    if (FAILED(hr)) return hr;
    return WillCompose(m_pMixFrame, CMoxComPtr<IMoxFrame>(target));
}

HRESULT CMoxAudioRenderBase::Prepare(IMoxFrame* target) {
    return MoxGuarded([&] {
        const HRESULT hr = m_bInRange ? PrepareMix(target) : S_OK;
        m_nParentFrameBytes = -1;  // told for this Prepare only
        return hr;
    });
}

// Times are in units of which 10000000 make a second. Position 50 at 25 frames per second gives
// 500000000 / 25 = 20000000 as start and 400000 as duration. The 64-bit product holds for any
// int32 position.
void CMoxAudioRenderBase::StampTarget(IMoxFrame* target) {
    const double fps = moxshared::ReadFps(GetOwnerProperties().Get());
    const std::int64_t scaled = static_cast<std::int64_t>(GetPosition()) * 10000000;
    target->SetTime(moxshared::TruncInt64(static_cast<double>(scaled) / fps), moxshared::TruncInt64(10000000.0 / fps));
}

HRESULT CMoxAudioRenderBase::Render(IMoxFrame* target) {
    return MoxGuarded([&] {
        if (!target) return E_POINTER;
        bool composed = false;
        HRESULT children = S_OK;
        m_frameFailure = moxshared::MoxClipFailure();
        // Without the frames of a successful Prepare there is nothing to compose.
        if (m_bInRange && m_pOwnFrame && m_pMixFrame) {
            // Every child renders; one that could not is silence in the mix (a composing
            // child has silenced its own failed clip already).
            children = RenderChildren(
                m_pOwnFrame.Get(), [this](std::size_t i, IMoxFrame*) { return ChildFrame(i, false); },
                [this](std::size_t i, HRESULT result, bool leaf) {
                    if (FAILED(result) && leaf)
                        if (IMoxFrame* frame = ChildFrame(i, false)) frame->Clear();
                });
            HRESULT hr = Postprocess(m_pOwnFrame, m_pMixFrame);
            if (SUCCEEDED(hr)) hr = Compose(m_pMixFrame, CMoxComPtr<IMoxFrame>(target));
            composed = SUCCEEDED(hr);
        }
        PublishFrameFailure();
        if (!composed) target->Clear();
        StampTarget(target);
        CMoxComPtr<IMoxFrameData> data;
        const HRESULT hr = target->QueryInterface(IID_IMoxFrameData, data.OutVoid());
        if (data) data->SetFrameNumber(GetPosition());
        return FAILED(children) ? children : hr;
    });
}

HRESULT CMoxAudioRenderBase::Seek(std::int32_t frame, std::int32_t* reached) {
    return WithLocalOut(reached, [&](std::int32_t* local) { return CMoxRenderBase::Seek(frame, local); });
}

// The children write their own counts into the local value before the base replaces it with count,
// so after a failure the caller may see a child's value instead of 0.
HRESULT CMoxAudioRenderBase::Advance(std::int32_t count, std::int32_t* done) {
    return WithLocalOut(done, [&](std::int32_t* local) { return CMoxRenderBase::Advance(count, local); });
}

// A closed render keeps no buffers (the next Prepare makes them again).
HRESULT CMoxAudioRenderBase::Close() {
    const HRESULT hr = CMoxRenderBase::Close();
    m_pFrameBuffer.Reset();
    m_pOwnFrame.Reset();
    m_pMixFrame.Reset();
    m_childFrames.clear();
    return hr;
}

HRESULT CMoxAudioRenderBase::Control(std::int32_t code, std::intptr_t parameter, std::uint32_t* result) {
    if (code != moxshared::kControl_ParentFrameBytes) return CMoxRenderBase::Control(code, parameter, result);
    if (parameter < 0 || parameter > INT32_MAX) return E_INVALIDARG;
    m_nParentFrameBytes = static_cast<std::int32_t>(parameter);
    return S_OK;
}
