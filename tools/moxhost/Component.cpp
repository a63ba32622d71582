// Creating the component's objects, opening a source timeline and the frame helpers.
#include "Component.h"
#include <cerrno>
#include <cstring>
#include "Modules.h"
#include "compat/file.h"
#include "compat/loader.h"
#include "mox/MoxAudioBytes.h"
#include "mox/MoxCommon.h"
#include "mox/MoxGuids.h"
#include "mox/MoxKeys.h"

namespace moxhost {
namespace {

using GetClassObjectFn = HRESULT (*)(REFCLSID, REFIID, void**);

// Hosts that never ran `moxhost register` still find the classes of this build.
HRESULT CreateFromModules(REFCLSID clsid, REFIID iid, void** out) {
    // The answer when no module offers the class. Once a factory has been found but could not
    // create the object, its error takes this place, and the next module is still tried.
    HRESULT hr = REGDB_E_CLASSNOTREG;
    for (const std::string& path : DefaultModules()) {
        compat::LoadedModule module = compat::LoadModule(compat::FromUtf8(path), nullptr);
        auto get = reinterpret_cast<GetClassObjectFn>(compat::ModuleSymbol(module, "DllGetClassObject"));
        IClassFactory* factory = nullptr;
        // A module that lacks the export or does not know the class is passed over without
        // touching hr. The tests run left to right, so get is called only when it was found.
        if (!get || FAILED(get(clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory))) || !factory) continue;
        hr = factory->CreateInstance(nullptr, iid, out);
        factory->Release();
        if (SUCCEEDED(hr)) return hr;
    }
    return hr;
}

// A key that cannot be read counts as 0, so flags come out false and counts empty.
std::int32_t IntOf(IMoxProperties* props, const wchar_t* key) {
    std::int32_t value = 0;
    return SUCCEEDED(props->GetInt(key, &value)) ? value : 0;
}

// Needs the file path already set on the timeline, as OpenSource does, since the values describe
// the opened file.
void ReadSource(Source* source) {
    IMoxProperties* props = source->props.Get();
    MoxSize size{0, 0};
    props->GetSize(MoxKey::Render::kRender_Size, &size);
    source->width = size.cx;
    source->height = size.cy;
    props->GetRational(MoxKey::Source::kSource_Framerate, &source->rate);
    source->frames = IntOf(props, MoxKey::Source::kSource_TotalFrameCount);
    source->hasVideo = IntOf(props, MoxKey::Source::kSource_HasVideoStream) != 0;
    source->hasAudio = IntOf(props, MoxKey::Source::kSource_HasAudioStream) != 0;
    source->fileType = IntOf(props, MoxKey::Source::kSource_FileType);
    wchar_t timecode[64] = {};
    source->timecode = SUCCEEDED(props->GetString(MoxKey::Source::kSource_Timecode, timecode, 64)) ? Narrow(timecode)
                                                                                                   : "";
    // Falls back to the render size as a whole: a display size of 0x576 is dropped entirely, not
    // mended in one dimension.
    MoxSize display{0, 0};
    if (FAILED(props->GetSize(MoxKey::Source::kSource_DisplaySize, &display)) || display.cx <= 0 || display.cy <= 0)
        display = size;
    source->displayWidth = display.cx;
    source->displayHeight = display.cy;
}

// Choosing one stream leaves the other at "none" in the component; a user who names one
// stream still expects the other type's first stream.
void ChooseStreams(IMoxProperties* props, const StreamChoice& streams) {
    // -2 means the user named no stream. If either one was named, both keys are written, a
    // remaining -2 included.
    if (streams.video == -2 && streams.audio == -2) return;
    props->SetInt(MoxKey::SourceRender::kSourceRender_CurrentVideoStreamIndex, streams.video);
    props->SetInt(MoxKey::SourceRender::kSourceRender_CurrentAudioStreamIndex, streams.audio);
}

// The reader would block forever on a FIFO waiting for a writer, or read a device without
// end: only files and folders (of stills) are inputs.
bool CheckInput(const std::string& path, std::string* error) {
    compat::FileKind kind = compat::FileKind::kOther;
    // A nonzero result is an errno value, hence strerror. The comma expression stores the message
    // and then yields false.
    if (const int why = compat::ReadableKind(path, &kind))
        return *error = "cannot read " + path + ": " + std::strerror(why), false;
    if (kind != compat::FileKind::kFile && kind != compat::FileKind::kFolder)
        return *error = "cannot read " + path + ": not a file or folder", false;
    return true;
}

}  // namespace

