// What the two source renders share: choosing a stream of the reader, passing the
// owner's enable flags to the reader, the mouse-effect object and undecoded frames.
#pragma once
#include <cstdint>
#include <string>
#include "mox/IMoxMedia.h"
#include "mox/IMoxProperties.h"
#include "mox/MoxPtr.h"

namespace moxsource {

/// The reader's last error text (empty when it has none).
std::wstring LastErrorText(IMoxMediaReader* reader);

/// The owner's Base.kStrFileFullPath ("" when it has none).
std::wstring FilePathOf(IMoxProperties* owner);

/// Codec.Stream.kStream_Type of a stream's information (-1 when it cannot be read).
std::int32_t StreamTypeOf(IMoxProperties* info);

/// The first stream of the type in *index (-1 when there is none); a stream whose
/// information cannot be obtained ends the search with that failure.
HRESULT FindFirstStream(IMoxMediaReader* reader, std::int32_t type, std::int32_t* index);

/// The stream the index key of the owner names (it must be of the type: E_FAIL
/// otherwise), or the first of the type when the key is absent.
HRESULT ChooseStream(IMoxMediaReader* reader, IMoxProperties* owner, const wchar_t* indexKey, std::int32_t type,
                     std::int32_t* index);

/// Opens the stream a source render plays: passes the owner's enable flags to the reader,
/// chooses the stream (ChooseStream) into *index and gets it from the reader into *out.
/// A stream the reader does not give is logged as "can't get source <what> stream" with
/// the result and the reader's error text, and answers E_FAIL; otherwise the result is
/// that of the reader's GetStream. *out is written only on success. *streamFailure (when
/// given) tells a stream the file has but that the reader could not give (GetStream's
/// failure, E_FAIL for a success without a stream) from no stream of the type (S_OK); on
/// entry it holds the previous attempt's, and the same failure again is not logged again
/// (an open retried at every frame while a resource limit lasts).
HRESULT OpenChosenStream(IMoxMediaReader* reader, IMoxProperties* owner, const wchar_t* indexKey, std::int32_t type,
                         const wchar_t* what, std::int32_t* index, CMoxComPtr<IMoxMediaStream>* out,
                         HRESULT* streamFailure = nullptr);

/// A failure from a limit of the process (no file descriptor left, no memory), which goes
/// away again: such an open is tried again by the next seek or read.
bool IsResourceLimit(HRESULT hr);

/// Why a render's stream of the file could not be opened: S_OK when the file has no
/// stream of the render's type (or nothing failed), and the reader's words.
struct MoxOpenFailure {
    HRESULT hr = S_OK;
    std::wstring reason;
};

/// Whether a render's stream is open, opening it with open(&streamFailure) when it is not.
/// An open that fails or leaves no stream drops what it left and keeps in *failure why a
/// stream of the file could not be opened; it clears *ok for good unless that failure is a
/// resource limit.
template <class Open>
bool EnsureOpen(CMoxComPtr<IMoxMediaStream>* stream, std::int32_t* ok, MoxOpenFailure* failure, IMoxMediaReader* reader,
                Open open) {
    if (!*ok) return false;
    if (*stream) return true;
    HRESULT streamFailure = failure->hr;  // a repeat of the last failure is not logged again
    if (SUCCEEDED(open(&streamFailure)) && *stream) {
        *failure = MoxOpenFailure{};
        return true;
    }
    stream->Reset();
    failure->hr = streamFailure;
    failure->reason = FAILED(streamFailure) ? LastErrorText(reader) : std::wstring();
    if (!IsResourceLimit(streamFailure)) *ok = 0;
    return false;
}

/// EnableStream(audio, kRender_AudioEnable) then EnableStream(video, kRender_VideoEnable).
void EnableStreams(IMoxMediaReader* reader, IMoxProperties* owner);

/// The platform's mouse-effect object, or null when it cannot be made.
CMoxComPtr<IMoxMouseEffect> CreateMouseEffect();

/// An undecoded frame: the render-local frame number (through IMoxFrameData) and the time
/// stamps of the timeline frame it stands for (the position after the range's start). The
/// result is that of the frame-number call.
HRESULT StampUndecoded(IMoxFrame* target, std::int32_t position, std::int32_t timelineFrame, double fps);

}  // namespace moxsource
