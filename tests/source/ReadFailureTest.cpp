// Frames a source render cannot read, over a reader double that wraps the platform's
// reader and fails what it is told to: the render's Render fails with MOX_E_MEDIA, the
// picture is left as the composing level put it (nothing drawn over it) and the sound is
// silence, the reason and the frame go to the timeline's keys and to the log once; a
// failure from a resource limit is tried again, any other failed open stays.
// The source code is linked into this test, so that the double can be handed to the
// renders the way the timeline hands them its reader.
#ifndef _WIN32
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>
#endif
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cwchar>
#include <filesystem>
#include "ForwardingReader.h"
#include "IdentityMedia.h"
#include "MoxSourceTimeline.h"

namespace {

using namespace sourcetest;
namespace S = MoxKey::Source;

constexpr HRESULT kNoDescriptor = static_cast<HRESULT>(0x80070004u);  // ERROR_TOO_MANY_OPEN_FILES

/// What the double fails, per stream type (video 2, audio 3): GetStream, and ReadFrame /
/// ReadSample. The text is what the reader says then.
struct Failures {
    HRESULT open[4] = {S_OK, S_OK, S_OK, S_OK};
    HRESULT read[4] = {S_OK, S_OK, S_OK, S_OK};
    std::wstring text;
    int opens = 0;
};

class DoubleStream final : public ForwardingStream {
public:
    DoubleStream(CMoxComPtr<IMoxMediaStream> real, Failures* failures)
        : ForwardingStream(std::move(real)), m_failures(failures) {}
    HRESULT ReadSample(IMoxDecodedSample** out) override {
        if (const HRESULT hr = Failure(); FAILED(hr)) return *out = nullptr, hr;
        return m_real->ReadSample(out);
    }
    HRESULT ReadFrame(IMoxFrame* target) override {
        if (const HRESULT hr = Failure(); FAILED(hr)) return hr;
        return m_real->ReadFrame(target);
    }

private:
    HRESULT Failure() { return m_failures->read[m_real->GetStreamType() & 3]; }
    Failures* m_failures;
};

class DoubleReader final : public ForwardingReader {
public:
    DoubleReader(const std::wstring& path, Failures* failures) : ForwardingReader(path), m_failures(failures) {}
    HRESULT GetLastErrorText(wchar_t* buffer, std::uint32_t count) override {
        if (m_failures->text.empty()) return m_real->GetLastErrorText(buffer, count);
        std::wcsncpy(buffer, m_failures->text.c_str(), count);
        return S_OK;
    }
    HRESULT GetStream(std::int32_t index, IMoxMediaStream** out) override {
        *out = nullptr;
        const std::int32_t type = TypeOf(index);
        if (type == MoxStreamType::kStreamType_Video || type == MoxStreamType::kStreamType_Audio) {
            ++m_failures->opens;
            if (FAILED(m_failures->open[type])) return m_failures->open[type];
        }
        return ForwardingReader::GetStream(index, out);
    }

protected:
    IMoxMediaStream* Wrap(CMoxComPtr<IMoxMediaStream> real) override { return new DoubleStream(real, m_failures); }

private:
    Failures* m_failures;
};

std::string Kind(std::int32_t type) { return type == MoxStreamType::kStreamType_Video ? "video" : "audio"; }

constexpr std::int32_t kVideo = MoxStreamType::kStreamType_Video;
constexpr std::int32_t kAudio = MoxStreamType::kStreamType_Audio;
constexpr std::uint32_t kFill = 0xFF123456u;

class ReadFailures : public ::testing::Test {
protected:
    void SetUp() override {
        HRESULT hr = E_FAIL;
        scombase::INonDelegatingUnknown* object = CreateMoxSourceTimeline(nullptr, &hr);
        ASSERT_TRUE(object);
        object->NonDelegatingQueryInterface(IID_IMoxTimelineBase, timeline.OutVoid());
        object->NonDelegatingRelease();
        props = PropsOf(timeline.Get());
        path = Wide(Fixture("source/id50.mkv"));
        ASSERT_EQ(SetPath(timeline.Get(), path), S_OK);
        renders = RendersOf(timeline.Get());
        fps = FpsOf(props.Get());
        CMoxComPtr<IMoxMediaReader> reader(new DoubleReader(path, &failures));
        static_cast<CMoxSourceVideoRender*>(renders.video.Get())->AttachReader(reader);
        static_cast<CMoxSourceAudioRender*>(renders.audio.Get())->AttachReader(reader);
    }
    void TearDown() override {
        for (IMoxRender* render : {renders.video.Get(), renders.audio.Get()})
            if (render) render->Close();
        renders = Renders{};
        props.Reset();
        timeline.Reset();
    }
    IMoxRender* Of(std::int32_t type) { return type == kVideo ? renders.video.Get() : renders.audio.Get(); }
    /// A target already holding something: a filled picture, or sound that is not silence.
    CMoxComPtr<IMoxFrame> Target(std::int32_t type) {
        if (type == kVideo) {
            CMoxComPtr<IMoxFrame> frame = NewVideoFrame(64, 48);
            CMoxComPtr<IMoxImage> image;
            frame->GetImage(image.Out());
            image->Fill(kFill);
            return frame;
        }
        CMoxComPtr<IMoxFrame> frame = NewAudioFrame(kIdSamplesPerFrame * 4);
        const std::vector<std::uint8_t> noise(kIdSamplesPerFrame * 4, 0x55);
        CMoxComPtr<IMoxFrameData> data;
        frame->QueryInterface(IID_IMoxFrameData, data.OutVoid());
        data->CopyIn(noise.data(), static_cast<std::uint32_t>(noise.size()));
        return frame;
    }
    /// Prepare and Render of the position into a filled target; the render's result.
    HRESULT RenderInto(std::int32_t type, CMoxComPtr<IMoxFrame>* out) {
        *out = Target(type);
        EXPECT_EQ(Of(type)->Prepare(out->Get()), S_OK);
        return Of(type)->Render(out->Get());
    }
    /// A frame that failed: its number and time are the position's, its picture is the
    /// fill (nothing drawn over it), its sound silence; the keys name reason and frame.
    void ExpectFailed(std::int32_t type, IMoxFrame* frame, std::int32_t local, const std::wstring& reason) {
        EXPECT_EQ(SourceFrameNumber(frame), local);
        std::int64_t start = 0, duration = 0;
        frame->GetTime(&start, &duration);
        EXPECT_EQ(start / 10000, FrameNumberToPTS(local, fps) / 10000);
        if (type == kVideo) {
            const std::vector<std::uint8_t> pixels = Pixels(frame);
            for (std::size_t i = 0; i < pixels.size(); i += 4)
                ASSERT_EQ(pixels[i] | pixels[i + 1] << 8 | pixels[i + 2] << 16 |
                              static_cast<std::uint32_t>(pixels[i + 3]) << 24,
                          kFill)
                    << "pixel " << i / 4;
        } else {
            const std::vector<std::uint8_t> bytes = Bytes(frame);
            EXPECT_EQ(bytes, std::vector<std::uint8_t>(bytes.size(), 0));
        }
        EXPECT_EQ(GetString(props.Get(), S::kSource_LastReadError), reason);
        EXPECT_EQ(GetInt(props.Get(), S::kSource_LastReadFrame), local);
    }
    /// A frame that was read: the file's frame, and the keys say nothing failed.
    void ExpectRead(std::int32_t type, IMoxFrame* frame, std::int32_t shown) {
        if (type == kVideo)
            EXPECT_EQ(PictureNumber(frame), shown);
        else
            EXPECT_EQ(FirstSample(frame), SampleValue(std::int64_t{shown} * kIdSamplesPerFrame));
        EXPECT_EQ(GetString(props.Get(), S::kSource_LastReadError), L"");
        EXPECT_EQ(GetInt(props.Get(), S::kSource_LastReadFrame), -1);
    }