// The registry way comes first, so a registered class wins over this build's modules. If both
// fail, the caller sees the second error.
HRESULT CreateObject(REFCLSID clsid, REFIID iid, void** out) {
    HRESULT hr = MoxCommon::GetInterface(clsid, nullptr, 0, iid, out);
    if (SUCCEEDED(hr) && *out) return hr;
    return CreateFromModules(clsid, iid, out);
}

// Divides in float before widening, so 30000/1001 gives about 29.9700298 rather than the closest
// double; do not compare it for equality with a rate computed in double. A rate without a positive
// denominator gives 0.
double Source::Fps() const {
    return rate.den > 0 ? static_cast<double>(static_cast<float>(rate.num) / static_cast<float>(rate.den)) : 0.0;
}

CMoxComPtr<IMoxProperties> PropsOf(IUnknown* object) {
    CMoxComPtr<IMoxProperties> props;
    if (object) object->QueryInterface(IID_IMoxProperties, props.OutVoid());
    return props;
}

// An empty error means success. The position in types is the stream's index in the file.
FileStreams ProbeStreams(const std::string& path) {
    FileStreams result;
    if (!CheckInput(path, &result.error)) return result;
    CMoxComPtr<IMoxMediaReader> reader;
    if (FAILED(MoxCommon::GetInterface(CLSID_MoxMediaReader, nullptr, 0, IID_IMoxMediaReader, reader.OutVoid())) ||
        !reader) {
        result.error = "cannot create the media reader";
        return result;
    }
    if (FAILED(reader->Open(Wide(path).c_str()))) {
        wchar_t text[512] = {};
        reader->GetLastErrorText(text, 512);
        result.error = text[0] ? Narrow(text) : "not a media file";
        return result;
    }
    for (std::int32_t i = 0; i < reader->GetStreamCount(); ++i) {
        CMoxComPtr<IMoxProperties> info;
        std::int32_t type = 0;
        // A stream without readable info still adds a 0, or the streams after it would get wrong
        // indexes.
        if (SUCCEEDED(reader->GetStreamInfo(i, info.Out())) && info)
            info->GetInt(MoxKey::Codec::Stream::kStream_Type, &type);
        result.types.push_back(type);
    }
    reader->Close();
    return result;
}

// With types {2, 1, 1}, asking for 1 gives index 1; -1 means there is none.
std::int32_t FirstStreamOf(const FileStreams& streams, std::int32_t type) {
    for (std::size_t i = 0; i < streams.types.size(); ++i)
        if (streams.types[i] == type) return static_cast<std::int32_t>(i);
    return -1;
}

bool OpenSource(const std::string& path, const StreamChoice& streams, Source* source, std::string* error) {
    if (!CheckInput(path, error)) return false;
    if (FAILED(CreateObject(CLSID_MoxSourceTimeline, IID_IMoxTimelineBase, source->timeline.OutVoid())) ||
        !source->timeline) {
        *error = "cannot create the source timeline (run 'moxhost register')";
        return false;
    }
    source->props = PropsOf(source->timeline.Get());
    // The choice must come before the path, because setting the path is what opens the file.
    ChooseStreams(source->props.Get(), streams);
    if (FAILED(source->props->SetString(MoxKey::Base::kStrFileFullPath, Wide(path).c_str()))) {
        // The failed call gives only a code, so the file is opened again with the reader to find a
        // reason; if that succeeds, the message ends after the path.
        const FileStreams probe = ProbeStreams(path);
        *error = "cannot open " + path + (probe.error.empty() ? "" : ": " + probe.error);
        return false;
    }
    ReadSource(source);
    return true;
}

CMoxComPtr<IMoxRender> VideoRenderOf(IMoxTimelineBase* timeline) {
    CMoxComPtr<IMoxRender> render;
    // GetRenders takes the audio slot first and the video slot second; null marks the one not
    // wanted.
    timeline->GetRenders(nullptr, render.Out());
    return render;
}

CMoxComPtr<IMoxRender> AudioRenderOf(IMoxTimelineBase* timeline) {
    CMoxComPtr<IMoxRender> render;
    timeline->GetRenders(render.Out(), nullptr);
    return render;
}

