// The property keys: one table. A key's text is its qualified name below MoxKey with
// dots ("Render.kRender_Size", "Codec.Video.kFourCC"), so distinct keys never share a
// text and hosts in other languages can spell them.
#pragma once
#include <cstddef>
#include "mox/MoxExport.h"

// X(namespace path, key name, text prefix)
// clang-format off
#define MOX_KEYS_BASE(X, NS, P) X(NS, kCLSID, P) X(NS, kIID, P) X(NS, kLevel, P) X(NS, kName, P) \
    X(NS, kStrFileFullPath, P)
// Adding a key to a list is enough to have it declared and counted, since both expansions read the
// same list. The order here is also the row order within the group. The backslashes splice the
// list into one line, so a // comment inside it would swallow every key after it.
#define MOX_KEYS_SOURCE(X, NS, P) X(NS, kSource_BitsPerSample, P) X(NS, kSource_Channels, P) \
    X(NS, kSource_FileType, P) X(NS, kSource_Framerate, P) X(NS, kSource_HasAudioStream, P) \
    X(NS, kSource_HasVideoStream, P) X(NS, kSource_RangeFrameNumber, P) X(NS, kSource_Region, P) \
    X(NS, kSource_SampleRate, P) X(NS, kSource_Size, P) X(NS, kSource_Stream, P) \
    X(NS, kSource_StreamCount, P) X(NS, kSource_TotalFrameCount, P) \
    X(NS, kSource_ColorMatrix, P) X(NS, kSource_ColorRange, P) \
    X(NS, kSource_ColorPrimaries, P) X(NS, kSource_ColorTransfer, P) \
    X(NS, kSource_Rotation, P) X(NS, kSource_AutoRotate, P) \
    X(NS, kSource_PixelAspect, P) X(NS, kSource_DisplaySize, P) \
    X(NS, kSource_FieldOrder, P) \
    X(NS, kSource_Deinterlace, P) \
    X(NS, kSource_LastOpenError, P) \
    X(NS, kSource_Timecode, P) \
    X(NS, kSource_LastReadError, P) X(NS, kSource_LastReadFrame, P) \
    X(NS, kSource_HasAlpha, P)
#define MOX_KEYS_SOURCERENDER(X, NS, P) X(NS, kSourceRender_CurrentAudioStreamIndex, P) \
    X(NS, kSourceRender_CurrentVideoStreamIndex, P)
// The spelling of a name is part of the key's text: this list has kRender_RangFrameNumber where
// the Source list has kSource_RangeFrameNumber. A host that spells keys itself must copy each form
// exactly, or it addresses a different entry.
#define MOX_KEYS_RENDER(X, NS, P) X(NS, kRender_AnchorPointF, P) X(NS, kRender_AudioEnable, P) \
    X(NS, kRender_BackplayEnable, P) X(NS, kRender_BitsPerSample, P) X(NS, kRender_Channels, P) \
    X(NS, kRender_Framerate, P) X(NS, kRender_FullCover, P) X(NS, kRender_Hidden, P) \
    X(NS, kRender_Hidden_Audio, P) X(NS, kRender_Hidden_Video, P) X(NS, kRender_MaskFile, P) \
    X(NS, kRender_Mode, P) X(NS, kRender_NoCover, P) X(NS, kRender_Position, P) \
    X(NS, kRender_PrepareConcurrency, P) X(NS, kRender_RangFrameNumber, P) X(NS, kRender_RawEnabled, P) \
    X(NS, kRender_Region, P) X(NS, kRender_ResizeScale, P) X(NS, kRender_RotationAngle, P) \
    X(NS, kRender_SampleRate, P) X(NS, kRender_Scale, P) X(NS, kRender_Size, P) \
    X(NS, kRender_TotalFrameCount, P) X(NS, kRender_VideoEnable, P) X(NS, kRender_VideoStabilizerEnable, P) \
    X(NS, kRender_AudioGain, P) \
    X(NS, kRender_FailedClipId, P) X(NS, kRender_FailedClipPath, P) X(NS, kRender_FailedClipReason, P) \
    X(NS, kRender_FailedClipFrame, P) X(NS, kRender_TransparentBackground, P)
