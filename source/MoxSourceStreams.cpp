// Stream choice, enable flags, the mouse-effect object and undecoded frames for the
// source renders.
#include "MoxSourceStreams.h"
#include <cwchar>
#include <utility>
#include "MoxRenderUtil.h"
#include "mox/MoxCommon.h"
#include "mox/MoxFrmRateCalc.h"
#include "mox/MoxGuids.h"
#include "mox/MoxKeys.h"
#include "mox/MoxLogger.h"

namespace moxsource {

// An information object without a type reads as -1.
std::int32_t StreamTypeOf(IMoxProperties* info) {
    return moxshared::ReadInt(info, MoxKey::Codec::Stream::kStream_Type, -1);
}

// Finding no stream of the type is not an error: the result is S_OK with the index at -1. Only a
// failed GetStreamInfo makes the search fail.
HRESULT FindFirstStream(IMoxMediaReader* reader, std::int32_t type, std::int32_t* index) {
    *index = -1;
    const std::int32_t count = reader->GetStreamCount();
    for (std::int32_t i = 0; i < count; ++i) {
        CMoxComPtr<IMoxProperties> info;
        const HRESULT hr = reader->GetStreamInfo(i, info.Out());
        if (FAILED(hr)) return hr;
        if (StreamTypeOf(info.Get()) == type) {
            *index = i;
            return S_OK;
        }
    }
    return S_OK;
}

// A stored index is used as it is, with no fallback to the first stream if it proves wrong. It is
// handed out before the checks, so the caller sees it on failure too.
HRESULT ChooseStream(IMoxMediaReader* reader, IMoxProperties* owner, const wchar_t* indexKey, std::int32_t type,
                     std::int32_t* index) {
    std::int32_t chosen = -1;
    if (!owner || FAILED(owner->GetInt(indexKey, &chosen))) return FindFirstStream(reader, type, index);
    *index = chosen;
    CMoxComPtr<IMoxProperties> info;
    const HRESULT hr = reader->GetStreamInfo(chosen, info.Out());
    if (FAILED(hr)) return hr;
    return StreamTypeOf(info.Get()) == type ? S_OK : E_FAIL;
}

HRESULT OpenChosenStream(IMoxMediaReader* reader, IMoxProperties* owner, const wchar_t* indexKey, std::int32_t type,
                         const wchar_t* what, std::int32_t* index, CMoxComPtr<IMoxMediaStream>* out,
                         HRESULT* streamFailure) {
    // The earlier failure is saved before it is cleared, so that a repeat can be recognised below.
    const HRESULT previous = streamFailure ? *streamFailure : S_OK;
    if (streamFailure) *streamFailure = S_OK;
    EnableStreams(reader, owner);
    *index = -1;
    HRESULT hr = ChooseStream(reader, owner, indexKey, type, index);
    if (FAILED(hr)) return hr;
    CMoxComPtr<IMoxMediaStream> stream;
    hr = reader->GetStream(*index, stream.Out());
    if (FAILED(hr) || !stream) {
        // An index of -1 means there was no such stream, so streamFailure stays S_OK although the
        // call returns E_FAIL; a caller can thus tell a missing stream from one that would not
        // open. Success with a null stream counts as E_FAIL.
        const HRESULT failure = *index >= 0 ? (FAILED(hr) ? hr : E_FAIL) : S_OK;
        if (FAILED(failure) && streamFailure) *streamFailure = failure;
        // The same failure on repeated calls is logged once, provided the caller passes the same
        // streamFailure each time.
        if (!FAILED(previous) || failure != previous)
            MOX_LOG(MoxLogLevel::kWarning, L"can't get source %s stream[0x%x, %s]", what, static_cast<unsigned>(hr),
                    LastErrorText(reader).c_str());
        return E_FAIL;
    }
    *out = std::move(stream);
    return hr;
}

void EnableStreams(IMoxMediaReader* reader, IMoxProperties* owner) {
    namespace R = MoxKey::Render;
    // The flags come from the render keys, which the publisher fills.
    reader->EnableStream(MoxStreamType::kStreamType_Audio, moxshared::ReadInt(owner, R::kRender_AudioEnable));
    reader->EnableStream(MoxStreamType::kStreamType_Video, moxshared::ReadInt(owner, R::kRender_VideoEnable));
}

std::wstring LastErrorText(IMoxMediaReader* reader) {
    wchar_t text[260] = {};
    if (reader) reader->GetLastErrorText(text, 260);
    // Ends the text inside the buffer even if the reader filled all 260 characters.
    text[259] = L'\0';
    return text;
}

std::wstring FilePathOf(IMoxProperties* owner) {
    std::wstring path(4096, L'\0');
    if (!owner || FAILED(owner->GetString(MoxKey::Base::kStrFileFullPath, path.data(), 4096))) return std::wstring();
    // Cuts the buffer to the text before its terminator; otherwise the path would keep its full
    // 4096 characters.
    path.resize(std::wcslen(path.c_str()));
    return path;
}

// Returns null when the object cannot be created.
CMoxComPtr<IMoxMouseEffect> CreateMouseEffect() {
    CMoxComPtr<IMoxMouseEffect> effect;
    if (FAILED(MoxCommon::GetInterface(CLSID_MoxMouseEffect, nullptr, 0, IID_IMoxMouseEffect, effect.OutVoid())))
        effect.Reset();
    return effect;
}

bool IsResourceLimit(HRESULT hr) {
    constexpr std::uint32_t kTooManyOpenFiles = 4;  // ERROR_TOO_MANY_OPEN_FILES: no descriptor left
    return hr == HRESULT_FROM_WIN32(kTooManyOpenFiles) || hr == E_OUTOFMEMORY;
}

// The position numbers the source frame, while timelineFrame sets the time: frame 50 at 25 fps
// starts at two seconds and lasts one frame. The time is set even when the number could not be,
// and only the latter's result is returned.
HRESULT StampUndecoded(IMoxFrame* target, std::int32_t position, std::int32_t timelineFrame, double fps) {
    if (!target) return E_POINTER;
    CMoxComPtr<IMoxFrameData> data = moxshared::FrameDataOf(target);
    const HRESULT hr = data ? data->SetSourceFrameNumber(position) : E_NOINTERFACE;
    target->SetTime(FrameNumberToPTS(timelineFrame, fps), FrameNumberToPTS(1, fps));
    return hr;
}

}  // namespace moxsource