IMoxMediaFactory* MediaFactory() {
    // Created once and kept, even when creation failed: later calls then return null without
    // another try. The static owns the reference, so callers must not release the pointer.
    static CMoxComPtr<IMoxMediaFactory> factory = [] {
        CMoxComPtr<IMoxMediaFactory> f;
        MoxCommon::GetInterface(CLSID_MoxMediaFactory, nullptr, 0, IID_IMoxMediaFactory, f.OutVoid());
        return f;
    }();
    return factory.Get();
}

CMoxComPtr<IMoxFrame> NewVideoFrame(std::int32_t width, std::int32_t height) {
    CMoxComPtr<IMoxFrame> frame;
    if (IMoxMediaFactory* factory = MediaFactory()) factory->CreateVideoFrame(frame.Out(), width, height, 0, 0);
    return frame;
}

// Whole sample pairs only: 7056 bytes at 4 a pair make 1764 pairs, and a remainder is dropped.
CMoxComPtr<IMoxFrame> NewAudioFrame(std::uint32_t bytes) {
    CMoxComPtr<IMoxFrame> frame;
    if (IMoxMediaFactory* factory = MediaFactory())
        factory->CreateAudioFrame(
            frame.Out(), static_cast<std::int32_t>(bytes / MoxAudioFormat::kRenderBytesPerSamplePair),
            MoxAudioFormat::kRenderSampleRate, MoxAudioFormat::kRenderChannels, MoxAudioFormat::kAudioFormat_S16);
    return frame;
}

// Takes the frame number because sizes can differ: 44100 Hz at 30000/1001 is 1471.47 pairs a
// frame, which no fixed whole size meets.
std::uint32_t AudioFrameBytes(std::int32_t n, const MoxRational& rate) {
    return static_cast<std::uint32_t>(
        MoxAudioBytes::FrameBytes(n, MoxAudioFormat::kRenderBytesPerSecond, MoxFps(rate)));
}

// Asks the render first, and computes the size from the rate only when it refuses or reports 0.
std::uint32_t AudioFrameBytes(IMoxRender* render, std::int32_t n, const MoxRational& rate) {
    std::uint32_t bytes = 0;
    if (SUCCEEDED(render->Control(MoxControl::kControl_FrameBytes, n, &bytes)) && bytes > 0) return bytes;
    return AudioFrameBytes(n, rate);
}

// Copies row by row to leave out the padding between rows: 3 pixels with a stride of 16 give 12
// bytes each. Empty when the frame has no image.
std::vector<std::uint8_t> PackedPixels(IMoxFrame* frame) {
    std::vector<std::uint8_t> out;
    CMoxComPtr<IMoxImage> image;
    frame->GetImage(image.Out());
    if (!image || !image->GetBits()) return out;
    const std::size_t row = static_cast<std::size_t>(image->GetWidth()) * 4;
    out.reserve(row * static_cast<std::size_t>(image->GetHeight()));
    for (std::int32_t y = 0; y < image->GetHeight(); ++y) {
        // Both factors are widened before multiplying, so the offset of a late row in a large
        // picture does not overflow 32 bits.
        const std::uint8_t* bits = image->GetBits() +
                                   static_cast<std::size_t>(y) * static_cast<std::size_t>(image->GetStride());
        out.insert(out.end(), bits, bits + row);
    }
    return out;
}

// The copy outlives the frame, which can then be reused for the next render.
std::vector<std::uint8_t> AudioBytes(IMoxFrame* frame) {
    const std::uint8_t* data = frame->GetData();
    return data ? std::vector<std::uint8_t>(data, data + frame->GetByteCount()) : std::vector<std::uint8_t>();
}

bool SeekTo(IMoxRender* render, std::int32_t n, std::string* error) {
    std::int32_t reached = -1;
    const HRESULT hr = render->Seek(n, &reached);
    if (FAILED(hr)) {
        *error = "cannot seek to frame " + std::to_string(n);
        return false;
    }
    return true;
}

bool RenderOne(IMoxRender* render, IMoxFrame* target, std::string* error) {
    // Read before rendering, so that the message names the frame that was asked for.
    const std::int32_t at = render->GetPosition();
    if (FAILED(render->Prepare(target)) || FAILED(render->Render(target))) {
        *error = "cannot render frame " + std::to_string(at);
        return false;
    }
    // Moves on only after success, so repeated calls render consecutive frames without a seek,
    // while a failed frame leaves the position where it was.
    render->Advance(1, nullptr);
    return true;
}

}  // namespace moxhost
