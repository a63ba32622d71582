// The publishing rules over hand-made media information: what a reader without stream
// entries, or without some keys, leads to, and the frame-rate and frame-count rules.
#include <gtest/gtest.h>
#include <string>
#include <vector>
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

// Checks which keys CMoxSourcePublisher writes into a timeline's property store, given media
// information built by hand. Each publisher test starts from a store that the fixture has reset,
// fills a second property set with just the keys its case is about, publishes it the per-stream or
// the flat way, and reads the store back. The publisher is created anew for each call, so whatever
// carries over from one call to the next lies in the store; several tests rely on that to show
// that old values are replaced or removed. The small readers start from impossible values, so that
// a key nobody wrote does not pass for a default.
CMoxComPtr<IMoxProperties> NewSet() {
    return CMoxComPtr<IMoxProperties>::Attach(MoxCommon::CreateProperties().Detach());
}

// The result of GetInt is not checked; a key it leaves unread shows up as -12345, which no test
// expects, and not as a believable 0.
std::int32_t Int(IMoxProperties* p, const wchar_t* key) {
    std::int32_t v = -12345;
    p->GetInt(key, &v);
    return v;
}

// Starts at -1/-1 for the same reason: an unwritten rate must differ from the valid 0/1.
MoxRational Rate(IMoxProperties* p, const wchar_t* key) {
    MoxRational r{-1, -1};
    p->GetRational(key, &r);
    return r;
}

// The rate is multiplied by 1000000, 0.5 is added, the fraction is cut off and the result reduced.
// 30000/1001 becomes 29970030/1000000 and then 2997003/100000; 23.976 becomes 23976000/1000000,
// which divides by 8000 to 2997/125. For -1.0 the sum is -999999.5, which cuts to -999999.
TEST(SourceFrameRate, IsTakenInMillionthsAndReduced) {
    const struct {
        double fps;
        MoxRational expected;
    } cases[] = {
        {30000.0 / 1001.0, {2997003, 100000}},  // 29970030/1000000, not 30000/1001
        {25.0, {25, 1}},
        {23.976, {2997, 125}},
        {0.0, {0, 1}},
        {-1.0, {-999999, 1000000}},      // + 0.5, then towards zero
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
        // Runs after the rate is set, since Reset keeps a source rate it finds. From here on the
        // store holds the defaults, such as two channels, that tests expect where the information
        // is silent.
        CMoxSourcePublisher(store.Get()).Reset();
    }
    CMoxComPtr<IMoxProperties> store;
};

// With a count of 0 there are no entries to choose from, so the codec keys are read from the
// information set itself and both streams count as present.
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
    // Zero is the expected result, so the size starts at -1 to prove that the publisher wrote it.
    MoxSize size{-1, -1};
    store->GetSize(S::kSource_Size, &size);
    EXPECT_EQ(size.cx, 0);
    EXPECT_EQ(size.cy, 0);
    // A missing frame rate publishes as 0/1, the same as a rate of 0.0 in the conversion test, so
    // the denominator is never 0 here.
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

