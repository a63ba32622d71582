// The key table of the documentation: value type, writer and notes of each key.
#include "KeyFacts.h"

namespace keydoc {
namespace {

// The writer texts that rows share. Rewording one here changes each row that uses it, while a row
// with its own text has to be edited by itself. Rows where the host's value opens or re-opens a
// file, or is passed on to the reader, spell that out instead of using this bare form, as
// kStrFileFullPath does with "host (setting it opens the file)".
constexpr char kHost[] = "host";
// Used by kSource_ rows. It says who writes the key and when, not that the value is a fact of the
// file: for an audio-only file kSource_Size still holds the default 1920x1080, as the note of
// kSource_HasVideoStream warns.
constexpr char kOpen[] = "source timeline, when it opens a file";
// Used by kRender_ rows whose value the opening of a file fills in and the host may set as well:
// kSource_Channels has kOpen, kRender_Channels has this. A semicolon separates the two writers.
// The wording of kOpen is repeated because a named array cannot be joined to a literal as two
// literals can, so a change to kOpen has to be made here too.
constexpr char kOpenHost[] = "source timeline, when it opens a file; host";
// For keys listed as the reader's alone. The choice between this text and kReaderCopied tells a
// host where to look: Codec::Video::kBitrate is also copied to the source timeline, while kWidth
// and kHeight are not listed as copied, and the picture's size on the source timeline is found
// under kSource_Size.
constexpr char kReader[] = "media reader (media information and stream information)";
// One writer and one copy, made when a file opens. kSource_Timecode does not use this text,
// because its row adds a condition: the key is written only when the reader's information has a
// start timecode.
constexpr char kReaderCopied[] = "media reader; copied to the source timeline when it opens a file";
// For values a timeline has from its creation. The row of kCLSID carries a longer text of its own,
// since a source timeline writes its own class there, an exception that does not belong in the
// rows of kIID and kSource_Region.
constexpr char kBase[] = "timeline (at creation)";
// Fits a key that the filter alone writes, such as kFriendName. The row of kValue_Current names a
// second writer, the source video render, and the row of kMouse_Event explains its values, so both
// have their own text.
constexpr char kFilter[] = "mouse filter (its parameters)";

// Each row gives the key's full C++ name, its value type, its writer and, where there is more to
// say, a note; a shorter row leaves the note at its default. The names are plain strings that the
// compiler does not check against the key constants, so renaming a key means changing its row as
// well. Neighbouring literals join without a space or a comma: each piece of a long note needs its
// own trailing space, and a comma lost between writer and note would merge the two. The type is
// text for readers, not always a C++ type: kValue_Current has "(the parameter's type)".
const KeyFact kFacts[] = {
    {"MoxKey::Base::kCLSID", "GUID", "timeline (at creation; the source timeline writes its own class)"},
    {"MoxKey::Base::kIID", "GUID", kBase},
    {"MoxKey::Base::kLevel", "int", kHost},
    {"MoxKey::Base::kName", "std::wstring", kHost},
    {"MoxKey::Base::kStrFileFullPath", "std::wstring", "host (setting it opens the file)"},
    {"MoxKey::Source::kSource_BitsPerSample", "int", kOpen,
     "the file's audio as the reader reports it; the audio render always delivers signed 16-bit"},
    {"MoxKey::Source::kSource_Channels", "int", kOpen,
     "the file's channel count; the audio render always delivers 2 channels (mono and surround are mixed to stereo)"},
    {"MoxKey::Source::kSource_FileType", "int", kOpen},
    {"MoxKey::Source::kSource_Framerate", "MoxRational", kOpen},
    {"MoxKey::Source::kSource_HasAudioStream", "int", kOpen},
    {"MoxKey::Source::kSource_HasVideoStream", "int", kOpen,
     "check it first: when it is 0 (a failed open, an audio-only file) kSource_Size and kRender_Size hold the defaults "
     "1920x1080 and the frame rate 25/1, which are no facts of the file"},
    {"MoxKey::Source::kSource_RangeFrameNumber", "MoxRange", kOpen},
    {"MoxKey::Source::kSource_Region", "MoxRectF", kBase},
    {"MoxKey::Source::kSource_SampleRate", "int", kOpen,
     "the file's sample rate; the audio render always delivers 44100 Hz"},
    {"MoxKey::Source::kSource_Size", "MoxSize", kOpen,
     "the picture's size in the file; read this one for the file's facts (kRender_Size starts equal, but a parent "
     "timeline changes it)"},
    {"MoxKey::Source::kSource_Stream", "IUnknown", "media reader (one entry per stream, \"<key>_<index>\")"},
    {"MoxKey::Source::kSource_StreamCount", "int", kReader},
    {"MoxKey::Source::kSource_TotalFrameCount", "int", kOpen},
    {"MoxKey::Source::kSource_ColorMatrix", "std::wstring", kReaderCopied,
     "the matrix pictures are converted with (FFmpeg's names; guessed from the primaries or the height when the stream "
     "states none)"},
    {"MoxKey::Source::kSource_ColorRange", "std::wstring", kReaderCopied,
     "\"tv\" (limited) or \"pc\" (full), as converted"},
    {"MoxKey::Source::kSource_ColorPrimaries", "std::wstring", kReaderCopied},
    {"MoxKey::Source::kSource_ColorTransfer", "std::wstring", kReaderCopied,
     "as the stream states it (\"smpte2084\" PQ and \"arib-std-b67\" HLG pictures are tone mapped to SDR BT.709), "
     "\"unknown\" when it does not"},
    {"MoxKey::Source::kSource_Rotation", "int", kReaderCopied,
     "clockwise degrees the file asks for (0 - 359); only multiples of 90 are applied"},
    {"MoxKey::Source::kSource_AutoRotate", "int", "host (read when a file opens; copied to the media reader)",
     "absent or 1: pictures, kSource_Size and regions are upright; 0: the stored orientation"},
    {"MoxKey::Source::kSource_PixelAspect", "MoxRational", kReaderCopied,
     "sample aspect of the stored pixels (1:1 when unstated); pixels are never resampled"},
    {"MoxKey::Source::kSource_DisplaySize", "MoxSize", kReaderCopied,
     "the upright size with the pixel aspect applied to the width"},
    {"MoxKey::Source::kSource_FieldOrder", "std::wstring", kReaderCopied,
     "\"progressive\", \"tt\" (top field first), \"bb\", \"tb\", \"bt\" or \"unknown\""},
    {"MoxKey::Source::kSource_Deinterlace", "int", "host (read when a file opens; copied to the media reader)",
     "absent or 0: pictures as stored; 1: interlaced pictures deinterlaced with bwdif, one picture per frame"},
    {"MoxKey::Source::kSource_LastOpenError", "std::wstring", "source timeline, after each attempt to open a file",
     "why the last open failed, in the reader's words (\"\" after a successful open; absent before the first)"},
    {"MoxKey::Source::kSource_Timecode", "std::wstring",
     "source timeline, from the reader's information when it has a start timecode",
     "\"HH:MM:SS:FF\" (\";\" before the frames for drop-frame), absent when the file has none; the media reader "
     "reads it as the preview object does (docs/preview.md)"},
    {"MoxKey::Source::kSource_LastReadError", "std::wstring",
     "source video and audio renders, when a frame cannot be read and at that render's next frame read",
     "why the last frame could not be read, in the reader's words (\"\" after a frame that was read by the render "
     "that failed; absent before the first failure); written only when it changes"},
    {"MoxKey::Source::kSource_LastReadFrame", "int",
     "source video and audio renders, when a frame cannot be read and at that render's next frame read",
     "the render-local frame that could not be read (-1 after a frame that was read by the render that failed)"},
    {"MoxKey::Source::kSource_HasAlpha", "int", kOpen,
     "1 when the chosen video stream's pictures carry alpha (from its pixel format), 0 otherwise; such pictures "
     "reach the renders as premultiplied BGRA and compose over the levels beneath"},
    {"MoxKey::SourceRender::kSourceRender_CurrentAudioStreamIndex", "int", "host (setting it re-opens the file)"},
    {"MoxKey::SourceRender::kSourceRender_CurrentVideoStreamIndex", "int", "host (setting it re-opens the file)"},
    {"MoxKey::Render::kRender_AnchorPointF", "MoxPointF", kHost},
    {"MoxKey::Render::kRender_AudioEnable", "int", kOpenHost},
    {"MoxKey::Render::kRender_BackplayEnable", "int", kHost},
    {"MoxKey::Render::kRender_BitsPerSample", "int", kOpenHost},
    {"MoxKey::Render::kRender_Channels", "int", kOpenHost},
    {"MoxKey::Render::kRender_Framerate", "MoxRational", kOpenHost,
     "on a source clip, a rate other than kSource_Framerate (by more than 1e-4) makes the clip count in frames of this "
     "rate, each showing the file at that frame's time"},
    {"MoxKey::Render::kRender_FullCover", "int", kHost},
    {"MoxKey::Render::kRender_Hidden", "int", kHost},
    {"MoxKey::Render::kRender_Hidden_Audio", "int", kHost},
    {"MoxKey::Render::kRender_Hidden_Video", "int", kHost},
    {"MoxKey::Render::kRender_MaskFile", "std::wstring", kHost},
    {"MoxKey::Render::kRender_Mode", "int", kHost},
    {"MoxKey::Render::kRender_NoCover", "int", kHost},
    {"MoxKey::Render::kRender_Position", "int", kHost},
    {"MoxKey::Render::kRender_PrepareConcurrency", "int", kHost},
    {"MoxKey::Render::kRender_RangFrameNumber", "MoxRange", kOpenHost,
     "on a source clip, counted again when kRender_Framerate changes: the whole file stays whole, a trim keeps its "
     "span of time"},
    {"MoxKey::Render::kRender_RawEnabled", "int", kHost},
    {"MoxKey::Render::kRender_Region", "MoxRectF", kHost},
    {"MoxKey::Render::kRender_ResizeScale", "MoxSizeF", kHost},
    {"MoxKey::Render::kRender_RotationAngle", "double", kHost},
    {"MoxKey::Render::kRender_SampleRate", "int", kOpenHost},
    {"MoxKey::Render::kRender_Scale", "MoxRational", kHost},
    {"MoxKey::Render::kRender_Size", "MoxSize", kOpenHost,
     "the size the element renders at in a project: published equal to kSource_Size, then a parent timeline sets its "
     "own size on its clips; the video render scales the picture to the target frame's image. For the file's own size "
     "read kSource_Size"},
    {"MoxKey::Render::kRender_TotalFrameCount", "int", kOpenHost,
     "on a source clip, counted again in kRender_Framerate's frames when that rate changes"},
    {"MoxKey::Render::kRender_VideoEnable", "int", kOpenHost},
    {"MoxKey::Render::kRender_VideoStabilizerEnable", "int", kHost},
    {"MoxKey::Render::kRender_AudioGain", "double", kHost,
     "a clip's gain in its parent's mix: 1.0 when unset, 0 mutes; a negative, infinite or NaN value or a text that is "
     "not a number is refused (E_INVALIDARG)"},
    {"MoxKey::Render::kRender_FailedClipId", "GUID",
     "every composing render, after a frame whose failed clip differs from the last",
     "the identifier (GetId, as GetClipById finds it) of the first clip, at any depth and in drawing order, that could "
     "not be rendered for the last frame; GUID_NULL after a frame where every clip rendered; absent until a frame "
     "fails. The top-most timeline's value names the frame's failure for the host"},
    {"MoxKey::Render::kRender_FailedClipPath", "std::wstring", "every composing render, with kRender_FailedClipId",
     "that clip's Base.kStrFileFullPath (\"\" when every clip rendered)"},
    {"MoxKey::Render::kRender_FailedClipReason", "std::wstring", "every composing render, with kRender_FailedClipId",
     "that clip's kSource_LastReadError, or \"the clip failed to render (0xXXXXXXXX)\" when it gave none (\"\" when "
     "every clip rendered)"},
    {"MoxKey::Render::kRender_FailedClipFrame", "int", "every composing render, with kRender_FailedClipId",
     "that clip's kSource_LastReadFrame, or its render-local position when it gave none (-1 when every clip rendered)"},
    {"MoxKey::Render::kRender_TransparentBackground", "int", kHost,
     "on the top-most timeline: 1 makes its background transparent (premultiplied 0, 0, 0, 0) instead of opaque "
     "black, and the host's frame gets the composition's premultiplied alpha with its blend flag set; absent or 0: "
     "opaque black as before, alpha 255. Inner levels always start transparent"},
    {"MoxKey::Codec::kAudio_Disable", "int", kReader},
    {"MoxKey::Codec::kFourCC", "int", kReaderCopied},
    {"MoxKey::Codec::kVideo_Disable", "int", kReader},
    {"MoxKey::Codec::Video::kBitrate", "int", kReaderCopied},
    {"MoxKey::Codec::Video::kDescription", "std::wstring", kReaderCopied},
    {"MoxKey::Codec::Video::kFourCC", "int", kReaderCopied},
    {"MoxKey::Codec::Video::kFrameRate", "double", kReader},
    {"MoxKey::Codec::Video::kHeight", "int", kReader},
    {"MoxKey::Codec::Video::kHasAlpha", "int", kReader,
     "1 when the stream's pictures carry alpha (the first decoded picture's format has an alpha plane or a palette "
     "with transparency; animated WebP as libwebp says), 0 otherwise; such a stream's pictures come as premultiplied "
     "BGRA with the blend flag set"},
    {"MoxKey::Codec::Video::kID", "int", kReaderCopied},
    {"MoxKey::Codec::Video::kName", "std::wstring", kReaderCopied},
    {"MoxKey::Codec::Video::kState", "int", kReaderCopied},
    {"MoxKey::Codec::Video::kTotalFrames", "int", kReader},
    {"MoxKey::Codec::Video::kWidth", "int", kReader},
    {"MoxKey::Codec::Audio::kBitrate", "int", kReaderCopied},
    {"MoxKey::Codec::Audio::kBitsPerSample", "int", kReader},
    {"MoxKey::Codec::Audio::kChannels", "int", kReader},
    {"MoxKey::Codec::Audio::kDescription", "std::wstring", kReaderCopied},
    {"MoxKey::Codec::Audio::kDuration", "int64", kReader},
    {"MoxKey::Codec::Audio::kFourCC", "int", kReaderCopied},
    {"MoxKey::Codec::Audio::kID", "int", kReaderCopied},
    {"MoxKey::Codec::Audio::kName", "std::wstring", kReaderCopied},
    {"MoxKey::Codec::Audio::kSampleRate", "int", kReader},
    {"MoxKey::Codec::Audio::kState", "int", kReaderCopied},
    {"MoxKey::Codec::Stream::kStream_RelatedStreamID", "int", kReader},
    {"MoxKey::Codec::Stream::kStream_Type", "int", kReader},
    {"MoxKey::Timelapse::kCache", "int", "host (copied into the reader before a folder opens)"},
    {"MoxKey::Timelapse::kFileList", "std::wstring", "host (copied into the reader before a folder opens)"},
    {"MoxKey::Timelapse::kFramerate", "MoxRational", "host (copied into the reader before a folder opens)"},
    {"MoxKey::Timelapse::kImageType", "std::wstring", "host (copied into the reader before a folder opens)"},
    {"MoxKey::Timelapse::kSequenceMode", "int", "host (copied into the reader before a folder opens)"},
    {"MoxKey::Timelapse::kSize", "MoxSize", "host (copied into the reader before a folder opens)"},
    {"MoxKey::Mouse::kMouse_AudioMute", "int", kHost},
    {"MoxKey::Mouse::kMouse_AudioVolume", "int", kHost},
    {"MoxKey::Mouse::kMouse_Event", "int", "mouse filter (its kind: 0 follows the cursor, 1 animates clicks)"},
    {"MoxKey::Mouse::kMouse_Opacity", "double", kHost},
    {"MoxKey::Mouse::kMouse_Scale", "double", kHost},
    {"MoxKey::Mouse::kMouse_SoundFilePath", "std::wstring", kHost},
    {"MoxKey::Filter::Property::kFriendName", "std::wstring", kFilter},
    {"MoxKey::Filter::Property::kValue_Current", "(the parameter's type)",
     "mouse filter; the source video render (progress, step, click point)"},
    {"MoxKey::Motion::kMotion_Enable", "int", kHost},
    {"MoxKey::Motion::kMotion_RangeTime", "MoxRange", kHost},
    {"MoxKey::Motion::kMotion_URI", "std::wstring", kHost},
    {"MoxKey::Transition::kTransition_Enable", "int", kHost},
    {"MoxKey::Transition::kTransition_ID", "std::wstring", kHost},
    {"MoxKey::Transition::kTransition_RangeTime", "MoxRange", kHost},
};

}  // namespace

// Looks a key up by its full, case-sensitive C++ name. The namespaces are part of it:
// MoxKey::Codec::kFourCC, MoxKey::Codec::Video::kFourCC and MoxKey::Codec::Audio::kFourCC are
// three rows, and a bare kFourCC finds none of them. The result points into the static table, so
// it stays valid for the rest of the program and the caller must not free it.
const KeyFact* FindFact(const std::string& cppName) {
    // The loop variable has to be a reference: the address of a copy would be dead once the
    // function returns. Rows are tried from the top and the first equal name wins, so a second row
    // for the same key would never be returned. The order of the rows has no other effect on a
    // lookup. The comparison is by content, since the left side is a std::string.
    for (const KeyFact& fact : kFacts)
        if (cppName == fact.cppName) return &fact;
    // A name without a row, the empty string included, is answered with null and not with an empty
    // fact, so a caller can tell an undocumented key from one that merely has no note, and has to
    // test the pointer before using it.
    return nullptr;
}

}  // namespace keydoc
