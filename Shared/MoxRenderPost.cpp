// CMoxRenderBase: the platform's post-processing objects. The request and the
// post-processor are made on first use and dropped by Close.
#include "MoxRenderBase.h"
#include "mox/MoxCommon.h"
#include "mox/MoxGuids.h"
#include "mox/MoxLogger.h"

// Runs post-processing in two calls: WillPostprocess fills one request with the frames, position
// and properties and has the post-processor prepare it, then Postprocess processes that same
// request. Both objects are kept between calls, and a failed creation leaves its holder empty, so
// the next WillPostprocess tries again. The compose steps here succeed without doing anything.
HRESULT CMoxRenderBase::EnsurePostProcess() {
    if (!m_pPostRequest) {
        const HRESULT hr =
            MoxCommon::GetInterface(CLSID_MoxPostRequest, nullptr, 0, IID_IMoxPostRequest, m_pPostRequest.OutVoid());
        if (FAILED(hr) || !m_pPostRequest) {
            m_pPostRequest.Reset();
            MOX_LOG(MoxLogLevel::kError, L"Failed to create instance postrequest");
            return FAILED(hr) ? hr : E_FAIL;
        }
    }
    // A request made earlier survives a failure below, so a retry creates only the post-processor.
    if (m_pPostProcess) return S_OK;
    const GUID& clsid = IsAudio() ? CLSID_MoxAudioPostProcess : CLSID_MoxVideoPostProcess;
    const HRESULT hr = MoxCommon::GetInterface(clsid, nullptr, 0, IID_IMoxPostProcess, m_pPostProcess.OutVoid());
    if (FAILED(hr) || !m_pPostProcess) {
        m_pPostProcess.Reset();
        MOX_LOG(MoxLogLevel::kError, L"Failed to create instance postprocess");
        return FAILED(hr) ? hr : E_FAIL;
    }
    // Reached only when the post-processor has just been made; WillPostprocess then replaces these
    // owner properties with its caller's.
    m_pPostRequest->SetProperties(GetOwnerProperties().pProps);
    return S_OK;
}

HRESULT CMoxRenderBase::WillPostprocess(CMoxComPtr<IMoxFrame> source, CMoxComPtr<IMoxFrame> region,
                                        CMoxComPtr<IMoxProperties> properties) {
    const HRESULT hr = EnsurePostProcess();
    if (FAILED(hr)) return hr;
    m_pPostRequest->SetSourceFrame(std::move(source));
    m_pPostRequest->SetRegionFrame(std::move(region));
    m_pPostRequest->SetPosition(GetPosition());
    m_pPostRequest->SetProperties(std::move(properties));
    return m_pPostProcess->Prepare(m_pPostRequest.Get());
}

HRESULT CMoxRenderBase::Postprocess(CMoxComPtr<IMoxFrame> /*own*/, CMoxComPtr<IMoxFrame> /*region*/) {
    // The frames passed here are ignored: the request still carries those given to
    // WillPostprocess.
    return m_pPostProcess ? m_pPostProcess->Process(m_pPostRequest.Get()) : S_OK;
}

HRESULT CMoxRenderBase::WillCompose(CMoxComPtr<IMoxFrame> /*region*/, CMoxComPtr<IMoxFrame> /*target*/) { return S_OK; }

HRESULT CMoxRenderBase::Compose(CMoxComPtr<IMoxFrame> /*region*/, CMoxComPtr<IMoxFrame> /*target*/) { return S_OK; }