TEST_F(Publisher, AlphaComesFromTheChosenVideoStream) {
    // The reader's flag as it gives it (any non-zero value is 1), per stream and flat; a
    // reader without the key, or a file without video, publishes 0.
    const struct {
        const char* name;
        bool give;
        std::int32_t flag;
        bool flat;
        std::int32_t expected;
    } cases[] = {
        {"stream with alpha", true, 1, false, 1}, {"stream without", true, 0, false, 0},
        {"no key", false, 0, false, 0},           {"any non-zero", true, 7, false, 1},
        {"flat with alpha", true, 1, true, 1},    {"flat no key", false, 0, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The stale 1 makes the "no key" rows meaningful: they expect 0, which a flag left over
        // from the previous file would break.
        store->SetInt(S::kSource_HasAlpha, 1);  // what the file before left
        CMoxSourcePublisher(store.Get()).Reset();
        CMoxComPtr<IMoxProperties> info = NewSet();
        info->SetInt(V::kWidth, 64);
        // The flat way takes silence about a stream type as no stream, so the video must be
        // declared enabled for the flat rows to reach the alpha flag. The per-stream rows set no
        // stream count and still expect the information's own keys to be used, as with a count of
        // 0.
        info->SetInt(MoxKey::Codec::kVideo_Disable, 0);
        if (c.give) info->SetInt(V::kHasAlpha, c.flag);
        if (c.flat)
            CMoxSourcePublisher(store.Get()).PublishFlat(info.Get());
        else
            CMoxSourcePublisher(store.Get()).PublishPerStream(info.Get());
        EXPECT_EQ(Int(store.Get(), S::kSource_HasAlpha), c.expected);
    }
}

// Without video there is no frame total to take, so it is derived from the sound's length and the
// 25 frames a second that SetUp leaves in the store: 100000000 units of 100 ns are 10 s, giving
// 250 frames and the range 0 to 249.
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
    // The range is narrower than the 40 frames, so a range made up from the total (0 to 39) would
    // fail the checks below.
    info->SetRange(S::kSource_RangeFrameNumber, MoxRange{5, 30});
    CMoxSourcePublisher(store.Get()).PublishFlat(info.Get());
    MoxRange range{-1, -1};
    store->GetRange(S::kSource_RangeFrameNumber, &range);
    EXPECT_EQ(range.start, 5);
    EXPECT_EQ(range.end, 30);
    EXPECT_EQ(Int(store.Get(), R::kRender_VideoEnable), 1);
    info->RemoveValue(S::kSource_RangeFrameNumber);
    // Publishes into the same store without a reset, so the earlier 5 to 30 has to be overwritten
    // and not just filled in when absent.
    CMoxSourcePublisher(store.Get()).PublishFlat(info.Get());
    store->GetRange(R::kRender_RangFrameNumber, &range);
    EXPECT_EQ(range.end, 39);  // (0, total - 1) when absent
}

TEST_F(Publisher, TheResetKeepsAnExistingSourceRate) {
    store->SetRational(S::kSource_Framerate, MoxRational{30, 1});
    // Both rates are set to 30 to tell the two rules apart: the source rate survives the reset,
    // while the render rate goes back to 25.
    store->SetRational(R::kRender_Framerate, MoxRational{30, 1});
    CMoxSourcePublisher(store.Get()).Reset();
    EXPECT_EQ(Rate(store.Get(), S::kSource_Framerate).num, 30);
    EXPECT_EQ(Rate(store.Get(), R::kRender_Framerate).num, 25);
    // With no source rate to keep, the reset supplies 25 itself.
    store->RemoveValue(S::kSource_Framerate);
    CMoxSourcePublisher(store.Get()).Reset();
    EXPECT_EQ(Rate(store.Get(), S::kSource_Framerate).num, 25);
}

// The buffer starts zeroed, so that a read that leaves it alone gives an empty text. It holds at
// most 259 characters and the terminator.
std::wstring Str(IMoxProperties* p, const wchar_t* key) {
    wchar_t text[260] = {};
    p->GetString(key, text, 260);
    return text;
}

