// A whole host against the installed package. For each file it prints what the source
// timeline publishes, writes frames 0, 150 and 75 (in that order) as PNG and the sound of
// frames 0-89 as WAV, and says why a file does not open.
//   example_host [--module PATH/libMoxSource.so] OUTDIR FILE...
// Without --module the timeline comes from MoxCommon::GetInterface, which looks in the
// folders of MOX_MODULE_PATH and then in the registry (moxhost register). On Windows the
// arguments are taken from the wide command line as UTF-8, so any file name opens.
#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>
#else
#include <dlfcn.h>
#endif
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>
#include "MediaFiles.h"
#include "mox/Mox.h"
#include "mox/MoxPtr.h"

namespace {

using GetClassObjectFn = HRESULT (*)(REFCLSID, REFIID, void**);

// The module's DllGetClassObject, the module loaded (and kept loaded: the objects it makes
// live in its code); null when it cannot be loaded or is no component module.
GetClassObjectFn LoadClassObjectEntry(const char* modulePath) {
#ifdef _WIN32
    // Its own folder first for the DLLs the module needs, as the platform loads modules.
    HMODULE module = LoadLibraryExW(MoxCommon::Text::FromUtf8(modulePath).c_str(), nullptr,
                                    LOAD_WITH_ALTERED_SEARCH_PATH);
    FARPROC entry = module ? GetProcAddress(module, "DllGetClassObject") : nullptr;
    return reinterpret_cast<GetClassObjectFn>(reinterpret_cast<void*>(entry));
#else
    void* module = dlopen(modulePath, RTLD_NOW | RTLD_LOCAL);
    return module ? reinterpret_cast<GetClassObjectFn>(dlsym(module, "DllGetClassObject")) : nullptr;
#endif
}

// The in-process path by hand: load the module, ask it for the class factory, create.
CMoxComPtr<IMoxTimelineBase> CreateFromModule(const char* modulePath) {
    CMoxComPtr<IMoxTimelineBase> timeline;
    GetClassObjectFn getClassObject = LoadClassObjectEntry(modulePath);
    IClassFactory* factory = nullptr;
    if (!getClassObject ||
        FAILED(getClassObject(CLSID_MoxSourceTimeline, IID_IClassFactory, reinterpret_cast<void**>(&factory))))
        return timeline;
    factory->CreateInstance(nullptr, IID_IMoxTimelineBase, timeline.OutVoid());
    factory->Release();
    return timeline;
}

CMoxComPtr<IMoxTimelineBase> CreateTimeline(const char* modulePath) {
    if (modulePath) return CreateFromModule(modulePath);
    CMoxComPtr<IMoxTimelineBase> timeline;
    MoxCommon::GetInterface(CLSID_MoxSourceTimeline, nullptr, 0, IID_IMoxTimelineBase, timeline.OutVoid());
    return timeline;
}

// The platform's log goes to a file of ours instead of the console.
void LogToFile(void* file, std::int32_t level, const wchar_t* text, const wchar_t* source, std::int32_t line) {
    std::fprintf(static_cast<std::FILE*>(file), "%d %s:%d %s\n", level, MoxCommon::Text::ToUtf8(source).c_str(), line,
                 MoxCommon::Text::ToUtf8(text).c_str());
}

std::int32_t Int(IMoxProperties* props, const wchar_t* key) {
    std::int32_t value = 0;
    props->GetInt(key, &value);
    return value;
}

std::string Text(IMoxProperties* props, const wchar_t* key) {
    wchar_t text[512] = {};
    props->GetString(key, text, 512);
    return MoxCommon::Text::ToUtf8(text);
}

// kSource_HasVideoStream first: without video the size and rate keys hold defaults.
void PrintFacts(IMoxProperties* props) {
    namespace S = MoxKey::Source;
    if (Int(props, S::kSource_HasVideoStream)) {
        MoxSize size{0, 0};
        MoxRational rate{0, 1};
        props->GetSize(S::kSource_Size, &size);
        props->GetRational(S::kSource_Framerate, &rate);
        std::printf("  video: %s, %dx%d, %lld/%lld fps, %d frames\n", Text(props, MoxKey::Codec::Video::kName).c_str(),
                    size.cx, size.cy, static_cast<long long>(rate.num), static_cast<long long>(rate.den),
                    Int(props, S::kSource_TotalFrameCount));
    } else {
        std::printf("  video: none\n");
    }
    if (Int(props, S::kSource_HasAudioStream))  // the file's format; the render delivers 44.1 kHz stereo 16-bit
        std::printf("  audio: %s, %d Hz, %d channels\n", Text(props, MoxKey::Codec::Audio::kName).c_str(),
                    Int(props, S::kSource_SampleRate), Int(props, S::kSource_Channels));
    else
        std::printf("  audio: none\n");
}

CMoxComPtr<IMoxMediaFactory> Factory() {
    CMoxComPtr<IMoxMediaFactory> factory;
    MoxCommon::GetInterface(CLSID_MoxMediaFactory, nullptr, 0, IID_IMoxMediaFactory, factory.OutVoid());
    return factory;
}

// Seek, Prepare and Render each picture into one frame of the file's size, in any order.
bool WritePictures(IMoxTimelineBase* timeline, IMoxProperties* props, const std::string& prefix) {
    MoxSize size{0, 0};
    props->GetSize(MoxKey::Source::kSource_Size, &size);
    const std::int32_t frames = Int(props, MoxKey::Source::kSource_TotalFrameCount);
    CMoxComPtr<IMoxRender> video;
    CMoxComPtr<IMoxFrame> frame;
    timeline->GetRenders(nullptr, video.Out());
    if (!video || FAILED(Factory()->CreateVideoFrame(frame.Out(), size.cx, size.cy, 0, 0))) return false;
    for (std::int32_t n : {0, 150, 75}) {
        if (n >= frames) continue;
        CMoxComPtr<IMoxImage> image;
        if (FAILED(video->Seek(n, nullptr)) || FAILED(video->Prepare(frame.Get())) ||
            FAILED(video->Render(frame.Get())) || !frame->GetImage(image.Out()))
            return false;
        const std::string png = prefix + "frame-" + std::to_string(n) + ".png";
        if (!mediafiles::WritePng(png, image->GetBits(), image->GetWidth(), image->GetHeight(), image->GetStride()))
            return false;
        std::printf("  wrote %s\n", png.c_str());
    }
    return SUCCEEDED(video->Close());
}

// One audio frame per video frame: the render says each frame's byte count, the target
// frame is made exactly that big, and the rendered bytes follow one another seamlessly.
bool WriteSound(IMoxTimelineBase* timeline, IMoxProperties* props, const std::string& prefix) {
    const std::int32_t last = std::min(89, Int(props, MoxKey::Source::kSource_TotalFrameCount) - 1);
    CMoxComPtr<IMoxRender> audio;
    timeline->GetRenders(audio.Out(), nullptr);
    if (!audio || FAILED(audio->Seek(0, nullptr))) return false;
    std::vector<std::uint8_t> sound;
    for (std::int32_t f = 0; f <= last; ++f) {
        std::uint32_t bytes = 0;
        CMoxComPtr<IMoxFrame> frame;
        if (FAILED(audio->Control(MoxControl::kControl_FrameBytes, f, &bytes)) ||
            FAILED(Factory()->CreateAudioFrame(frame.Out(), static_cast<std::int32_t>(bytes / 4),
                                               MoxAudioFormat::kRenderSampleRate, MoxAudioFormat::kRenderChannels,
                                               MoxAudioFormat::kAudioFormat_S16)) ||
            FAILED(audio->Prepare(frame.Get())) || FAILED(audio->Render(frame.Get())))
            return false;
        sound.insert(sound.end(), frame->GetData(), frame->GetData() + frame->GetByteCount());
        audio->Advance(1, nullptr);
    }
    const std::string wav = prefix + "sound.wav";
    if (!mediafiles::WriteWav(wav, sound)) return false;
    std::printf("  wrote %s (frames 0-%d, %zu bytes)\n", wav.c_str(), last, sound.size());
    return SUCCEEDED(audio->Close());
}

bool Process(const char* modulePath, const char* path, const std::string& prefix) {
    std::printf("%s\n", path);
    CMoxComPtr<IMoxTimelineBase> timeline = CreateTimeline(modulePath);
    CMoxComPtr<IMoxProperties> props;
    if (!timeline || FAILED(timeline.As(IID_IMoxProperties, &props))) {
        std::printf("  cannot create the source timeline: run moxhost register, or set MOX_MODULE_PATH\n");
        return false;
    }
    // Paths are bytes: the platform's converter keeps even bytes that are not UTF-8.
    const HRESULT hr = props->SetString(MoxKey::Base::kStrFileFullPath, MoxCommon::Text::FromUtf8(path).c_str());
    if (FAILED(hr)) {
        std::printf("  cannot open (0x%08X): %s\n", static_cast<unsigned>(hr),
                    Text(props.Get(), MoxKey::Source::kSource_LastOpenError).c_str());
        return false;
    }
    PrintFacts(props.Get());
    bool ok = true;
    if (Int(props.Get(), MoxKey::Source::kSource_HasVideoStream))
        ok = WritePictures(timeline.Get(), props.Get(), prefix) && ok;
    if (Int(props.Get(), MoxKey::Source::kSource_HasAudioStream))
        ok = WriteSound(timeline.Get(), props.Get(), prefix) && ok;
    if (!ok) std::printf("  rendering failed\n");
    return ok;
}

// The arguments as UTF-8: argv itself on POSIX, the wide command line on Windows (argv
// there is in the ANSI code page, which cannot name every file).
std::vector<std::string> Arguments(int argc, char** argv) {
#ifdef _WIN32
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide && count == argc) {
        std::vector<std::string> args;
        for (int i = 0; i < count; ++i) args.push_back(MoxCommon::Text::ToUtf8(wide[i]));
        LocalFree(wide);
        return args;
    }
    if (wide) LocalFree(wide);
#endif
    return std::vector<std::string>(argv, argv + argc);
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> text = Arguments(argc, argv);
    std::vector<char*> args;
    for (std::string& arg : text) args.push_back(arg.data());
    argv = args.data();
    int first = 1;
    const char* modulePath = nullptr;
    if (argc > 2 && std::strcmp(argv[1], "--module") == 0) modulePath = argv[2], first = 3;
    if (argc - first < 2) {
        std::fprintf(stderr, "usage: example_host [--module PATH/libMoxSource.so] OUTDIR FILE...\n");
        return 2;
    }
    const std::string outDir = argv[first];
    std::FILE* log = std::fopen((outDir + "/log.txt").c_str(), "w");
    if (log) MoxSetLogSink(&LogToFile, log);
    int failures = 0;
    for (int i = first + 1; i < argc; ++i)
        if (!Process(modulePath, argv[i], outDir + "/" + std::to_string(i - first) + "-")) ++failures;
    MoxSetLogSink(nullptr, nullptr);
    if (log) std::fclose(log);
    return failures ? 1 : 0;
}
