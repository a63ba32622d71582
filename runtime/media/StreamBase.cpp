// The shared stream slots.
#include <algorithm>
#include "cache/PictureKey.h"
#include "compat/text.h"
#include "media/MediaStreams.h"
#include "mox/MoxFrmRateCalc.h"
#include "mox/MoxGuids.h"
#include "mox/MoxLogger.h"

namespace moxrt::media {

// Gives streams their default answers and the steps they share. The reading calls here return
// E_NOTIMPL. BeginPicture prepares a frame for its pixels: TargetOf finds the rows to write, Stamp
// sets the time, and the enabled state tells the caller whether to decode. Fail and
// NoteChangedFile leave their text in the shared error state.
void* CMoxStreamBase::Answer(REFIID iid) {
    return IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IMoxMediaStream) ? static_cast<IMoxMediaStream*>(this)
                                                                                 : nullptr;
}

HRESULT CMoxStreamBase::ReadSample(IMoxDecodedSample** out) {
    if (out) *out = nullptr;
    return E_NOTIMPL;
}

HRESULT CMoxStreamBase::SetFrameBytes(std::int32_t, std::int64_t) { return E_NOTIMPL; }

HRESULT CMoxStreamBase::ReadFrame(IMoxFrame*) { return E_NOTIMPL; }

HRESULT CMoxStreamBase::GetInfo(IMoxProperties** out) {
    if (!out) return E_POINTER;
    *out = m_args.info.Get();
    if (!*out) return E_FAIL;
    (*out)->AddRef();
    return S_OK;
}

HRESULT CMoxStreamBase::TargetOf(IMoxFrame* frame, CMoxComPtr<IMoxImage>* image, BgraTarget* target) {
    if (!frame) return E_POINTER;
    frame->GetImage(image->Out());
    if (!*image) return E_INVALIDARG;  // not a video frame
    IMoxImage* img = image->Get();
    *target = BgraTarget{img->GetBits(), img->GetStride(), img->GetWidth(), img->GetHeight()};
    // A width of 100 needs a stride of at least 400; a negative stride (rows stored bottom-up)
    // fails here too.
    bool usable = target->bits && target->width > 0 && target->height > 0 && target->stride >= target->width * 4;
    return usable ? S_OK : E_INVALIDARG;
}

// The duration is the difference of two frame times, so frame n ends exactly where n + 1 starts
// and rounding errors do not add up.
HRESULT CMoxStreamBase::Stamp(IMoxFrame* frame, std::int32_t n, double fps) {
    std::int64_t start = FrameNumberToPTS(n, fps);
    return frame->SetTime(start, FrameNumberToPTS(n + 1, fps) - start);
}

HRESULT CMoxStreamBase::BeginPicture(IMoxFrame* frame, std::int32_t n, double fps, CMoxComPtr<IMoxImage>* image,
                                     BgraTarget* rows) const {
    const HRESULT hr = TargetOf(frame, image, rows);
    if (FAILED(hr)) return hr;
    // The time is set even when the stream is disabled. S_FALSE passes SUCCEEDED, so callers must
    // compare with S_OK before decoding.
    Stamp(frame, n, fps);
    return Enabled() ? S_OK : S_FALSE;  // a disabled stream does no decoding work
}

void CMoxStreamBase::StepFrames(std::int32_t* frame, std::int32_t frames, std::int32_t* done) {
    // Summed in 64 bits so it cannot overflow; the upper limit leaves room for the n + 1 in Stamp.
    // From frame 3, a step of -5 lands on 0 and reports -3.
    const std::int64_t target = std::clamp<std::int64_t>(std::int64_t{*frame} + frames, 0, 0x7FFFFFFE);
    if (done) *done = static_cast<std::int32_t>(target - *frame);
    *frame = static_cast<std::int32_t>(target);
}

void CMoxStreamBase::Fail(const std::string& message) const {
    m_args.shared->SetError(compat::FromUtf8(message + " (" + m_args.source.path + ")"));
}

void CMoxStreamBase::NoteChangedFile(const cache::FileIdentity* opened, const char* kind, const char* effect) {
    if (m_bChangeChecked || !opened) return;
    // Set before the comparison, so the file is looked at once and the warning cannot repeat.
    m_bChangeChecked = true;
    if (cache::FileIdentity::Of(m_args.source.path) == *opened) return;  // cut before it was opened
    const std::string what = std::string("the file changed while open: ") + effect;
    const std::wstring line = compat::FromUtf8(std::string(kind) + ": " + what + " (" + m_args.source.path +
                                               "); setting the path again opens it anew");
    MOX_LOG(MoxLogLevel::kWarning, L"%s", line.c_str());
    Fail(what);
}

}  // namespace moxrt::media
