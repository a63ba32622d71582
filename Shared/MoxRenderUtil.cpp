// Property reads with defaults, clip placement and frame creation for the renders.
// Every read tolerates a null property set, so a render without an owner is inert.
#include "MoxRenderUtil.h"
#include "mox/MoxCommon.h"
#include "mox/MoxGuids.h"
#include "mox/MoxKeys.h"

namespace moxrender {

std::int32_t ReadInt(IMoxProperties* props, const wchar_t* key, std::int32_t fallback) {
    std::int32_t value = fallback;
    if (props && FAILED(props->GetInt(key, &value))) value = fallback;
    return value;
}

MoxRange ReadRange(IMoxProperties* props, const wchar_t* key) {
    MoxRange value{0, -1};
    if (props && FAILED(props->GetRange(key, &value))) value = MoxRange{0, -1};
    return value;
}

MoxRational ReadRational(IMoxProperties* props, const wchar_t* key) {
    MoxRational value{0, 1};
    if (props && FAILED(props->GetRational(key, &value))) value = MoxRational{0, 1};
    return value;
}

MoxRectF ReadRectF(IMoxProperties* props, const wchar_t* key, const MoxRectF& fallback) {
    MoxRectF value = fallback;
    if (props && FAILED(props->GetRectF(key, &value))) value = fallback;
    return value;
}

double ReadFps(IMoxProperties* props) { return MoxFps(ReadRational(props, MoxKey::Render::kRender_Framerate)); }

MoxClipPlace ReadClipPlace(IMoxProperties* props) {
    MoxClipPlace place;
    place.position = ReadInt(props, MoxKey::Render::kRender_Position);
    place.length = RangeLength(ReadRange(props, MoxKey::Render::kRender_RangFrameNumber));
    return place;
}

CMoxComPtr<IMoxProperties> PropertiesOf(IUnknown* object) {
    CMoxComPtr<IMoxProperties> props;
    if (object) object->QueryInterface(IID_IMoxProperties, props.OutVoid());
    return props;
}

CMoxComPtr<IMoxImage> ImageOf(IMoxFrame* frame) {
    CMoxComPtr<IMoxImage> image;
    if (frame) frame->GetImage(image.Out());
    return image;
}

CMoxComPtr<IMoxFrameData> FrameDataOf(IUnknown* frame) {
    CMoxComPtr<IMoxFrameData> data;
    if (frame) frame->QueryInterface(IID_IMoxFrameData, data.OutVoid());
    return data;
}

namespace {
CMoxComPtr<IMoxMediaFactory> CreateFactory() {
    CMoxComPtr<IMoxMediaFactory> factory;
    if (FAILED(MoxCommon::GetInterface(CLSID_MoxMediaFactory, nullptr, 0, IID_IMoxMediaFactory, factory.OutVoid())))
        factory.Reset();
    return factory;
}
}  // namespace

CMoxComPtr<IMoxFrame> CreateVideoFrame(std::int32_t width, std::int32_t height) {
    CMoxComPtr<IMoxFrame> frame;
    CMoxComPtr<IMoxMediaFactory> factory = CreateFactory();
    if (factory && FAILED(factory->CreateVideoFrame(frame.Out(), width, height, 0, 0))) frame.Reset();
    return frame;
}

CMoxComPtr<IMoxFrame> CreateAudioFrame(std::int32_t bytes) {
    CMoxComPtr<IMoxFrame> frame;
    if (bytes < 0) return frame;  // an absurd audio format: no frame rather than a huge one
    CMoxComPtr<IMoxMediaFactory> factory = CreateFactory();
    if (factory && FAILED(factory->CreateAudioFrame(frame.Out(), bytes / 4, 44100, 2, 66))) frame.Reset();
    return frame;
}

}  // namespace moxrender
