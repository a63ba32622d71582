// Media information keys: one writer per stream kind (a table of video keys, a table of
// audio keys), the same writer for the flat keys and for each stream entry.
#include "media/MediaInfo.h"
#include <cwchar>
#include <iterator>
#include "compat/text.h"
#include "media/AvUtil.h"
#include "mox/IMoxMedia.h"
#include "mox/MoxCommon.h"
#include "mox/MoxKeys.h"

namespace moxrt::media {
namespace {

namespace V = MoxKey::Codec::Video;
namespace A = MoxKey::Codec::Audio;

// Saturates instead of wrapping, for values that go out through the 32-bit SetInt: 3000000000
// becomes 2147483647, and a negative value becomes 0.
std::int32_t Clamp32(std::int64_t v) { return static_cast<std::int32_t>(v > 0x7FFFFFFF ? 0x7FFFFFFF : v < 0 ? 0 : v); }

// The codec identity keys, per kind: id, fourcc, state, name, description, bitrate.
struct CodecKeys {
    // Each member holds the address of a key constant, not its text; WriteCodec dereferences it
    // when it writes.
    const wchar_t* const* id;
    const wchar_t* const* fourCC;
    const wchar_t* const* state;
    const wchar_t* const* name;
    const wchar_t* const* description;
    const wchar_t* const* bitrate;
};
// Initialised by position, and the six members share one type, so a swapped pair would still
// compile and file values under the wrong keys. Keep the order of CodecKeys.
const CodecKeys kVideoKeys{&V::kID, &V::kFourCC, &V::kState, &V::kName, &V::kDescription, &V::kBitrate};
const CodecKeys kAudioKeys{&A::kID, &A::kFourCC, &A::kState, &A::kName, &A::kDescription, &A::kBitrate};

// The table passed in is the sole difference between video and audio here. As in the other
// writers, the first failed call skips the rest and its result is returned; keys set before it
// stay in the set.
HRESULT WriteCodec(const StreamDesc& s, const CodecKeys& k, IMoxProperties* out) {
    HRESULT hr = out->SetInt(*k.id, s.codecId);
    // The cast keeps the 32 bits as they are, so a code with its top bit set reads back as a
    // negative number.
    if (SUCCEEDED(hr)) hr = out->SetInt(*k.fourCC, static_cast<std::int32_t>(s.fourCC));
    if (SUCCEEDED(hr)) hr = out->SetInt(*k.state, s.state);
    if (SUCCEEDED(hr)) hr = out->SetString(*k.name, compat::FromUtf8(s.name).c_str());
    if (SUCCEEDED(hr)) hr = out->SetString(*k.description, compat::FromUtf8(s.description).c_str());
    if (SUCCEEDED(hr)) hr = out->SetInt(*k.bitrate, Clamp32(s.bitrate));
    return hr;
}

HRESULT WriteColour(const PictureColour& c, IMoxProperties* out) {
    namespace S = MoxKey::Source;
    HRESULT hr = out->SetString(S::kSource_ColorMatrix, compat::FromUtf8(MatrixName(c)).c_str());
    if (SUCCEEDED(hr)) hr = out->SetString(S::kSource_ColorRange, compat::FromUtf8(RangeName(c)).c_str());
    if (SUCCEEDED(hr)) hr = out->SetString(S::kSource_ColorPrimaries, compat::FromUtf8(PrimariesName(c)).c_str());
    if (SUCCEEDED(hr)) hr = out->SetString(S::kSource_ColorTransfer, compat::FromUtf8(TransferName(c)).c_str());
    return hr;
}

const wchar_t* FieldOrderName(std::int32_t order) {
    // AVFieldOrder: unknown, progressive, tt, bb, tb, bt (coded first / shown first).
    static const wchar_t* const kNames[] = {L"unknown", L"progressive", L"tt", L"bb", L"tb", L"bt"};
    // The order is an index into the table: 3 gives "bb", while -1 or 6 falls outside it and gives
    // "unknown".
    return order >= 0 && order < static_cast<std::int32_t>(std::size(kNames)) ? kNames[order] : kNames[0];
}

HRESULT WriteGeometry(const StreamDesc& s, IMoxProperties* out) {
    namespace S = MoxKey::Source;
    HRESULT hr = out->SetInt(S::kSource_Rotation, s.rotation);
    if (SUCCEEDED(hr)) hr = out->SetRational(S::kSource_PixelAspect, s.pixelAspect);
    if (SUCCEEDED(hr)) hr = out->SetSize(S::kSource_DisplaySize, s.displaySize);
    if (SUCCEEDED(hr)) hr = out->SetString(S::kSource_FieldOrder, FieldOrderName(s.fieldOrder));
    return hr;
}

HRESULT WriteVideo(const StreamDesc& s, IMoxProperties* out) {
    HRESULT hr = WriteCodec(s, kVideoKeys, out);
    if (SUCCEEDED(hr)) hr = out->SetInt(V::kWidth, s.width);
    if (SUCCEEDED(hr)) hr = out->SetInt(V::kHeight, s.height);
    // Both terms become double before the division, so 30000/1001 gives about 29.97 rather than
    // 29. The default rate 0/1 gives 0.
    if (SUCCEEDED(hr))
        hr = out->SetDouble(V::kFrameRate, static_cast<double>(s.rate.num) / static_cast<double>(s.rate.den));
    if (SUCCEEDED(hr)) hr = out->SetInt(V::kTotalFrames, s.frameCount);
    // Every kind of alpha becomes 1; which kind it is does not reach the keys.
    if (SUCCEEDED(hr)) hr = out->SetInt(V::kHasAlpha, s.alpha != StreamAlpha::kNone ? 1 : 0);
    if (SUCCEEDED(hr)) hr = WriteColour(s.colour, out);
    if (SUCCEEDED(hr)) hr = WriteGeometry(s, out);
    return hr;
}

HRESULT WriteAudio(const StreamDesc& s, IMoxProperties* out) {
    HRESULT hr = WriteCodec(s, kAudioKeys, out);
    if (SUCCEEDED(hr)) hr = out->SetInt(A::kSampleRate, s.sampleRate);
    if (SUCCEEDED(hr)) hr = out->SetInt(A::kChannels, s.channels);
    if (SUCCEEDED(hr)) hr = out->SetInt(A::kBitsPerSample, s.bitsPerSample);
    // Set as 64 bits because in 100 ns units a 32-bit value would overflow after about 214
    // seconds.
    if (SUCCEEDED(hr)) hr = out->SetInt64(A::kDuration, s.duration);
    return hr;
}

/// A mouse track: the kID of its video stream and that picture's size.
HRESULT WriteMouse(const StreamDesc& s, IMoxProperties* out) {
    // The picture size goes under the video width and height keys, and no codec keys are written.
    // A track without a related stream keeps the default -1.
    HRESULT hr = out->SetInt(MoxKey::Codec::Stream::kStream_RelatedStreamID, s.relatedId);
    if (SUCCEEDED(hr)) hr = out->SetInt(V::kWidth, s.width);
    if (SUCCEEDED(hr)) hr = out->SetInt(V::kHeight, s.height);
    return hr;
}

HRESULT WriteFlat(const FileDesc& file, IMoxProperties* info) {
    HRESULT hr = info->SetInt(MoxKey::Codec::kFourCC, static_cast<std::int32_t>(file.containerFourCC));
    if (SUCCEEDED(hr)) hr = info->SetInt(MoxKey::Source::kSource_FileType, file.fileType);
    // The flags are inverted: a negative index, meaning no such stream, writes 1.
    if (SUCCEEDED(hr)) hr = info->SetInt(MoxKey::Codec::kVideo_Disable, file.firstVideo < 0 ? 1 : 0);
    if (SUCCEEDED(hr)) hr = info->SetInt(MoxKey::Codec::kAudio_Disable, file.firstAudio < 0 ? 1 : 0);
    if (SUCCEEDED(hr))
        hr = info->SetInt(MoxKey::Source::kSource_StreamCount, static_cast<std::int32_t>(file.streams.size()));
    // The index serves as a position in file.streams, so it must be negative or below the vector's
    // size; nothing here checks the upper bound.
    if (SUCCEEDED(hr) && file.firstVideo >= 0) {
        const StreamDesc& v = file.streams[static_cast<std::size_t>(file.firstVideo)];
        hr = WriteVideo(v, info);
        // Frames count from 0, so 250 frames give the range 0 to 249.
        if (SUCCEEDED(hr)) hr = info->SetRange(MoxKey::Source::kSource_RangeFrameNumber, MoxRange{0, v.frameCount - 1});
    }
    if (SUCCEEDED(hr) && file.firstAudio >= 0)
        hr = WriteAudio(file.streams[static_cast<std::size_t>(file.firstAudio)], info);
    // Without a start timecode the key is left out rather than set to an empty string.
    if (SUCCEEDED(hr) && !file.timecode.empty())
        hr = info->SetString(MoxKey::Source::kSource_Timecode, compat::FromUtf8(file.timecode).c_str());
    return hr;
}

}  // namespace

// Detach gives up the holder's reference and Attach takes it over, so the returned pointer owns
// the set without a further count.
CMoxComPtr<IMoxProperties> NewPropertySet() {
    MoxPropDecorator holder = MoxCommon::CreateProperties();
    return CMoxComPtr<IMoxProperties>::Attach(holder.Detach());
}

std::wstring StreamEntryKey(int index) {
    wchar_t key[260] = {};
    // %ls names a wide string on every platform, whereas the meaning of %s in wide formats differs
    // between C libraries. Index 2 yields the key text followed by "_2".
    std::swprintf(key, 260, L"%ls_%d", MoxKey::Source::kSource_Stream, index);
    return key;
}

// The type goes in first, so a stream of any other kind, such as type 0, still gets an entry that
// holds just its type.
HRESULT WriteStreamInfo(const StreamDesc& s, IMoxProperties* out) {
    HRESULT hr = out->SetInt(MoxKey::Codec::Stream::kStream_Type, s.type);
    if (FAILED(hr)) return hr;
    if (s.type == MoxStreamType::kStreamType_Video) return WriteVideo(s, out);
    if (s.type == MoxStreamType::kStreamType_Audio) return WriteAudio(s, out);
    if (s.type == MoxStreamType::kStreamType_Mouse) return WriteMouse(s, out);
    return S_OK;
}

HRESULT BuildMediaInfo(const FileDesc& file, CMoxComPtr<IMoxProperties>* info,
                       std::vector<CMoxComPtr<IMoxProperties>>* streams) {
    *info = NewPropertySet();
    // This return comes before the clear below, so *streams still has its earlier contents.
    if (!*info) return E_OUTOFMEMORY;
    HRESULT hr = WriteFlat(file, info->Get());
    streams->clear();
    // After a failed write the loop still creates and appends a set for each remaining stream but
    // writes nothing more, so positions in *streams match file.streams and hr keeps the first
    // failure. Only a set that cannot be created ends the loop early, leaving *streams shorter.
    for (const StreamDesc& s : file.streams) {
        CMoxComPtr<IMoxProperties> set = NewPropertySet();
        if (!set) return E_OUTOFMEMORY;
        if (SUCCEEDED(hr)) hr = WriteStreamInfo(s, set.Get());
        // The entry is named by the stream's own index, not by its place in the loop.
        if (SUCCEEDED(hr)) hr = (*info)->SetInterface(StreamEntryKey(s.index).c_str(), set.Get());
        // The move empties the local pointer, so it has to follow the last use of set.
        streams->push_back(std::move(set));
    }
    return hr;
}

}  // namespace moxrt::media