    Failures failures;
    CMoxComPtr<IMoxTimelineBase> timeline;
    CMoxComPtr<IMoxProperties> props;
    Renders renders;
    std::wstring path;
    double fps = 0;
};

// Any read failure, a resource limit or not, fails that frame only: the next frame that
// reads comes back, and the log has one line for the file however many frames fail.
TEST_F(ReadFailures, AFrameThatCannotBeReadFailsAndTheNextOneIsRead) {
    const std::wstring reason = L"the file changed while open (" + path + L")";
    for (const HRESULT code : {MOX_E_MEDIA, E_FAIL, kNoDescriptor, E_OUTOFMEMORY}) {
        for (const std::int32_t type : {kVideo, kAudio}) {
            SCOPED_TRACE(Kind(type) + " " + std::to_string(static_cast<unsigned>(code)));
            TearDown();
            SetUp();
            LogCapture log;
            EXPECT_NE(props->GetString(S::kSource_LastReadError, nullptr, 0), S_OK);  // absent before a failure
            ASSERT_EQ(Of(type)->Seek(3, nullptr), S_OK);
            failures.read[type] = code;
            failures.text = reason;
            CMoxComPtr<IMoxFrame> frame;
            EXPECT_EQ(RenderInto(type, &frame), MOX_E_MEDIA);
            ExpectFailed(type, frame.Get(), 3, reason);
            ASSERT_EQ(Of(type)->Advance(1, nullptr), S_OK);
            EXPECT_EQ(RenderInto(type, &frame), MOX_E_MEDIA);
            ExpectFailed(type, frame.Get(), 4, reason);
            failures.read[type] = S_OK;
            failures.text.clear();
            ASSERT_EQ(Of(type)->Advance(1, nullptr), S_OK);
            EXPECT_EQ(RenderInto(type, &frame), S_OK);
            ExpectRead(type, frame.Get(), 5);
            const std::string text = log.Text();
            const std::string line = "cannot read " + Kind(type) + " of " + Fixture("source/id50.mkv") +
                                     " at frame 3: the file changed while open";
            EXPECT_EQ(Count(text, line), 1u) << text;
            EXPECT_EQ(Count(text, "cannot read " + Kind(type) + " of "), 1u) << text;
            EXPECT_EQ(Count(text, "mox[80] cannot read "), 1u) << text;
        }
    }
}

// A stream that cannot be opened: every frame fails with the reason until, for a resource
// limit, the limit is lifted (the next seek or read opens it); any other failure stays
// for the render's life, asked of the reader once.
TEST_F(ReadFailures, AStreamThatCannotBeOpenedFailsItsFramesAndALiftedLimitOpensIt) {
    const struct {
        HRESULT code;
        bool retried;
    } cases[] = {{kNoDescriptor, true}, {E_OUTOFMEMORY, true}, {MOX_E_MEDIA, false}, {E_ACCESSDENIED, false}};
    const std::wstring reason = L"cannot open: Too many open files (" + path + L")";
    for (const auto& c : cases) {
        for (const std::int32_t type : {kVideo, kAudio}) {
            SCOPED_TRACE(Kind(type) + " " + std::to_string(static_cast<unsigned>(c.code)));
            TearDown();
            SetUp();
            LogCapture log;
            failures.open[type] = c.code;
            failures.text = reason;
            ASSERT_EQ(Of(type)->Seek(5, nullptr), S_OK);  // a failed open is not the seek's failure
            CMoxComPtr<IMoxFrame> frame;
            EXPECT_EQ(RenderInto(type, &frame), MOX_E_MEDIA);
            ExpectFailed(type, frame.Get(), 5, reason);
            EXPECT_EQ(RenderInto(type, &frame), MOX_E_MEDIA);  // tried again, or not, and logged once
            const std::string text = log.Text();
            EXPECT_EQ(Count(text, "can't get source " + Kind(type) + " stream["), 1u) << text;
            EXPECT_EQ(Count(text, "cannot read " + Kind(type) + " of "), 1u) << text;
            failures.open[type] = S_OK;
            failures.text.clear();
            const int opensBefore = failures.opens;
            ASSERT_EQ(Of(type)->Advance(1, nullptr), S_OK);
            if (c.retried) {
                EXPECT_EQ(RenderInto(type, &frame), S_OK);
                ExpectRead(type, frame.Get(), 6);
                EXPECT_GT(failures.opens, opensBefore);
            } else {
                EXPECT_EQ(RenderInto(type, &frame), MOX_E_MEDIA);
                ExpectFailed(type, frame.Get(), 6, reason);
                EXPECT_EQ(failures.opens, opensBefore);
            }
        }
    }
}

// The two renders of one clip report into one pair of keys: a frame the other render
// reads leaves the failure in place, the failing render's next good frame clears it.
TEST_F(ReadFailures, EachRenderClearsOnlyItsOwnFailure) {
    const std::wstring reason = L"video: no picture could be decoded for frame 2";
    ASSERT_EQ(renders.video->Seek(2, nullptr), S_OK);
    ASSERT_EQ(renders.audio->Seek(2, nullptr), S_OK);
    failures.read[kVideo] = MOX_E_MEDIA;
    failures.text = reason;
    CMoxComPtr<IMoxFrame> picture, sound;
    EXPECT_EQ(RenderInto(kVideo, &picture), MOX_E_MEDIA);
    failures.text.clear();
    EXPECT_EQ(RenderInto(kAudio, &sound), S_OK);
    EXPECT_EQ(FirstSample(sound.Get()), SampleValue(2 * kIdSamplesPerFrame));
    EXPECT_EQ(GetString(props.Get(), S::kSource_LastReadError), reason);
    EXPECT_EQ(GetInt(props.Get(), S::kSource_LastReadFrame), 2);
    failures.read[kVideo] = S_OK;
    EXPECT_EQ(RenderInto(kVideo, &picture), S_OK);
    ExpectRead(kVideo, picture.Get(), 2);
}

// A reader that says nothing still gives a reason: the render's kind and the code.
TEST_F(ReadFailures, AFailureWithoutWordsIsNamedByItsCode) {
    ASSERT_EQ(renders.audio->Seek(0, nullptr), S_OK);
    failures.read[kAudio] = E_FAIL;  // and the reader has no error text
    CMoxComPtr<IMoxFrame> frame;
    EXPECT_EQ(RenderInto(kAudio, &frame), MOX_E_MEDIA);
    EXPECT_EQ(GetString(props.Get(), S::kSource_LastReadError), L"cannot read the audio (0x80004005)");
}

}  // namespace

