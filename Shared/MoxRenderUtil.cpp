// Clip placement and frame creation for the renders. Every read tolerates a null
// property set, so a render without an owner is inert.
#include "MoxRenderUtil.h"
#include "mox/MoxCommon.h"
#include "mox/MoxGuids.h"
#include "mox/MoxKeys.h"

namespace moxshared {

double ReadFps(IMoxProperties* props) { return MoxFps(ReadRational(props, MoxKey::Render::kRender_Framerate)); }

// Only the length of the range is used: where the range itself starts does not move the clip,
// whose place comes from the position key alone.
MoxClipPlace ReadClipPlace(IMoxProperties* props) {
    MoxClipPlace place;
    place.position = ReadInt(props, MoxKey::Render::kRender_Position);
    place.length = RangeLength(ReadRange(props, MoxKey::Render::kRender_RangFrameNumber));
    return place;
}

// A null frame gives a null image, so callers can pass a frame on unchecked and test only the
// result.
CMoxComPtr<IMoxImage> ImageOf(IMoxFrame* frame) {
    CMoxComPtr<IMoxImage> image;
    if (frame) frame->GetImage(image.Out());
    return image;
}

CMoxComPtr<IMoxFrameData> FrameDataOf(IUnknown* frame) {
    CMoxComPtr<IMoxFrameData> data;
    // COM's QueryInterface sets its output to null on failure, so the result needs no check here.
    if (frame) frame->QueryInterface(IID_IMoxFrameData, data.OutVoid());
    return data;
}

namespace {
// A failure comes back as a null factory, which the frame functions test before use; the factory
// is released when they return.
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
    namespace A = MoxAudioFormat;
    CMoxComPtr<IMoxMediaFactory> factory = CreateFactory();
    // Whole samples only: 4096 bytes give 1024 samples, and so do 4098, the remainder being
    // dropped. Fewer than 4 bytes ask the factory for 0 samples.
    const std::int32_t samples = bytes / A::kRenderBytesPerSamplePair;
    if (factory && FAILED(factory->CreateAudioFrame(frame.Out(), samples, A::kRenderSampleRate, A::kRenderChannels,
                                                    A::kAudioFormat_S16)))
        frame.Reset();
    return frame;
}

}  // namespace moxshared