// kFourCC recurs in the Video and Audio lists; the prefix keeps the texts apart, as Codec.kFourCC,
// Codec.Video.kFourCC and Codec.Audio.kFourCC.
#define MOX_KEYS_CODEC(X, NS, P) X(NS, kAudio_Disable, P) X(NS, kFourCC, P) X(NS, kVideo_Disable, P)
// Six names recur in the audio list (kBitrate, kDescription, kFourCC, kID, kName, kState), so code
// with using-directives for both namespaces must qualify them.
#define MOX_KEYS_CODEC_VIDEO(X, NS, P) X(NS, kBitrate, P) X(NS, kDescription, P) X(NS, kFourCC, P) \
    X(NS, kFrameRate, P) X(NS, kHeight, P) X(NS, kID, P) X(NS, kName, P) X(NS, kState, P) \
    X(NS, kTotalFrames, P) X(NS, kWidth, P) X(NS, kHasAlpha, P)
#define MOX_KEYS_CODEC_AUDIO(X, NS, P) X(NS, kBitrate, P) X(NS, kBitsPerSample, P) X(NS, kChannels, P) \
    X(NS, kDescription, P) X(NS, kDuration, P) X(NS, kFourCC, P) X(NS, kID, P) X(NS, kName, P) \
    X(NS, kSampleRate, P) X(NS, kState, P)
// With no kFourCC here, an unqualified kFourCC inside Codec::Stream resolves to the one in Codec,
// whereas inside Video or Audio the inner key hides it.
#define MOX_KEYS_CODEC_STREAM(X, NS, P) X(NS, kStream_RelatedStreamID, P) X(NS, kStream_Type, P)
#define MOX_KEYS_TIMELAPSE(X, NS, P) X(NS, kCache, P) X(NS, kFileList, P) X(NS, kFramerate, P) \
    X(NS, kImageType, P) X(NS, kSequenceMode, P) X(NS, kSize, P)
// kMouse_Event takes the MoxMouseFilter codes: 0 follows the cursor, 1 animates at clicks.
#define MOX_KEYS_MOUSE(X, NS, P) X(NS, kMouse_AudioMute, P) X(NS, kMouse_AudioVolume, P) \
    X(NS, kMouse_Event, P) X(NS, kMouse_Opacity, P) X(NS, kMouse_Scale, P) X(NS, kMouse_SoundFilePath, P)
// The texts in MoxMouseFilter, such as iMouse, are values stored under kFriendName, not keys of
// this table.
#define MOX_KEYS_FILTER_PROPERTY(X, NS, P) X(NS, kFriendName, P) X(NS, kValue_Current, P)
#define MOX_KEYS_MOTION(X, NS, P) X(NS, kMotion_Enable, P) X(NS, kMotion_RangeTime, P) X(NS, kMotion_URI, P)
#define MOX_KEYS_TRANSITION(X, NS, P) X(NS, kTransition_Enable, P) X(NS, kTransition_ID, P) \
    X(NS, kTransition_RangeTime, P)

// G(list macro, namespace path, text prefix): every group, in table order.
#define MOX_KEY_GROUPS(G, X)                                   \
    G(MOX_KEYS_BASE, X, Base, "Base.")                         \
    G(MOX_KEYS_SOURCE, X, Source, "Source.")                   \
    G(MOX_KEYS_SOURCERENDER, X, SourceRender, "SourceRender.") \
    G(MOX_KEYS_RENDER, X, Render, "Render.")                   \
    G(MOX_KEYS_CODEC, X, Codec, "Codec.")                      \
    G(MOX_KEYS_CODEC_VIDEO, X, Codec::Video, "Codec.Video.")   \
    G(MOX_KEYS_CODEC_AUDIO, X, Codec::Audio, "Codec.Audio.")   \
    G(MOX_KEYS_CODEC_STREAM, X, Codec::Stream, "Codec.Stream.") \
    G(MOX_KEYS_TIMELAPSE, X, Timelapse, "Timelapse.")          \
    G(MOX_KEYS_MOUSE, X, Mouse, "Mouse.")                      \
    G(MOX_KEYS_FILTER_PROPERTY, X, Filter::Property, "Filter.Property.") \
    G(MOX_KEYS_MOTION, X, Motion, "Motion.")                   \
    G(MOX_KEYS_TRANSITION, X, Transition, "Transition.")

