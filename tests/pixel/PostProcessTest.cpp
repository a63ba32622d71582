// The post-processing request (what it holds, and that EndFrame lets the frames go) and
// the two post-processors: video scales into the region frame, audio copies the bytes.
#include <gtest/gtest.h>
#include <cstring>
#include <vector>
#include "PixelTestUtil.h"

using namespace pixeltest;

namespace {

// References on an object other than the caller's own (AddRef then Release reads it).
ULONG OtherReferences(IUnknown* object) {
    // The count Release returns includes the caller's own reference, hence the minus one. With the
    // test and a request both holding a frame, AddRef makes 3, Release returns 2, and the result
    // is 1.
    object->AddRef();
    return object->Release() - 1;
}

// Either frame may be null: the setter then gets an empty pointer and is still expected to return
// S_OK. The refusal tests rely on this to build half-filled requests, so a missing frame is
// reported by the post-processor and not here.
CMoxComPtr<IMoxPostRequest> Request(IMoxFrame* source, IMoxFrame* region) {
    auto request = Make<IMoxPostRequest>(CLSID_MoxPostRequest, IID_IMoxPostRequest);
    EXPECT_EQ(request->SetSourceFrame(CMoxComPtr<IMoxFrame>(source)), S_OK);
    EXPECT_EQ(request->SetRegionFrame(CMoxComPtr<IMoxFrame>(region)), S_OK);
    return request;
}

TEST(PostRequest, HoldsItsFramesUntilEndFrame) {
    auto source = VideoFrame(4, 4), region = VideoFrame(2, 2);
    auto request = Request(source.Get(), region.Get());
    EXPECT_EQ(OtherReferences(source.Get()), 1u);
    EXPECT_EQ(request->SetPosition(17), S_OK);
    EXPECT_EQ(request->GetPosition(), 17);

    CMoxComPtr<IMoxFrame> got;
    EXPECT_EQ(request->GetSourceFrame(got.Out()), S_OK);
    EXPECT_EQ(got.Get(), source.Get());
    EXPECT_EQ(request->GetRegionFrame(got.Out()), S_OK);
    EXPECT_EQ(got.Get(), region.Get());
    // The pointer still holds the region frame from the last getter. Without this reset the
    // region's count after EndFrame would read 1 instead of 0.
    got.Reset();

    EXPECT_EQ(request->EndFrame(), S_OK);
    EXPECT_EQ(OtherReferences(source.Get()), 0u);
    EXPECT_EQ(OtherReferences(region.Get()), 0u);
    EXPECT_EQ(request->GetSourceFrame(got.Out()), E_FAIL);
    EXPECT_FALSE(got);
    // EndFrame drops the frames only; the position set earlier survives it.
    EXPECT_EQ(request->GetPosition(), 17);
    EXPECT_EQ(request->GetSourceFrame(nullptr), E_POINTER);
    CMoxComPtr<IMoxProperties> none;
    EXPECT_EQ(request->GetProperties(none.Out()), E_FAIL);
}

TEST(VideoPostProcess, ScalesTheOwnFrameIntoTheRegionFrameAndCarriesTheBlendFlag) {
    auto process = Make<IMoxPostProcess>(CLSID_MoxVideoPostProcess, IID_IMoxPostProcess);
    auto source = VideoFrame(8, 8), region = VideoFrame(4, 4);
    // A uniform fill lets the scaled pixels be compared exactly, since blending equal neighbours
    // gives the same value. Each colour (0x40, 0x20, 0x10) stays below the alpha 0x80, so the
    // pixel is valid premultiplied.
    ImageOf(source.Get())->Fill(0x80402010u);
    ImageOf(source.Get())->SetBlendFlag(1);
    auto request = Request(source.Get(), region.Get());
    ASSERT_EQ(process->Prepare(request.Get()), S_OK);
    ASSERT_EQ(process->Process(request.Get()), S_OK);
    auto out = ImageOf(region.Get());
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) ASSERT_EQ(Pixel(out.Get(), x, y), 0x80402010u);
    EXPECT_EQ(out->GetBlendFlag(), 1);

