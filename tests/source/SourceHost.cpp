// The host side of the source tests: loading and registering the modules, creation,
// properties, frames and picture comparison.
#include "SourceHost.h"
#include <unistd.h>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include "compat/loader.h"
#include "mox/MoxLogger.h"

namespace sourcetest {

// The static is initialised once, on the first call, so the modules are loaded and registered once
// per process. A module that cannot be loaded is skipped, and callers have to check the function
// pointers before use.
Module& Module::Get() {
    static Module module = [] {
        Module m;
        for (const char* path : {MOX_FILTERS_MODULE, MOX_SOURCE_MODULE}) {
            compat::LoadedModule handle = compat::LoadModule(path, nullptr);
            if (!handle) continue;
            // Registration is what lets MoxCommon::GetInterface find the module's classes later. A
            // module without this symbol is passed over.
            if (auto reg = reinterpret_cast<PlainFn>(compat::ModuleSymbol(handle, "DllRegisterServer"))) reg();
            // Only the source module's entry points are kept: NewSource creates through them, and
            // TearDown asks that module whether its objects are gone.
            if (std::string(path) == MOX_SOURCE_MODULE) {
                m.getClassObject = reinterpret_cast<GetClassObjectFn>(
                    compat::ModuleSymbol(handle, "DllGetClassObject"));
                m.canUnloadNow = reinterpret_cast<PlainFn>(compat::ModuleSymbol(handle, "DllCanUnloadNow"));
            }
        }
        return m;
    }();
    return module;
}

// Creates through the module's own class factory and not through the registration. Any failure
// gives a null pointer, which tests check before use.
CMoxComPtr<IMoxTimelineBase> NewSource() {
    CMoxComPtr<IMoxTimelineBase> timeline;
    Module& module = Module::Get();
    if (!module.getClassObject) return timeline;
    IClassFactory* factory = nullptr;
    if (FAILED(module.getClassObject(CLSID_MoxSourceTimeline, IID_IClassFactory, reinterpret_cast<void**>(&factory))))
        return timeline;
    factory->CreateInstance(nullptr, IID_IMoxTimelineBase, timeline.OutVoid());
    // The factory is held by a raw pointer, so it has to be released by hand; otherwise the
    // reference would outlive the test.
    factory->Release();
    return timeline;
}

CMoxComPtr<IMoxTimelineBase> NewPlainTimeline() {
    // Called for its side effect: the class must be registered before GetInterface can look it up.
    Module::Get();
    CMoxComPtr<IMoxTimelineBase> timeline;
    MoxCommon::GetInterface(CLSID_MoxTimeline, nullptr, 0, IID_IMoxTimelineBase, timeline.OutVoid());
    return timeline;
}

std::string Fixture(const std::string& name) {
    // Without the variable the path is relative, so the tests then have to run from the directory
    // that holds "fixtures".
    const char* dir = std::getenv("MOX_FIXTURE_DIR");
    return std::string(dir ? dir : "fixtures") + "/" + name;
}

// A null object, or one without a property set, gives a null pointer, which the caller must not
// use unchecked.
CMoxComPtr<IMoxProperties> PropsOf(IUnknown* object) {
    CMoxComPtr<IMoxProperties> props;
    if (object) object->QueryInterface(IID_IMoxProperties, props.OutVoid());
    return props;
}

// Setting this property is what opens the file, so the returned code is the result of opening. The
// timeline must not be null and must have properties.
HRESULT SetPath(IMoxTimelineBase* timeline, const std::wstring& path) {
    return PropsOf(timeline)->SetString(MoxKey::Base::kStrFileFullPath, path.c_str());
}

std::int32_t GetInt(IMoxProperties* props, const wchar_t* key, std::int32_t fallback) {
    std::int32_t value = fallback;
    // Sets the fallback again after a failure, in case the failed call has changed value.
    if (FAILED(props->GetInt(key, &value))) value = fallback;
    return value;
}

MoxRational GetRational(IMoxProperties* props, const wchar_t* key) {
    MoxRational value{-1, -1};
    props->GetRational(key, &value);
    return value;
}

MoxRange GetRange(IMoxProperties* props, const wchar_t* key) {
    MoxRange value{-12345, -12345};
    props->GetRange(key, &value);
    return value;
}

MoxSize GetSize(IMoxProperties* props, const wchar_t* key) {
    MoxSize value{-1, -1};
    props->GetSize(key, &value);
    return value;
}

// An absent key reads as "<absent>", so it can be told from a key that holds empty text.
std::wstring GetString(IMoxProperties* props, const wchar_t* key) {
    wchar_t text[260] = {};
    if (FAILED(props->GetString(key, text, 260))) return L"<absent>";
    return text;
}

double FpsOf(IMoxProperties* props) { return MoxFps(GetRational(props, MoxKey::Source::kSource_Framerate)); }

Renders RendersOf(IMoxTimelineBase* timeline) {
    Renders r;
    // The audio render comes first in this call.
    timeline->GetRenders(r.audio.Out(), r.video.Out());
    return r;
}

namespace {
CMoxComPtr<IMoxMediaFactory> Factory() {
    CMoxComPtr<IMoxMediaFactory> factory;
    MoxCommon::GetInterface(CLSID_MoxMediaFactory, nullptr, 0, IID_IMoxMediaFactory, factory.OutVoid());
    return factory;
}
}  // namespace

CMoxComPtr<IMoxFrame> NewVideoFrame(std::int32_t width, std::int32_t height) {
    CMoxComPtr<IMoxFrame> frame;
    // If the factory cannot be had, the frame stays null, and the caller has to expect that.
    if (auto factory = Factory()) factory->CreateVideoFrame(frame.Out(), width, height, 0, 0);
    return frame;
}

CMoxComPtr<IMoxFrame> NewAudioFrame(std::uint32_t bytes) {
    CMoxComPtr<IMoxFrame> frame;
    if (auto factory = Factory())
        factory->CreateAudioFrame(frame.Out(), static_cast<std::int32_t>(bytes / 4), 44100, 2, 66);
    return frame;
}

std::int32_t SourceFrameNumber(IMoxFrame* frame) {
    CMoxComPtr<IMoxFrameData> data;
    // A frame without the data interface gives -12345, which cannot be confused with a real frame
    // number.
    if (FAILED(frame->QueryInterface(IID_IMoxFrameData, data.OutVoid()))) return -12345;
    return data->GetSourceFrameNumber();
}

std::vector<std::uint8_t> Pixels(IMoxFrame* frame) {
    CMoxComPtr<IMoxImage> image;
    frame->GetImage(image.Out());
    std::vector<std::uint8_t> out;
    if (!image) return out;
    // Four bytes per pixel: a width of 128 gives 512 bytes. The rows are copied one by one because
    // the stride can be longer than that, and padding would spoil comparisons between pictures.
    const std::size_t row = static_cast<std::size_t>(image->GetWidth()) * 4;
    for (std::int32_t y = 0; y < image->GetHeight(); ++y) {
        const std::uint8_t* bits = image->GetBits() + static_cast<std::size_t>(y) * image->GetStride();
        out.insert(out.end(), bits, bits + row);
    }
    return out;
}

// Copies the data, so the result stays valid after the frame is released or rendered into again.
std::vector<std::uint8_t> Bytes(IMoxFrame* frame) {
    return std::vector<std::uint8_t>(frame->GetData(), frame->GetData() + frame->GetByteCount());
}

// A file that cannot be opened gives an empty vector. The stream buffer iterators take every byte,
// where formatted reading would skip white space.
std::vector<std::uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Compares the first three bytes of each pixel and skips the fourth. A difference of 1 in each of
// them gives a mean square error of 1 and about 48.1 dB. Identical pictures would divide by zero,
// so they give 99 instead. The pixel count must be above 0.
double Psnr(const std::uint8_t* a, const std::uint8_t* b, std::size_t pixels) {
    double sum = 0;
    for (std::size_t i = 0; i < pixels; ++i)
        for (int c = 0; c < 3; ++c) {
            const double d = static_cast<double>(a[i * 4 + c]) - b[i * 4 + c];
            sum += d * d;
        }
    const double mse = sum / (static_cast<double>(pixels) * 3.0);
    return mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

std::wstring LastLog() {
    wchar_t text[1024] = {};
    if (IMoxLogger* logger = MoxGetDefaultLogger()) logger->GetLastMessage(text, 1024);
    return text;
}

// Remembers the threshold before the body changes it. The process id in the name keeps test
// processes running side by side out of each other's log.
LogCapture::LogCapture()
    : m_path(::testing::TempDir() + "source-log-" + std::to_string(::getpid()) + ".txt"),
      m_threshold(MoxGetDefaultLogger()->GetThreshold()) {
    // Removed before the logger opens it, so lines left by an earlier run are not counted.
    std::remove(m_path.c_str());
    MoxGetDefaultLogger()->SetOutputFile(m_path.c_str());
    MoxGetDefaultLogger()->SetThreshold(MoxLogLevel::kDebug);
}

LogCapture::~LogCapture() {
    MoxGetDefaultLogger()->SetThreshold(m_threshold);
    // The logger lets go of the file before it is deleted, so later messages do not go to a file
    // without a name.
    MoxGetDefaultLogger()->SetOutputFile(nullptr);
    std::remove(m_path.c_str());
}

std::string LogCapture::Text() {
    // Lines still buffered in the logger would be missing from the file without this. Reading does
    // not clear the log, so a second call returns the earlier lines again.
    MoxGetDefaultLogger()->Flush();
    std::ifstream in(m_path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::size_t Count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    // Goes on one character after each hit, so overlapping matches count too: "aa" is found twice
    // in "aaa".
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// Runs after the test body, whose local pointers have been released by then. A reference still
// held on an object of the source module therefore shows up as a failure of the test that leaked
// it.
void SourceTest::TearDown() {
    Module& module = Module::Get();
    ASSERT_NE(module.canUnloadNow, nullptr);
    EXPECT_EQ(module.canUnloadNow(), S_OK) << "an object of the component is still alive";
}

}  // namespace sourcetest