// Ignores NS and P, which is why the blocks below pass them empty and supply the namespace by
// their own braces. The extern is needed because a const pointer at namespace scope would
// otherwise have internal linkage.
#define MOX_KEY_DECLARE(NS, name, P) extern MOX_PLATFORM_API const wchar_t* const name;

namespace MoxKey {
namespace Base { MOX_KEYS_BASE(MOX_KEY_DECLARE, , ) }
namespace Source { MOX_KEYS_SOURCE(MOX_KEY_DECLARE, , ) }
namespace SourceRender { MOX_KEYS_SOURCERENDER(MOX_KEY_DECLARE, , ) }
namespace Render { MOX_KEYS_RENDER(MOX_KEY_DECLARE, , ) }
namespace Codec {
// Expanded directly in Codec, whose braces stay open for the three nested groups. A group must
// appear both in MOX_KEY_GROUPS and in these blocks: in the first alone it is counted but not
// declared, in the second alone declared but not counted.
MOX_KEYS_CODEC(MOX_KEY_DECLARE, , )
namespace Video { MOX_KEYS_CODEC_VIDEO(MOX_KEY_DECLARE, , ) }
namespace Audio { MOX_KEYS_CODEC_AUDIO(MOX_KEY_DECLARE, , ) }
namespace Stream { MOX_KEYS_CODEC_STREAM(MOX_KEY_DECLARE, , ) }
}  // namespace Codec
namespace Timelapse { MOX_KEYS_TIMELAPSE(MOX_KEY_DECLARE, , ) }
namespace Mouse { MOX_KEYS_MOUSE(MOX_KEY_DECLARE, , ) }
namespace Filter { namespace Property { MOX_KEYS_FILTER_PROPERTY(MOX_KEY_DECLARE, , ) } }
namespace Motion { MOX_KEYS_MOTION(MOX_KEY_DECLARE, , ) }
namespace Transition { MOX_KEYS_TRANSITION(MOX_KEY_DECLARE, , ) }

// clang-format on
/// One row of the key table: the exported constant and its qualified C++ name.
struct KeyRow {
    // Address of the constant, not its text: *key gives the wide string to pass to a property
    // call.
    const wchar_t* const* key;
    // Narrow and joined with ::, so it can't serve as a property key; that text is wide and
    // dotted, as in Render.kRender_Size.
    const char* cppName;  // "MoxKey::Render::kRender_Size"
};
/// All keys, group by group in the order above.
MOX_PLATFORM_API const KeyRow* KeyTable();
// The bound for walking KeyTable(), whose bare pointer carries no length. This is a call into the
// platform library, while kKeyCount is a constant fixed when the including code is compiled.
MOX_PLATFORM_API std::size_t KeyCount();
// Adapter that calls the list macro MOX_KEY_GROUPS hands over by name, so each group unfolds into
// its keys.
#define MOX_KEY_COUNT_GROUP(LIST, X, NS, P) LIST(X, NS, P)
// Each key becomes one +1 after the leading 0: Base's five keys give 0 +1 +1 +1 +1 +1 = 5. The
// name is ignored, so kFourCC counts once for each of its three groups.
#define MOX_KEY_COUNT_ONE(NS, name, P) +1
/// The contract's 91 keys and the platform's own, counted from the list above.
constexpr std::size_t kKeyCount = 0 MOX_KEY_GROUPS(MOX_KEY_COUNT_GROUP, MOX_KEY_COUNT_ONE);
}  // namespace MoxKey