    // Sizes change between frames: the next frame is planned afresh.
    auto bigger = VideoFrame(16, 2);
    auto next = Request(source.Get(), bigger.Get());
    ImageOf(source.Get())->SetBlendFlag(0);
    // Process runs here without a Prepare for the 16x2 size, so it has to cope with a region that
    // differs from the prepared one.
    ASSERT_EQ(process->Process(next.Get()), S_OK);
    // Pixel (15, 1) is the last of the 16x2 frame, so the picture must have been stretched to the
    // far corner.
    EXPECT_EQ(Pixel(ImageOf(bigger.Get()).Get(), 15, 1), 0x80402010u);
    EXPECT_EQ(ImageOf(bigger.Get())->GetBlendFlag(), 0);
    EXPECT_EQ(process->Reset(), S_OK);
}

TEST(VideoPostProcess, RefusesRequestsWithoutTwoVideoFrames) {
    auto process = Make<IMoxPostProcess>(CLSID_MoxVideoPostProcess, IID_IMoxPostProcess);
    auto video = VideoFrame(2, 2);
    auto audio = AudioFrame(4);
    EXPECT_EQ(process->Prepare(nullptr), E_POINTER);
    // Prepare and Process both check the frames: a missing region, a missing source and an audio
    // region each give E_INVALIDARG, while a null request gives E_POINTER.
    EXPECT_EQ(process->Prepare(Request(video.Get(), nullptr).Get()), E_INVALIDARG);
    EXPECT_EQ(process->Process(Request(nullptr, video.Get()).Get()), E_INVALIDARG);
    EXPECT_EQ(process->Process(Request(video.Get(), audio.Get()).Get()), E_INVALIDARG);
}

TEST(AudioPostProcess, CopiesTheValidBytesIntoTheMixFrameBounded) {
    auto process = Make<IMoxPostProcess>(CLSID_MoxAudioPostProcess, IID_IMoxPostProcess);
    const struct {
        std::int32_t ownSamples, validBytes, mixSamples;
        std::uint32_t copied;
        HRESULT hr;
    } cases[] = {
        {10, 40, 10, 40, S_OK},
        {10, 24, 10, 24, S_OK},
        {10, 40, 4, 16, S_FALSE},
        {10, 0, 10, 0, S_OK},
    };
    // A sample takes 4 bytes. In the third case 40 valid bytes meet a mix frame of 4 samples, so
    // 16 are copied and S_FALSE reports the cut; in the second only the 24 valid bytes of 40 are
    // copied. Zero valid bytes still count as success.
    for (const auto& c : cases) {
        auto own = AudioFrame(c.ownSamples), mix = AudioFrame(c.mixSamples);
        // For the 40 bytes used, this gives distinct, non-zero values, so a shifted or skipped
        // copy shows up in the memcmp.
        for (int i = 0; i < c.ownSamples * 4; ++i) own->GetData()[i] = static_cast<std::uint8_t>(i * 7 + 1);
        As<IMoxFrameData>(own.Get(), IID_IMoxFrameData)->SetValidBytes(c.validBytes);
        auto request = Request(own.Get(), mix.Get());
        ASSERT_EQ(process->Prepare(request.Get()), S_OK);
        EXPECT_EQ(process->Process(request.Get()), c.hr);
        // The mix frame's byte count must shrink to what was copied, for example 24 although the
        // frame was made for 40.
        EXPECT_EQ(mix->GetByteCount(), c.copied);
        EXPECT_EQ(std::memcmp(mix->GetData(), own->GetData(), c.copied), 0);
    }
    auto video = VideoFrame(2, 2);
    EXPECT_EQ(process->Prepare(Request(video.Get(), video.Get()).Get()), E_INVALIDARG);
    EXPECT_EQ(process->Reset(), S_OK);
}

}  // namespace