TEST_F(Publisher, TheResetWritesEveryDefaultAndLeavesTheRanges) {
    // 77 is none of the defaults expected below, so a key that the reset skips is noticed. Keys in
    // the table that are not filled here still hold what the reset in SetUp gave them.
    for (const wchar_t* key :
         {MoxKey::Codec::kFourCC, S::kSource_FileType, V::kID, V::kState, A::kBitrate, S::kSource_TotalFrameCount,
          R::kRender_VideoEnable, S::kSource_SampleRate, R::kRender_Channels, S::kSource_BitsPerSample,
          S::kSource_HasAudioStream, S::kSource_HasAlpha})
        store->SetInt(key, 77);
    store->SetString(V::kName, L"old");
    store->SetString(A::kDescription, L"old");
    // Unlike the other keys, the two ranges must come through the reset unchanged, which the last
    // loop checks.
    store->SetRange(S::kSource_RangeFrameNumber, MoxRange{3, 9});
    store->SetRange(R::kRender_RangFrameNumber, MoxRange{3, 9});
    CMoxSourcePublisher(store.Get()).Reset();
    const struct {
        const wchar_t* key;
        std::int32_t value;
    } ints[] = {
        {MoxKey::Codec::kFourCC, 0},
        {S::kSource_FileType, 0},
        {V::kID, 0},
        {V::kFourCC, 0},
        {V::kState, 0},
        {V::kBitrate, 0},
        {A::kID, 0},
        {A::kFourCC, 0},
        {A::kState, 0},
        {A::kBitrate, 0},
        {S::kSource_TotalFrameCount, 0},
        {R::kRender_TotalFrameCount, 0},
        {S::kSource_HasVideoStream, 0},
        {S::kSource_HasAlpha, 0},
        {R::kRender_VideoEnable, 0},
        {S::kSource_SampleRate, 44100},
        {R::kRender_SampleRate, 44100},
        {S::kSource_Channels, 2},
        {R::kRender_Channels, 2},
        {S::kSource_BitsPerSample, 16},
        {R::kRender_BitsPerSample, 16},
        {S::kSource_HasAudioStream, 0},
        {R::kRender_AudioEnable, 0},
    };
    for (const auto& c : ints) EXPECT_EQ(Int(store.Get(), c.key), c.value) << c.key;
    for (const wchar_t* key : {V::kName, A::kName}) EXPECT_EQ(Str(store.Get(), key), L"unknown codec") << key;
    for (const wchar_t* key : {V::kDescription, A::kDescription})
        EXPECT_EQ(Str(store.Get(), key), L"unknown codec, no usable") << key;
    for (const wchar_t* key : {S::kSource_Size, R::kRender_Size}) {
        MoxSize size{-1, -1};
        store->GetSize(key, &size);
        EXPECT_EQ(size.cx, MoxCommon::Const::DEFAULT_RENDER_SIZE.cx) << key;
        EXPECT_EQ(size.cy, MoxCommon::Const::DEFAULT_RENDER_SIZE.cy) << key;
    }
    for (const wchar_t* key : {S::kSource_RangeFrameNumber, R::kRender_RangFrameNumber}) {
        MoxRange range{-1, -1};
        store->GetRange(key, &range);
        EXPECT_EQ(range.start, 3) << key;
        EXPECT_EQ(range.end, 9) << key;
    }
}

