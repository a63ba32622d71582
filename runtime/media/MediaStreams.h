// The stream objects a reader hands out (video, audio, timelapse) and the decoded audio
// sample; each stream demuxes and decodes on its own.
#pragma once
#include <memory>
#include <mutex>
#include "media/FileProbe.h"
#include "media/MediaInput.h"
#include "media/ProbedFiles.h"
#include "media/ReaderShared.h"
#include "media/Scaler.h"
#include "media/StreamLease.h"
#include "mox/IMoxMedia.h"
#include "mox/IMoxProperties.h"
#include "mox/MoxComObject.h"
#include "mox/MoxGuard.h"

namespace moxrt::media {

class TimelapseImages;

/// What a stream object needs to open its own demux context.
struct StreamOpenArgs {
    MediaSource source;
    StreamDesc desc;
    const AVCodecParameters* params = nullptr;  ///< probed by the reader (copied at open)
    std::int64_t timeZero = 0;
    std::shared_ptr<ReaderShared> shared;
    CMoxComPtr<IMoxProperties> info;           ///< the stream's information set
    PictureSettings picture;                   ///< what the converter does with stated rotations
    std::shared_ptr<const ProbedFile> probed;  ///< the file as the reader probed it (null: no identity)
};

/// Makes a stream of class T over args and opens it; *out gets the one reference.
template <class T>
HRESULT CreateOpenedStream(const StreamOpenArgs& args, IMoxMediaStream** out) {
    return MoxGuarded([&] {
        T* stream = MoxNewHeld<T>(args);
        const HRESULT hr = stream->Open();
        if (FAILED(hr)) {
            stream->Release();
            return hr;
        }
        *out = stream;
        return S_OK;
    });
}

HRESULT CreateVideoStream(const StreamOpenArgs& args, IMoxMediaStream** out);
HRESULT CreateAudioStream(const StreamOpenArgs& args, IMoxMediaStream** out);
/// A mouse track, read once in full when it opens; samples are MoxMouseSample records.
HRESULT CreateMouseStream(const StreamOpenArgs& args, IMoxMediaStream** out);
/// A timelapse stream over its own decoder and cache of the sequence's stills.
/// An animated WebP's one stream, decoded by libwebp (WebpAnimation.h).
HRESULT CreateWebpAnimationStream(const StreamOpenArgs& args, IMoxMediaStream** out);
HRESULT CreateTimelapseStream(const StreamOpenArgs& args, std::unique_ptr<TimelapseImages> images,
                              IMoxMediaStream** out);

/// The common part of the stream objects: identity, information, the slots a kind does
/// not offer, and the stream lock (every operation of a stream holds it).
class CMoxStreamBase : public MoxComObject<CMoxStreamBase, IMoxMediaStream> {
public:
    void* Answer(REFIID iid);
    std::int32_t GetStreamType() override { return m_args.desc.type; }
    HRESULT ReadSample(IMoxDecodedSample** out) override;
    HRESULT SetFrameBytes(std::int32_t bytes, std::int64_t startOffset) override;
    HRESULT GetInfo(IMoxProperties** out) override;
    HRESULT ReadFrame(IMoxFrame* target) override;

protected:
    explicit CMoxStreamBase(const StreamOpenArgs& args) : m_args(args) {}
    /// Each kind of stream is deleted through this base when its count falls to 0.
    virtual ~CMoxStreamBase() = default;
    friend class MoxComObject<CMoxStreamBase, IMoxMediaStream>;
    bool Enabled() const { return m_args.shared->IsEnabled(m_args.desc.type); }
    /// The target frame's image as BGRA rows (image holds the reference while writing).
    static HRESULT TargetOf(IMoxFrame* frame, CMoxComPtr<IMoxImage>* image, BgraTarget* target);
    /// Stamps a frame with the span of grid frame n at fps.
    static HRESULT Stamp(IMoxFrame* frame, std::int32_t n, double fps);
    /// The start of a picture stream's ReadFrame: the target's rows, stamped with grid
    /// frame n; S_FALSE when the stream is disabled (nothing to draw), a failure for a
    /// target without usable rows.
    HRESULT BeginPicture(IMoxFrame* frame, std::int32_t n, double fps, CMoxComPtr<IMoxImage>* image,
                         BgraTarget* rows) const;
    /// Moves a picture stream's frame number by `frames`, kept within 0 .. 0x7FFFFFFE;
    /// *done (when given) gets how far it moved.
    static void StepFrames(std::int32_t* frame, std::int32_t frames, std::int32_t* done);
    /// Records a failure in the reader's error text.
    void Fail(const std::string& message) const;
    /// What the stream's decoder opens from (its source, parameters, counters, the file).
    DecoderSource Source() const;
    /// The data ended early: compares the file with the one opened (once per stream); one
    /// deleted, cut or rewritten under the reader is noted as changed.
    void CheckFileAtDataEnd(const StreamLease& lease);
    /// The file is no longer the one opened: the read fails, said once per stream in the
    /// log and the reader's error text ("KIND: the file changed after it was opened (PATH);
    /// setting the path again opens it anew"). MOX_E_MEDIA.
    HRESULT FileChanged(const char* kind);
    /// The demuxer or decoder could not be opened for a read: the reader's error text
    /// says why ("KIND: WHY (PATH)", as "video: cannot open: Too many open files (PATH)");
    /// logged once per stream and result, at warning level. Returns hr: a resource limit (no descriptor, no memory) is not kept,
    /// the next read tries again.
    HRESULT CannotOpen(const char* kind, HRESULT hr, const std::string& why);

    StreamOpenArgs m_args;
    std::mutex m_lock;

private:
    bool m_bChangeChecked = false;     // the file was compared with the one opened at the data's end
    bool m_bChangeNoted = false;       // the change was said
    HRESULT m_lastOpenFailure = S_OK;  // the last failure to open said
};

}  // namespace moxrt::media
