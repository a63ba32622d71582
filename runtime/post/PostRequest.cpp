// The post-processing request: what a render hands its post-processor for one frame
// (its properties, the source and region frames, the frame position). Each frame
// held carries one reference until EndFrame drops it.
#include "core/ClassTable.h"
#include "mox/IMoxMedia.h"
#include "mox/IMoxProcessing.h"
#include "mox/IMoxProperties.h"
#include "mox/MoxComObject.h"
#include "mox/MoxGuids.h"

namespace moxrt {
namespace {

// *out = what the holder holds, with a reference for the caller; E_FAIL when empty.
template <class T>
HRESULT HandOut(const CMoxComPtr<T>& held, T** out) {
    if (!out) return E_POINTER;
    *out = held.Get();
    if (!*out) return E_FAIL;
    (*out)->AddRef();
    return S_OK;
}

class CMoxPostRequest final : public MoxComObject<CMoxPostRequest, IMoxPostRequest> {
public:
    void* Answer(REFIID iid) {
        if (iid == IID_IUnknown || iid == IID_IMoxPostRequest) return static_cast<IMoxPostRequest*>(this);
        return nullptr;
    }

    // Each setter takes over the reference its holder argument carries; null clears.
    HRESULT SetProperties(CMoxComPtr<IMoxProperties> properties) override { return Keep(&m_properties, properties); }
    HRESULT GetProperties(IMoxProperties** out) override { return HandOut(m_properties, out); }
    HRESULT SetSourceFrame(CMoxComPtr<IMoxFrame> frame) override { return Keep(&m_source, frame); }
    HRESULT GetSourceFrame(IMoxFrame** out) override { return HandOut(m_source, out); }
    HRESULT SetRegionFrame(CMoxComPtr<IMoxFrame> frame) override { return Keep(&m_region, frame); }
    HRESULT GetRegionFrame(IMoxFrame** out) override { return HandOut(m_region, out); }
    HRESULT SetPosition(std::int32_t position) override {
        m_nPosition = position;
        return S_OK;
    }
    /// -1 until a position is set.
    std::int32_t GetPosition() override { return m_nPosition; }
    HRESULT Reserved11() override { return E_NOTIMPL; }
    HRESULT Reserved12() override { return E_NOTIMPL; }
    HRESULT Reserved13() override { return E_NOTIMPL; }
    HRESULT Reserved14() override { return E_NOTIMPL; }
    HRESULT Reserved15() override { return E_NOTIMPL; }
    HRESULT Reserved16() override { return E_NOTIMPL; }
    HRESULT Reserved17() override { return E_NOTIMPL; }
    HRESULT Reserved18() override { return E_NOTIMPL; }

    /// Drops the source and region frames; the properties and the position stay, since
    /// a render sets the frames anew for every frame but its properties once.
    HRESULT EndFrame() override {
        m_source.Reset();
        m_region.Reset();
        return S_OK;
    }

private:
    friend class MoxComObject<CMoxPostRequest, IMoxPostRequest>;
    ~CMoxPostRequest() = default;

    template <class T>
    static HRESULT Keep(CMoxComPtr<T>* field, CMoxComPtr<T>& value) {
        *field = std::move(value);
        return S_OK;
    }

    CMoxComPtr<IMoxProperties> m_properties;
    CMoxComPtr<IMoxFrame> m_source;
    CMoxComPtr<IMoxFrame> m_region;
    std::int32_t m_nPosition = -1;
};

}  // namespace

HRESULT CreatePostRequest(REFIID iid, void** out) { return MoxCreate<CMoxPostRequest>(iid, out); }

}  // namespace moxrt