// The descriptor limit is a POSIX one (a Windows process has no such small limit to
// lower).
#ifndef _WIN32
namespace {

using namespace sourcetest;

/// Every descriptor the process may still open, taken (dups of /dev/null under a soft
/// limit lowered to just above the ones open now) and given back when it ends.
class NoFreeDescriptor {
public:
    NoFreeDescriptor() {
        getrlimit(RLIMIT_NOFILE, &m_saved);
        int highest = 0;
        for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
            highest = std::max(highest, std::atoi(entry.path().filename().c_str()));
        rlimit lowered = m_saved;
        lowered.rlim_cur = static_cast<rlim_t>(highest) + 8;
        setrlimit(RLIMIT_NOFILE, &lowered);
        for (int fd = ::open("/dev/null", O_RDONLY); fd >= 0; fd = ::open("/dev/null", O_RDONLY)) m_taken.push_back(fd);
    }
    ~NoFreeDescriptor() { Lift(); }
    NoFreeDescriptor(const NoFreeDescriptor&) = delete;
    NoFreeDescriptor& operator=(const NoFreeDescriptor&) = delete;
    void Lift() {
        for (const int fd : m_taken) ::close(fd);
        m_taken.clear();
        setrlimit(RLIMIT_NOFILE, &m_saved);
    }
    bool Holds() const { return !m_taken.empty(); }

private:
    rlimit m_saved{};
    std::vector<int> m_taken;
};

// The descriptor limit reached with the platform's own reader, between opening the file
// and the first frame: video and audio frames fail with the reader's reason and show
// nothing; once descriptors are free again the clip decodes (opened anew at the latest).
TEST(ReadLimit, NoDescriptorLeftFailsTheFramesWithTheReadersReason) {
    for (const std::int32_t type : {MoxStreamType::kStreamType_Video, MoxStreamType::kStreamType_Audio}) {
        HRESULT hr = E_FAIL;
        scombase::INonDelegatingUnknown* object = CreateMoxSourceTimeline(nullptr, &hr);
        ASSERT_TRUE(object);
        CMoxComPtr<IMoxTimelineBase> timeline;
        object->NonDelegatingQueryInterface(IID_IMoxTimelineBase, timeline.OutVoid());
        object->NonDelegatingRelease();
        CMoxComPtr<IMoxProperties> props = PropsOf(timeline.Get());
        const std::wstring path = Wide(Fixture("source/id50.mkv"));
        ASSERT_EQ(SetPath(timeline.Get(), path), S_OK);
        Renders renders = RendersOf(timeline.Get());
        IMoxRender* render = type == MoxStreamType::kStreamType_Video ? renders.video.Get() : renders.audio.Get();
        CMoxComPtr<IMoxFrame> frame = type == MoxStreamType::kStreamType_Video ? NewVideoFrame(64, 48)
                                                                               : NewAudioFrame(kIdSamplesPerFrame * 4);
        {
            NoFreeDescriptor limit;
            ASSERT_TRUE(limit.Holds());
            EXPECT_EQ(render->Seek(5, nullptr), S_OK);
            render->Prepare(frame.Get());
            EXPECT_EQ(render->Render(frame.Get()), MOX_E_MEDIA);
            limit.Lift();
            const std::wstring reason = GetString(props.Get(), MoxKey::Source::kSource_LastReadError);
            EXPECT_NE(reason.find(L"Too many open files"), std::wstring::npos) << Kind(type);
            EXPECT_EQ(GetInt(props.Get(), MoxKey::Source::kSource_LastReadFrame), 5);
            if (type == MoxStreamType::kStreamType_Video)
                EXPECT_EQ(Pixels(frame.Get())[0], 0);  // nothing drawn
            else
                EXPECT_EQ(FirstSample(frame.Get()), 0);  // silence
        }
        ASSERT_EQ(SetPath(timeline.Get(), path), S_OK);
        ASSERT_EQ(render->Seek(5, nullptr), S_OK);
        render->Prepare(frame.Get());
        EXPECT_EQ(render->Render(frame.Get()), S_OK);
        if (type == MoxStreamType::kStreamType_Video)
            EXPECT_EQ(PictureNumber(frame.Get()), 5);
        else
            EXPECT_EQ(FirstSample(frame.Get()), SampleValue(5 * kIdSamplesPerFrame));
        EXPECT_EQ(GetString(props.Get(), MoxKey::Source::kSource_LastReadError), L"");
        renders.video->Close();
        renders.audio->Close();
    }
}

}  // namespace
#endif  // _WIN32