// Which stream descriptions the per-stream way publishes, over hand-made entries: the
// information names its codecs "info", entry i "e<i>"; a type of 0 leaves entry i out.
TEST_F(Publisher, StreamSelectionFollowsTheIndexesAndTheSearch) {
    // kAbsent means that the index key is not in the store at all, which is different from a
    // stored -1: without a key the publisher chooses the stream, while a negative index turns it
    // off. kMissing leaves a gap in the entries.
    constexpr std::int32_t kAbsent = -100, kMissing = 0, kVideo = 2, kAudio = 3;
    // With a count of 0 and no index, the entries are ignored and "info" is published. A fixed
    // video index of 1 then selects entry 1 for the sound as well, and a negative one leaves both
    // out, but a negative audio index drops only the sound. With a count above 0, the search takes
    // the first entry of each type and stops at a gap: in the row with three entries the video at
    // 2 is not reached, because entry 1 is missing. A fixed index is used whatever the entry's
    // type.
    const struct {
        const char* what;
        std::int32_t count;
        std::vector<std::int32_t> types;
        std::int32_t videoIndex, audioIndex;
        const wchar_t* video;  // the published video name, null for none
        const wchar_t* audio;
    } cases[] = {
        {"count 0: the information itself", 0, {kAudio, kVideo}, kAbsent, kAbsent, L"info", L"info"},
        {"count 0: sound of the fixed video entry", 0, {kAudio, kAudio}, 1, kAbsent, L"e1", L"e1"},
        {"count 0: nothing after a negative video index", 0, {kVideo}, -1, kAbsent, nullptr, nullptr},
        {"count 0: a negative audio index", 0, {kVideo}, kAbsent, -1, L"info", nullptr},
        {"the first entry of each type", 2, {kAudio, kVideo}, kAbsent, kAbsent, L"e1", L"e0"},
        {"a missing entry ends the search", 3, {kAudio, kMissing, kVideo}, kAbsent, kAbsent, nullptr, L"e0"},
        {"no entry of the type", 2, {kVideo, kVideo}, kAbsent, kAbsent, L"e0", nullptr},
        {"a fixed index without a type check", 2, {kAudio, kVideo}, 0, 1, L"e0", L"e1"},
        {"a fixed index past the entries", 2, {kAudio, kVideo}, 5, 0, nullptr, L"e0"},
    };
    namespace SR = MoxKey::SourceRender;
    for (const auto& c : cases) {
        // The framework runs SetUp once per test, not per row; without a new store, names
        // published by one row could satisfy the next.
        SetUp();
        CMoxComPtr<IMoxProperties> info = NewSet();
        info->SetInt(S::kSource_StreamCount, c.count);
        info->SetString(V::kName, L"info");
        info->SetString(A::kName, L"info");
        for (std::size_t i = 0; i < c.types.size(); ++i) {
            // Skips the entry but not its number, so the entries after a gap keep their own keys:
            // the row with a gap has entries 0 and 2 and no 1.
            if (c.types[i] == kMissing) continue;
            CMoxComPtr<IMoxProperties> entry = NewSet();
            entry->SetInt(MoxKey::Codec::Stream::kStream_Type, c.types[i]);
            const std::wstring name = L"e" + std::to_wstring(i);
            // Each entry carries both names whatever its type, so the published name tells which
            // entry was used, even an audio entry taken for video.
            entry->SetString(V::kName, name.c_str());
            entry->SetString(A::kName, name.c_str());
            const std::wstring key = std::wstring(S::kSource_Stream) + L"_" + std::to_wstring(i);
            info->SetInterface(key.c_str(), entry.Get());
        }
        // Both keys are cleared first, so that the row alone decides whether an index is present.
        store->RemoveValue(SR::kSourceRender_CurrentVideoStreamIndex);
        store->RemoveValue(SR::kSourceRender_CurrentAudioStreamIndex);
        if (c.videoIndex != kAbsent) store->SetInt(SR::kSourceRender_CurrentVideoStreamIndex, c.videoIndex);
        if (c.audioIndex != kAbsent) store->SetInt(SR::kSourceRender_CurrentAudioStreamIndex, c.audioIndex);
        CMoxSourcePublisher(store.Get()).PublishPerStream(info.Get());
        EXPECT_EQ(Int(store.Get(), R::kRender_VideoEnable), c.video ? 1 : 0) << c.what;
        EXPECT_EQ(Int(store.Get(), S::kSource_HasAudioStream), c.audio ? 1 : 0) << c.what;
        // A stream that is not published must leave the reset's name in place, not an empty one.
        EXPECT_EQ(Str(store.Get(), V::kName), c.video ? c.video : L"unknown codec") << c.what;
        EXPECT_EQ(Str(store.Get(), A::kName), c.audio ? c.audio : L"unknown codec") << c.what;
    }
}

TEST_F(Publisher, TheStartTimecodeIsPublishedOnlyWhereTheInformationHasOne) {
    CMoxComPtr<IMoxProperties> info = NewSet();
    info->SetString(S::kSource_Timecode, L"01:00:00;02");
    CMoxSourcePublisher(store.Get()).PublishFlat(info.Get());
    wchar_t text[32] = {};
    ASSERT_EQ(store->GetString(S::kSource_Timecode, text, 32), S_OK);
    EXPECT_STREQ(text, L"01:00:00;02");
    // The next file has none: the key goes, by either way of publishing and by the reset.
    CMoxComPtr<IMoxProperties> none = NewSet();
    CMoxSourcePublisher(store.Get()).PublishPerStream(none.Get());
    // The read itself has to fail: the key must be gone, and an empty text left behind would not
    // do.
    EXPECT_TRUE(FAILED(store->GetString(S::kSource_Timecode, text, 32)));
    // Publishes the timecode again so that the reset has a key to remove; otherwise the last check
    // would pass on one already gone.
    CMoxSourcePublisher(store.Get()).PublishPerStream(info.Get());
    CMoxSourcePublisher(store.Get()).Reset();
    EXPECT_TRUE(FAILED(store->GetString(S::kSource_Timecode, text, 32)));
}

}  // namespace
