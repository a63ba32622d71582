// The media factory: video and audio frames, and the XML document and timeline
// serializer, which it asks the platform for by class identifier.
#include "core/ClassTable.h"
#include "frames/Frames.h"
#include "mox/IMoxDocument.h"
#include "mox/IMoxMedia.h"
#include "mox/MoxComObject.h"
#include "mox/MoxCommon.h"
#include "mox/MoxGuids.h"

namespace moxrt {
namespace {

class CMoxMediaFactory final : public MoxComObject<CMoxMediaFactory, IMoxMediaFactory> {
public:
    void* Answer(REFIID iid) {
        if (iid == IID_IUnknown || iid == IID_IMoxMediaFactory) return static_cast<IMoxMediaFactory*>(this);
        return nullptr;
    }

    /// Nothing needs initialising before frames are made: every argument gives S_OK.
    HRESULT Prepare(std::int32_t) override { return S_OK; }

    HRESULT CreateXmlDocument(IMoxXmlDocument** out) override {
        if (!out) return E_POINTER;
        return MoxCommon::GetInterface(CLSID_MoxXmlDocument, nullptr, 0, IID_IMoxXmlDocument,
                                       reinterpret_cast<void**>(out));
    }

    HRESULT CreateSerializer(IMoxTimelineSerializer** out) override {
        if (!out) return E_POINTER;
        return MoxCommon::GetInterface(CLSID_MoxTimelineSerializer, nullptr, 0, IID_IMoxTimelineSerializer,
                                       reinterpret_cast<void**>(out));
    }

    HRESULT Reserved6() override { return E_NOTIMPL; }

    /// The two trailing arguments are reserved (callers pass 0) and not examined.
    HRESULT CreateVideoFrame(IMoxFrame** out, std::int32_t width, std::int32_t height, std::int32_t,
                             std::int32_t) override {
        return NewVideoFrame(width, height, out);
    }

    HRESULT CreateAudioFrame(IMoxFrame** out, std::int32_t samples, std::int32_t sampleRate, std::int32_t channels,
                             std::int32_t format) override {
        return NewAudioFrame(samples, sampleRate, channels, format, out);
    }

private:
    friend class MoxComObject<CMoxMediaFactory, IMoxMediaFactory>;
    ~CMoxMediaFactory() = default;
};

}  // namespace

HRESULT CreateMediaFactory(REFIID iid, void** out) { return MoxCreate<CMoxMediaFactory>(iid, out); }

}  // namespace moxrt
