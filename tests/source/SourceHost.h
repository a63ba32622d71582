// What the source tests share: libMoxSource.so loaded and registered the way a host
// does it, new source timelines from its class factory, fixture paths, frames from the
// platform's media factory, property reads and the unload check after every test.
#pragma once
#include <gtest/gtest.h>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>
#include "../support/TestText.h"
#include "mox/IMoxMedia.h"
#include "mox/IMoxProperties.h"
#include "mox/IMoxRender.h"
#include "mox/IMoxTimeline.h"
#include "mox/MoxCommon.h"
#include "mox/MoxFrmRateCalc.h"
#include "mox/MoxGuids.h"
#include "mox/MoxKeys.h"
#include "mox/MoxPtr.h"
#include "mox/MoxResults.h"

namespace sourcetest {

using GetClassObjectFn = HRESULT (*)(REFCLSID, REFIID, void**);
using PlainFn = HRESULT (*)();

/// The component and the filters module, loaded once per process and registered in the
/// test's private hive (MOX_REGISTRY).
struct Module {
    GetClassObjectFn getClassObject = nullptr;
    PlainFn canUnloadNow = nullptr;
    static Module& Get();
};

/// A new source timeline through DllGetClassObject and CreateInstance.
CMoxComPtr<IMoxTimelineBase> NewSource();
/// A plain timeline of the filters module, created through the registry.
CMoxComPtr<IMoxTimelineBase> NewPlainTimeline();

std::string Fixture(const std::string& name);
using moxtest::Wide;

CMoxComPtr<IMoxProperties> PropsOf(IUnknown* object);
/// Sets the file path through the timeline's hooked properties; the setting's result.
HRESULT SetPath(IMoxTimelineBase* timeline, const std::wstring& path);
std::int32_t GetInt(IMoxProperties* props, const wchar_t* key, std::int32_t fallback = -12345);
MoxRational GetRational(IMoxProperties* props, const wchar_t* key);
MoxRange GetRange(IMoxProperties* props, const wchar_t* key);
MoxSize GetSize(IMoxProperties* props, const wchar_t* key);
std::wstring GetString(IMoxProperties* props, const wchar_t* key);
/// Frames per second of the timeline's kSource_Framerate, the platform's rule.
double FpsOf(IMoxProperties* props);

struct Renders {
    CMoxComPtr<IMoxRender> audio;
    CMoxComPtr<IMoxRender> video;
};
Renders RendersOf(IMoxTimelineBase* timeline);

CMoxComPtr<IMoxFrame> NewVideoFrame(std::int32_t width, std::int32_t height);
CMoxComPtr<IMoxFrame> NewAudioFrame(std::uint32_t bytes);
std::int32_t SourceFrameNumber(IMoxFrame* frame);
/// The BGRA rows of a video frame, packed (width x 4 bytes a row).
std::vector<std::uint8_t> Pixels(IMoxFrame* frame);
std::vector<std::uint8_t> Bytes(IMoxFrame* frame);
std::vector<std::uint8_t> ReadFile(const std::string& path);
double Psnr(const std::uint8_t* a, const std::uint8_t* b, std::size_t pixels);

/// The last line the platform logger wrote.
std::wstring LastLog();

/// Collects what the logger writes at every level while it lives.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;
    std::string Text();

private:
    std::string m_path;
    std::int32_t m_threshold;
};

/// How often what occurs in text.
std::size_t Count(const std::string& text, const std::string& what);

/// Every test ends with nothing of the component alive.
class SourceTest : public ::testing::Test {
protected:
    void TearDown() override;
};

/// A new source timeline and its properties for each test, released before the check.
class SourceTimelineTest : public SourceTest {
protected:
    void SetUp() override {
        timeline = NewSource();
        ASSERT_TRUE(timeline);
        props = PropsOf(timeline.Get());
    }
    void TearDown() override {
        props.Reset();
        timeline.Reset();
        SourceTest::TearDown();
    }
    CMoxComPtr<IMoxTimelineBase> timeline;
    CMoxComPtr<IMoxProperties> props;
};

}  // namespace sourcetest
