// The source timeline's published properties: the reset table, the per-stream way over
// the stream entries "Source.kSource_Stream_<i>", the flat way, and the frame rules.
#include "MoxSourcePublish.h"
#include <initializer_list>
#include <vector>
#include "MoxRenderUtil.h"
#include "MoxSourceStreams.h"
#include "mox/IMoxMedia.h"
#include "mox/MoxCommon.h"
#include "mox/MoxGuids.h"
#include "mox/MoxKeys.h"
#include "values/MoxValue.h"

namespace moxsource {
namespace {

namespace S = MoxKey::Source;
namespace R = MoxKey::Render;
namespace V = MoxKey::Codec::Video;
namespace A = MoxKey::Codec::Audio;

// An empty value marks a row that Reset treats as conditional; a row with a value is written as it
// stands, in vector order.
struct ResetRow {
    const wchar_t* key;
    CMoxValue value;
};

// Runs once for the video keys and once for the audio keys, so both codec groups start from the
// same zeros and placeholder texts.
void AppendCodecDefaults(std::vector<ResetRow>* rows, const wchar_t* id, const wchar_t* fourCC, const wchar_t* state,
                         const wchar_t* name, const wchar_t* description, const wchar_t* bitrate) {
    rows->push_back({id, CMoxValue(0)});
    rows->push_back({fourCC, CMoxValue(0)});
    rows->push_back({state, CMoxValue(0)});
    rows->push_back({name, CMoxValue(L"unknown codec")});
    rows->push_back({description, CMoxValue(L"unknown codec, no usable")});
    rows->push_back({bitrate, CMoxValue(0)});
}

// The reset, in the order it is written. kSource_Framerate is not in it: an existing
// rate survives (Reset writes 25/1 only where none is readable).
std::vector<ResetRow> ResetRows() {
    // One size feeds the source, render and display size rows, so the three agree after a reset.
    const MoxSize size = MoxCommon::Const::DEFAULT_RENDER_SIZE;
    std::vector<ResetRow> rows{{MoxKey::Codec::kFourCC, CMoxValue(0)}, {S::kSource_FileType, CMoxValue(0)}};
    AppendCodecDefaults(&rows, V::kID, V::kFourCC, V::kState, V::kName, V::kDescription, V::kBitrate);
    AppendCodecDefaults(&rows, A::kID, A::kFourCC, A::kState, A::kName, A::kDescription, A::kBitrate);
    // kRender_Framerate goes back to 25/1 unconditionally while kSource_Framerate may survive:
    // with 30/1 stored, a reset leaves the source at 30/1 and the render at 25/1 until a video
    // description is published.
    rows.insert(rows.end(), {{S::kSource_Size, CMoxValue(size)},
                             {R::kRender_Size, CMoxValue(size)},
                             {S::kSource_Framerate, CMoxValue()},  // placeholder: conditional
                             {S::kSource_TotalFrameCount, CMoxValue(0)},
                             {R::kRender_Framerate, CMoxValue(MoxRational{25, 1})},
                             {R::kRender_TotalFrameCount, CMoxValue(0)},
                             {S::kSource_HasVideoStream, CMoxValue(0)},
                             {S::kSource_HasAlpha, CMoxValue(0)},
                             {R::kRender_VideoEnable, CMoxValue(0)},
                             {S::kSource_SampleRate, CMoxValue(44100)},
                             {R::kRender_SampleRate, CMoxValue(44100)},
                             {S::kSource_Channels, CMoxValue(2)},
                             {R::kRender_Channels, CMoxValue(2)},
                             {S::kSource_BitsPerSample, CMoxValue(16)},
                             {R::kRender_BitsPerSample, CMoxValue(16)},
                             {S::kSource_HasAudioStream, CMoxValue(0)},
                             {R::kRender_AudioEnable, CMoxValue(0)},
                             {S::kSource_ColorMatrix, CMoxValue(L"unknown")},
                             {S::kSource_ColorRange, CMoxValue(L"unknown")},
                             {S::kSource_ColorPrimaries, CMoxValue(L"unknown")},
                             {S::kSource_ColorTransfer, CMoxValue(L"unknown")},
                             {S::kSource_Rotation, CMoxValue(0)},
                             {S::kSource_PixelAspect, CMoxValue(MoxRational{1, 1})},
                             {S::kSource_DisplaySize, CMoxValue(size)},
                             {S::kSource_FieldOrder, CMoxValue(L"unknown")}});
    return rows;
}

// Adds a default fallback of 0 to the shared helper; the audio format and disable keys pass their
// own.
std::int32_t ReadInt(IMoxProperties* props, const wchar_t* key, std::int32_t fallback = 0) {
    return moxshared::ReadInt(props, key, fallback);
}

double ReadDouble(IMoxProperties* props, const wchar_t* key) {
    double value = 0.0;
    // The value is set to zero again after a failed call, so nothing the call may have written to
    // it gets through.
    if (!props || FAILED(props->GetDouble(key, &value))) value = 0.0;
    return value;
}

std::int64_t ReadInt64(IMoxProperties* props, const wchar_t* key) {
    std::int64_t value = 0;
    // A missing duration therefore reads as 0, which CountAudioOnlyFrames turns into zero frames.
    if (!props || FAILED(props->GetInt64(key, &value))) value = 0;
    return value;
}

// The stream entry of an index: an object under "Source.kSource_Stream_<index>".
CMoxComPtr<IMoxProperties> StreamEntry(IMoxProperties* info, std::int32_t index) {
    wchar_t key[260] = {};
    // Index 2 gives the kSource_Stream key followed by "_2".
    FormatWide(key, 260, L"%ls_%d", S::kSource_Stream, index);
    CMoxComPtr<IUnknown> entry;
    CMoxComPtr<IMoxProperties> props;
    // Null stands for every way this can fail: no such key, an empty object, or an object without
    // the properties interface. SelectStream relies on that one test.
    if (SUCCEEDED(info->GetInterface(key, entry.Out())) && entry && FAILED(entry.As(IID_IMoxProperties, &props)))
        props.Reset();
    return props;
}

void CopyKeys(IMoxProperties* from, IMoxProperties* to, std::initializer_list<const wchar_t*> keys) {
    // The result of each copy is ignored, so a key the description lacks does not keep the later
    // ones from being copied.
    for (const wchar_t* key : keys) from->CopyValueTo(to, key, 0);
}

}  // namespace

// A rate of 29.97 becomes 29970000/1000000 and reduces to 2997/100. A rate of 0, which is what a
// missing key reads as, gives a numerator of 0.
MoxRational RationalFromFps(double fps) {
    // Adding one half before truncating rounds a non-negative rate to the nearest millionth. The
    // scaled value has to fit 32 bits, which holds up to about 2147 frames per second.
    const std::int32_t num = moxshared::TruncInt32(fps * 1000000.0 + 0.5);
    MoxRational rate{static_cast<std::int64_t>(num), 1000000};
    MoxCommon::Math::ReduceRational(rate, &rate);
    return rate;
}

void CMoxSourcePublisher::Reset() {
    if (!m_pStore) return;
    m_pStore->RemoveValue(S::kSource_Timecode);  // absent until a file with one opens
    for (const ResetRow& row : ResetRows()) {
        if (row.value.IsEmpty()) {
            MoxRational existing{0, 1};
            // Only the success of the read counts, not the rate found. The surviving rate matters
            // later: CountAudioOnlyFrames uses it when no video description replaces it.
            if (FAILED(m_pStore->GetRational(row.key, &existing))) m_pStore->SetRational(row.key, MoxRational{25, 1});
            continue;
        }
        m_pStore->SetValue(row.key, row.value);
    }
}

// Does not test m_pStore; the two public publishing methods return early on a null store before
// anything reaches this point. Render keys are overwritten too, so a render value set earlier is
// replaced by the file's.
void CMoxSourcePublisher::PublishPair(const wchar_t* sourceKey, const wchar_t* renderKey, const CMoxValue& value) {
    m_pStore->SetValue(sourceKey, value);
    m_pStore->SetValue(renderKey, value);
}

void CMoxSourcePublisher::PublishContainer(IMoxProperties* info) {
    // Both codes are read with a fallback of 0 and then written, so a missing one replaces the
    // value of an earlier file instead of leaving it.
    m_pStore->SetInt(MoxKey::Codec::kFourCC, ReadInt(info, MoxKey::Codec::kFourCC));
    m_pStore->SetInt(S::kSource_FileType, ReadInt(info, S::kSource_FileType));
    // The start timecode as the reader's information gives it; a file without one leaves
    // the key absent, also after a file that had one.
    if (FAILED(info->CopyValueTo(m_pStore, S::kSource_Timecode, 0))) m_pStore->RemoveValue(S::kSource_Timecode);
}

// desc is either one stream entry or the whole information object, since both use the same codec
// keys. The per-stream way passes a null range, the flat way passes one.
void CMoxSourcePublisher::PublishVideo(IMoxProperties* desc, const MoxRange* range) {
    CopyKeys(desc, m_pStore, {V::kID, V::kFourCC, V::kState, V::kName, V::kDescription, V::kBitrate});
    CopyKeys(desc, m_pStore,
             {S::kSource_ColorMatrix, S::kSource_ColorRange, S::kSource_ColorPrimaries, S::kSource_ColorTransfer,
              S::kSource_Rotation, S::kSource_PixelAspect, S::kSource_DisplaySize, S::kSource_FieldOrder});
    PublishPair(S::kSource_Size, R::kRender_Size,
                CMoxValue(MoxSize{ReadInt(desc, V::kWidth), ReadInt(desc, V::kHeight)}));
    // Whether the pictures carry alpha: the renders then compose them over what lies
    // beneath rather than copying them (absent from the reader: opaque).
    m_pStore->SetInt(S::kSource_HasAlpha, ReadInt(desc, V::kHasAlpha) != 0 ? 1 : 0);
    PublishPair(S::kSource_Framerate, R::kRender_Framerate,
                CMoxValue(RationalFromFps(ReadDouble(desc, V::kFrameRate))));
    const std::int32_t total = ReadInt(desc, V::kTotalFrames);
    PublishPair(S::kSource_TotalFrameCount, R::kRender_TotalFrameCount, CMoxValue(total));
    // A total of 250 gives the range 0 to 249, and a total of 0 gives 0 to -1, which holds no
    // frame. The subtraction is done in 64 bits so that it cannot overflow.
    const MoxRange whole{0, moxshared::SatInt32(static_cast<std::int64_t>(total) - 1)};
    PublishPair(S::kSource_RangeFrameNumber, R::kRender_RangFrameNumber, CMoxValue(range ? *range : whole));
}

// Leaves the has-flags and the frame count to the callers.
void CMoxSourcePublisher::PublishAudio(IMoxProperties* desc) {
    CopyKeys(desc, m_pStore, {A::kID, A::kFourCC, A::kState, A::kName, A::kDescription, A::kBitrate});
    // A format key the reader lacks keeps the reset's 44100 Hz, 2 channels, 16 bits.
    PublishPair(S::kSource_SampleRate, R::kRender_SampleRate, CMoxValue(ReadInt(desc, A::kSampleRate, 44100)));
    PublishPair(S::kSource_Channels, R::kRender_Channels, CMoxValue(ReadInt(desc, A::kChannels, 2)));
    PublishPair(S::kSource_BitsPerSample, R::kRender_BitsPerSample, CMoxValue(ReadInt(desc, A::kBitsPerSample, 16)));
}

// Has to run after any PublishVideo, whose frame count takes precedence. It also needs the zero
// count from Reset, because a count left by an earlier file would end it at once.
void CMoxSourcePublisher::CountAudioOnlyFrames(std::int64_t duration) {
    if (ReadInt(m_pStore, S::kSource_TotalFrameCount) >= 1) return;
    const MoxRational rate = moxshared::ReadRational(m_pStore, S::kSource_Framerate);
    const double fps = MoxFps(rate);
    // The duration is in units of 100 nanoseconds, so dividing by 10000000 gives seconds. At 25/1
    // a duration of 100000000 makes 250 frames with the range 0 to 249; a part of a frame at the
    // end is dropped, so 1.99 seconds make 49.
    const std::int32_t frames = moxshared::TruncInt32(fps * static_cast<double>(duration) / 10000000.0);
    PublishPair(S::kSource_TotalFrameCount, R::kRender_TotalFrameCount, CMoxValue(frames));
    const MoxRange range{0, moxshared::SatInt32(static_cast<std::int64_t>(frames) - 1)};
    PublishPair(S::kSource_RangeFrameNumber, R::kRender_RangFrameNumber, CMoxValue(range));
}

// Returns null when there is no stream to publish, which the caller turns into a has-flag of 0.
CMoxComPtr<IMoxProperties> CMoxSourcePublisher::SelectStream(IMoxProperties* info, std::int32_t count,
                                                             const wchar_t* indexKey, std::int32_t type,
                                                             CMoxComPtr<IMoxProperties> current) {
    std::int32_t index = -1;
    // A stored index decides alone: a negative one means no stream, and any other is taken without
    // checking the entry's type.
    if (SUCCEEDED(m_pStore->GetInt(indexKey, &index))) return index < 0 ? nullptr : StreamEntry(info, index);
    // Without an index the first entry of the type; with no entries at all (count 0)
    // the description stays what it was: the information object's own keys.
    for (std::int32_t i = 0; i < count; ++i) {
        // The first pass already replaces the description handed in, so it survives only when
        // count is 0 or less.
        current = StreamEntry(info, i);
        // A gap in the numbering ends the search with null; entries after it are not looked at.
        if (!current) break;
        if (StreamTypeOf(current.Get()) == type) return current;
        // Without this, a search that finds no match would return the last entry, which is of
        // another type.
        current.Reset();
    }
    return current;
}

// The video part comes first because the audio part reads the frame count that it publishes.
void CMoxSourcePublisher::PublishPerStream(IMoxProperties* info) {
    if (!m_pStore || !info) return;
    PublishContainer(info);
    const std::int32_t count = ReadInt(info, S::kSource_StreamCount);
    namespace SR = MoxKey::SourceRender;
    // Passing info as the current description makes a reader with no entries publish from its own
    // keys.
    CMoxComPtr<IMoxProperties> current = SelectStream(info, count, SR::kSourceRender_CurrentVideoStreamIndex,
                                                      MoxStreamType::kStreamType_Video, info);
    const std::int32_t hasVideo = current ? 1 : 0;
    if (current) PublishVideo(current.Get(), nullptr);
    // The video result is handed on: with no entries and no stored indexes it is still info, so
    // audio is read from the same object. If a negative video index made it null, audio without an
    // index of its own stays null too.
    current = SelectStream(info, count, SR::kSourceRender_CurrentAudioStreamIndex, MoxStreamType::kStreamType_Audio,
                           current);
    const std::int32_t hasAudio = current ? 1 : 0;
    if (current) {
        PublishAudio(current.Get());
        CountAudioOnlyFrames(ReadInt64(current.Get(), A::kDuration));
    }
    // Both flags are written whether or not a stream was found, so a missing stream switches its
    // render off.
    PublishPair(S::kSource_HasVideoStream, R::kRender_VideoEnable, CMoxValue(hasVideo));
    PublishPair(S::kSource_HasAudioStream, R::kRender_AudioEnable, CMoxValue(hasAudio));
}

// Writes the has-flags only as 1; the zeros for a missing stream come from an earlier Reset.
void CMoxSourcePublisher::PublishFlat(IMoxProperties* info) {
    if (!m_pStore || !info) return;
    PublishContainer(info);
    // A reader that says nothing about a stream type is taken to have none of it.
    if (ReadInt(info, MoxKey::Codec::kVideo_Disable, 1) == 0) {
        const std::int32_t total = ReadInt(info, V::kTotalFrames);
        MoxRange range{0, moxshared::SatInt32(static_cast<std::int64_t>(total) - 1)};
        // The reader's own range wins when it has one. After a failed read the whole range is
        // built again, as the call may have changed the variable.
        if (FAILED(info->GetRange(S::kSource_RangeFrameNumber, &range)))
            range = MoxRange{0, moxshared::SatInt32(static_cast<std::int64_t>(total) - 1)};
        PublishVideo(info, &range);
        PublishPair(S::kSource_HasVideoStream, R::kRender_VideoEnable, CMoxValue(1));
    }
    if (ReadInt(info, MoxKey::Codec::kAudio_Disable, 1) == 0) {
        PublishAudio(info);
        PublishPair(S::kSource_HasAudioStream, R::kRender_AudioEnable, CMoxValue(1));
    }
    // Runs even with audio disabled, but returns at once when the video part published at least
    // one frame.
    CountAudioOnlyFrames(ReadInt64(info, A::kDuration));
}

}  // namespace moxsource
