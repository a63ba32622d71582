// What the two source renders share: choosing a stream of the reader, passing the
// owner's enable flags to the reader, the mouse-effect object and undecoded frames.
#pragma once
#include <cstdint>
#include <string>
#include "mox/IMoxMedia.h"
#include "mox/IMoxProperties.h"
#include "mox/MoxPtr.h"

namespace moxsource {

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
/// that of the reader's GetStream. *out is written only on success.
HRESULT OpenChosenStream(IMoxMediaReader* reader, IMoxProperties* owner, const wchar_t* indexKey, std::int32_t type,
                         const wchar_t* what, std::int32_t* index, CMoxComPtr<IMoxMediaStream>* out);

/// Whether a render's stream is open, opening it with open() when it is not; an open that
/// fails or leaves no stream drops what it left and clears *ok for good.
template <class Open>
bool EnsureOpen(CMoxComPtr<IMoxMediaStream>* stream, std::int32_t* ok, Open open) {
    if (!*ok) return false;
    if (*stream) return true;
    if (SUCCEEDED(open()) && *stream) return true;
    stream->Reset();
    *ok = 0;
    return false;
}

/// EnableStream(audio, kRender_AudioEnable) then EnableStream(video, kRender_VideoEnable).
void EnableStreams(IMoxMediaReader* reader, IMoxProperties* owner);

/// The reader's last error text (empty when it has none).
std::wstring LastErrorText(IMoxMediaReader* reader);

/// The platform's mouse-effect object, or null when it cannot be made.
CMoxComPtr<IMoxMouseEffect> CreateMouseEffect();

/// An undecoded frame: the frame number (through IMoxFrameData) and the time stamps of
/// the position. The result is that of the frame-number call.
HRESULT StampUndecoded(IMoxFrame* target, std::int32_t position, double fps);

}  // namespace moxsource
