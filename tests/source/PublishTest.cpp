// The publishing rules over hand-made media information: what a reader without stream
// entries, or without some keys, leads to, and the frame-rate and frame-count rules.
#include <gtest/gtest.h>
#include "MoxSourcePublish.h"
#include "mox/MoxCommon.h"
#include "mox/MoxKeys.h"
#include "values/MoxValue.h"

namespace {

using moxsource::CMoxSourcePublisher;
namespace S = MoxKey::Source;
namespace R = MoxKey::Render;
namespace V = MoxKey::Codec::Video;
namespace A = MoxKey::Codec::Audio;

CMoxComPtr<IMoxProperties> NewSet() { return CMoxComPtr<IMoxProperties>::Attach(MoxCommon::CreateProperties().Detach()); }

std::int32_t Int(IMoxProperties* p, const wchar_t* key) {
    std::int32_t v = -12345;
    p->GetInt(key, &v);
    return v;
}

MoxRational Rate(IMoxProperties* p, const wchar_t* key) {
    MoxRational r{-1, -1};
    p->GetRational(key, &r);
    return r;
}

TEST(SourceFrameRate, IsTakenInMillionthsAndReduced) {
    const struct {
        double fps;
        MoxRational expected;
    } cases[] = {
        {30000.0 / 1001.0, {2997003, 100000}},  // 29970030/1000000, not 30000/1001
        {25.0, {25, 1}},
        {23.976, {2997, 125}},
        {0.0, {0, 1}},
        {-1.0, {-999999, 1000000}},  // + 0.5, then towards zero
        {1e300, {2147483647, 1000000}},  // saturated, not undefined
    };
    for (const auto& c : cases) {
        const MoxRational r = moxsource::RationalFromFps(c.fps);
        EXPECT_EQ(r.num, c.expected.num) << c.fps;
        EXPECT_EQ(r.den, c.expected.den) << c.fps;
    }
}

class Publisher : public ::testing::Test {
protected:
    void SetUp() override {
        store = NewSet();
        store->SetRational(S::kSource_Framerate, MoxRational{25, 1});  // a fresh timeline's rate
        CMoxSourcePublisher(store.Get()).Reset();
    }
    CMoxComPtr<IMoxProperties> store;
};

TEST_F(Publisher, AStreamCountOfZeroPublishesTheInformationsOwnKeys) {
    CMoxComPtr<IMoxProperties> info = NewSet();
    info->SetInt(S::kSource_StreamCount, 0);
    info->SetString(V::kName, L"vcodec");
    info->SetInt(V::kWidth, 320);
    info->SetInt(V::kHeight, 200);
    info->SetDouble(V::kFrameRate, 50.0);
    info->SetInt(V::kTotalFrames, 100);
    info->SetString(A::kName, L"acodec");
    info->SetInt(A::kSampleRate, 22050);
    CMoxSourcePublisher(store.Get()).PublishPerStream(info.Get());
    EXPECT_EQ(Int(store.Get(), S::kSource_HasVideoStream), 1);
    EXPECT_EQ(Int(store.Get(), S::kSource_HasAudioStream), 1);
    EXPECT_EQ(Int(store.Get(), R::kRender_TotalFrameCount), 100);
    EXPECT_EQ(Rate(store.Get(), R::kRender_Framerate).num, 50);
    EXPECT_EQ(Int(store.Get(), R::kRender_SampleRate), 22050);
    EXPECT_EQ(Int(store.Get(), R::kRender_Channels), 2);  // missing: the reset's value stays
}

TEST_F(Publisher, KeysTheReaderLacksPublishDefaultsNotGarbage) {
    CMoxComPtr<IMoxProperties> info = NewSet();  // no keys at all
    CMoxSourcePublisher(store.Get()).PublishPerStream(info.Get());
    MoxSize size{-1, -1};
    store->GetSize(S::kSource_Size, &size);
    EXPECT_EQ(size.cx, 0);
    EXPECT_EQ(size.cy, 0);
    EXPECT_EQ(Rate(store.Get(), S::kSource_Framerate).num, 0);
    EXPECT_EQ(Rate(store.Get(), S::kSource_Framerate).den, 1);
    EXPECT_EQ(Int(store.Get(), S::kSource_TotalFrameCount), 0);
    EXPECT_EQ(Int(store.Get(), MoxKey::Codec::kFourCC), 0);
    // The flat way takes a reader that says nothing about a stream type to have none.
    CMoxSourcePublisher(store.Get()).Reset();
    CMoxSourcePublisher(store.Get()).PublishFlat(info.Get());
    EXPECT_EQ(Int(store.Get(), S::kSource_HasVideoStream), 0);
    EXPECT_EQ(Int(store.Get(), S::kSource_HasAudioStream), 0);
}

TEST_F(Publisher, SoundOnlyIsCountedFromItsDuration) {
    CMoxComPtr<IMoxProperties> info = NewSet();
    info->SetInt(MoxKey::Codec::kVideo_Disable, 1);
    info->SetInt(MoxKey::Codec::kAudio_Disable, 0);
    info->SetInt64(A::kDuration, 100000000);  // 10 s
    CMoxSourcePublisher(store.Get()).PublishFlat(info.Get());
    EXPECT_EQ(Int(store.Get(), S::kSource_TotalFrameCount), 250);
    MoxRange range{-1, -1};
    store->GetRange(R::kRender_RangFrameNumber, &range);
    EXPECT_EQ(range.start, 0);
    EXPECT_EQ(range.end, 249);
    EXPECT_EQ(Int(store.Get(), S::kSource_HasAudioStream), 1);
}

TEST_F(Publisher, TheFlatWayTakesTheInformationsRange) {
    CMoxComPtr<IMoxProperties> info = NewSet();
    info->SetInt(MoxKey::Codec::kVideo_Disable, 0);
    info->SetInt(MoxKey::Codec::kAudio_Disable, 1);
    info->SetInt(V::kTotalFrames, 40);
    info->SetRange(S::kSource_RangeFrameNumber, MoxRange{5, 30});
    CMoxSourcePublisher(store.Get()).PublishFlat(info.Get());
    MoxRange range{-1, -1};
    store->GetRange(S::kSource_RangeFrameNumber, &range);
    EXPECT_EQ(range.start, 5);
    EXPECT_EQ(range.end, 30);
    EXPECT_EQ(Int(store.Get(), R::kRender_VideoEnable), 1);
    info->RemoveValue(S::kSource_RangeFrameNumber);
    CMoxSourcePublisher(store.Get()).PublishFlat(info.Get());
    store->GetRange(R::kRender_RangFrameNumber, &range);
    EXPECT_EQ(range.end, 39);  // (0, total - 1) when absent
}

TEST_F(Publisher, TheResetKeepsAnExistingSourceRate) {
    store->SetRational(S::kSource_Framerate, MoxRational{30, 1});
    store->SetRational(R::kRender_Framerate, MoxRational{30, 1});
    CMoxSourcePublisher(store.Get()).Reset();
    EXPECT_EQ(Rate(store.Get(), S::kSource_Framerate).num, 30);
    EXPECT_EQ(Rate(store.Get(), R::kRender_Framerate).num, 25);
    store->RemoveValue(S::kSource_Framerate);
    CMoxSourcePublisher(store.Get()).Reset();
    EXPECT_EQ(Rate(store.Get(), S::kSource_Framerate).num, 25);
}

}  // namespace
