// How moxhost uses the component, as an editor would: objects by class through the
// registry (or the build's modules when nothing is registered), a source timeline opened
// on a file, its properties and renders, and the platform's frames.
#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include "mox/IMoxMedia.h"
#include "mox/IMoxProperties.h"
#include "mox/IMoxRender.h"
#include "mox/IMoxTimeline.h"
#include "mox/MoxPtr.h"

namespace moxhost {

/// Creates an object of the class: through MoxCommon::GetInterface, else from this build's
/// modules with DllGetClassObject. The result code of the last attempt.
HRESULT CreateObject(REFCLSID clsid, REFIID iid, void** out);

/// The ways of choosing streams when a file is opened.
struct StreamChoice {
    std::int32_t video = -2;  // -2: not chosen
    std::int32_t audio = -2;
};

/// Source.kSource_FileType of a single picture file.
constexpr std::int32_t kStillImageFileType = 3;

/// A source timeline open on a file, with what a command reads from it.
struct Source {
    CMoxComPtr<IMoxTimelineBase> timeline;
    CMoxComPtr<IMoxProperties> props;
    std::int32_t width = 0, height = 0;
    MoxRational rate{25, 1};
    std::int32_t frames = 0;
    bool hasVideo = false, hasAudio = false;
    std::int32_t fileType = 0;                         // kSource_FileType (kStillImageFileType ...)
    std::string timecode;                              // kSource_Timecode, "" when the file has none
    std::int32_t displayWidth = 0, displayHeight = 0;  // the picture as shown (pixel aspect applied)
    double Fps() const;
};

/// What the platform's reader sees in a file: each stream's type, or the reader's error.
struct FileStreams {
    std::vector<std::int32_t> types;
    std::string error;  // empty when the file opened
};
FileStreams ProbeStreams(const std::string& path);
/// Index of the first stream of the type, -1 when there is none.
std::int32_t FirstStreamOf(const FileStreams& streams, std::int32_t type);

/// Opens path in a new source timeline. False with the reason in *error.
bool OpenSource(const std::string& path, const StreamChoice& streams, Source* source, std::string* error);

CMoxComPtr<IMoxProperties> PropsOf(IUnknown* object);
CMoxComPtr<IMoxRender> VideoRenderOf(IMoxTimelineBase* timeline);
CMoxComPtr<IMoxRender> AudioRenderOf(IMoxTimelineBase* timeline);

/// The platform's media factory, made once (null when the platform has none).
IMoxMediaFactory* MediaFactory();
CMoxComPtr<IMoxFrame> NewVideoFrame(std::int32_t width, std::int32_t height);
CMoxComPtr<IMoxFrame> NewAudioFrame(std::uint32_t bytes);
/// The audio bytes of frame n at a rate: the contract's MoxAudioBytes::FrameBytes at the
/// render's format, as every audio render sizes its frames.
std::uint32_t AudioFrameBytes(std::int32_t n, const MoxRational& rate);
/// Bytes of one audio frame of a render: the source render's answer when it gives one.
std::uint32_t AudioFrameBytes(IMoxRender* render, std::int32_t n, const MoxRational& rate);

/// The picture of a video frame as packed BGRA rows (width x 4 bytes each).
std::vector<std::uint8_t> PackedPixels(IMoxFrame* frame);
/// The valid audio bytes of a frame.
std::vector<std::uint8_t> AudioBytes(IMoxFrame* frame);

std::wstring Wide(const std::string& text);
std::string Narrow(const std::wstring& text);

/// Seeks a render to frame n and checks that it got there.
bool SeekTo(IMoxRender* render, std::int32_t n, std::string* error);
/// Prepare and Render into target, then Advance by one.
bool RenderOne(IMoxRender* render, IMoxFrame* target, std::string* error);

}  // namespace moxhost
