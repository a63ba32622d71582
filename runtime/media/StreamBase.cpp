// The shared stream slots.
#include <algorithm>
#include "cache/PictureKey.h"
#include "compat/text.h"
#include "media/MediaStreams.h"
#include "mox/MoxFrmRateCalc.h"
#include "mox/MoxGuids.h"
#include "mox/MoxLogger.h"
#include "mox/MoxResults.h"

namespace moxrt::media {

// Answers the calls media streams have in common and lends them helpers for pictures, frame
// stepping and error reports. A picture starts in BeginPicture, which borrows the frame's pixel
// rows through TargetOf and then sets its time with Stamp. Failures end up as text in the shared
// state behind m_args, while m_bChangeNoted and m_lastOpenFailure keep repeated failures from
// filling the log.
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

// On success the caller owns the added reference; a stream without properties gives E_FAIL and
// leaves the out pointer null.
HRESULT CMoxStreamBase::GetInfo(IMoxProperties** out) {
    if (!out) return E_POINTER;
    *out = m_args.info.Get();
    if (!*out) return E_FAIL;
    (*out)->AddRef();
    return S_OK;
}

// The target only borrows the rows of the image, so the caller must hold on to the image for as
// long as it writes to them.
HRESULT CMoxStreamBase::TargetOf(IMoxFrame* frame, CMoxComPtr<IMoxImage>* image, BgraTarget* target) {
    if (!frame) return E_POINTER;
    frame->GetImage(image->Out());
    if (!*image) return E_INVALIDARG;  // not a video frame
    IMoxImage* img = image->Get();
    *target = BgraTarget{img->GetBits(), img->GetStride(), img->GetWidth(), img->GetHeight()};
    // Four bytes per BGRA pixel: a width of 100 needs a stride of at least 400, and a negative
    // stride is refused.
    bool usable = target->bits && target->width > 0 && target->height > 0 && target->stride >= target->width * 4;
    return usable ? S_OK : E_INVALIDARG;
}

HRESULT CMoxStreamBase::Stamp(IMoxFrame* frame, std::int32_t n, double fps) {
    // The duration is the distance to the next frame's start, so neighbouring frames meet without
    // gap or overlap however the times are rounded.
    std::int64_t start = FrameNumberToPTS(n, fps);
    return frame->SetTime(start, FrameNumberToPTS(n + 1, fps) - start);
}

HRESULT CMoxStreamBase::BeginPicture(IMoxFrame* frame, std::int32_t n, double fps, CMoxComPtr<IMoxImage>* image,
                                     BgraTarget* rows) const {
    const HRESULT hr = TargetOf(frame, image, rows);
    if (FAILED(hr)) return hr;
    Stamp(frame, n, fps);
    // S_FALSE also counts as success, with target and time already set, so a caller must compare
    // with S_OK before it decodes.
    return Enabled() ? S_OK : S_FALSE;  // a disabled stream does no decoding work
}

void CMoxStreamBase::StepFrames(std::int32_t* frame, std::int32_t frames, std::int32_t* done) {
    // Added in 64 bits, so the sum cannot overflow. The upper limit leaves room for the n + 1 in
    // Stamp. From frame 3, a step of -5 stops at 0 and reports -3 done.
    const std::int64_t target = std::clamp<std::int64_t>(std::int64_t{*frame} + frames, 0, 0x7FFFFFFE);
    if (done) *done = static_cast<std::int32_t>(target - *frame);
    *frame = static_cast<std::int32_t>(target);
}

void CMoxStreamBase::Fail(const std::string& message) const {
    m_args.shared->SetError(compat::FromUtf8(message + " (" + m_args.source.path + ")"));
}

DecoderSource CMoxStreamBase::Source() const {
    DecoderSource from;
    from.source = m_args.source;
    from.index = m_args.desc.index;
    from.params = m_args.params;
    from.counters = m_args.shared->Counters(static_cast<std::size_t>(m_args.desc.index));
    from.probed = m_args.probed;
    return from;
}

void CMoxStreamBase::CheckFileAtDataEnd(const StreamLease& lease) {
    if (m_bChangeChecked || !m_args.probed) return;
    // Set before the comparison, so later calls return at once whatever it finds.
    m_bChangeChecked = true;
    if (!m_args.probed->StillSame()) lease.MarkChanged();  // else: cut before it was opened
}

HRESULT CMoxStreamBase::FileChanged(const char* kind) {
    if (!m_bChangeNoted) {
        m_bChangeNoted = true;
        const std::wstring line = compat::FromUtf8(std::string(kind) + ": the file changed after it was opened (" +
                                                   m_args.source.path + "); setting the path again opens it anew");
        MOX_LOG(MoxLogLevel::kWarning, L"%s", line.c_str());
        m_args.shared->SetError(line);
    }
    return MOX_E_MEDIA;
}

HRESULT CMoxStreamBase::CannotOpen(const char* kind, HRESULT hr, const std::string& why) {
    const std::string what = std::string(kind) + ": " + why;  // why: "cannot open: ..." as FFmpeg says
    // A retry that fails with the same code is not logged again, but the shared error is set each
    // time.
    if (hr != m_lastOpenFailure)
        MOX_LOG(MoxLogLevel::kWarning, L"%s (%s) [0x%x]", compat::FromUtf8(what).c_str(),
                compat::FromUtf8(m_args.source.path).c_str(), static_cast<unsigned>(hr));
    m_lastOpenFailure = hr;
    Fail(what);
    return hr;
}

}  // namespace moxrt::media
