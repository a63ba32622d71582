// A stream's demuxer and decoder, opened when the stream is used and only as the
// process's pool (StreamPool) allows: the stream object keeps what it needs to open them
// again, and opens them on its next read or seek after the pool let them go. Before any
// open (the first one too) the file is checked to be the one the reader probed.
#pragma once
#include <memory>
#include <string>
#include "media/MediaInput.h"
#include "media/ProbedFiles.h"
#include "media/StreamDecoder.h"
#include "media/StreamPool.h"

namespace moxrt::media {

/// What a stream decoder is opened from.
struct DecoderSource {
    MediaSource source;
    int index = 0;
    const AVCodecParameters* params = nullptr;  ///< the probe's (outlives the stream: held by `probed`)
    std::shared_ptr<StreamCounters> counters;
    std::shared_ptr<const ProbedFile> probed;  ///< null for sources without an identity
};

class StreamLease {
public:
    StreamLease() = default;
    StreamLease(const StreamLease&) = delete;
    StreamLease& operator=(const StreamLease&) = delete;

    /// Joins the process's pool for `member`, whose decoder opens from `from`; with no
    /// pool, the decoder opens as asked and is never let go.
    void Configure(PoolMember* member, DecoderSource from, StreamPool* pool = &StreamPool::Process());
    /// Leaves the pool (before the member's decoder goes; waits while the pool lets it go).
    void Leave() { m_member = StreamPool::Membership(); }

    /// One operation on the stream, from Begin to the end of the object's life: the pool
    /// leaves the decoder alone meanwhile.
    class Use {
    public:
        Use(StreamLease* lease, StreamPool::Use use);
        ~Use();
        Use(const Use&) = delete;
        Use& operator=(const Use&) = delete;

    private:
        StreamLease* m_lease;
        StreamPool::Use m_use;
    };

    /// Inside a Use: opens `decoder` when it is closed. MOX_E_MEDIA with the file's
    /// change noted (FileChanged) when the file is no longer the one probed;
    /// HRESULT_FROM_WIN32(ERROR_TOO_MANY_OPEN_FILES) or E_OUTOFMEMORY when the process
    /// is short of descriptors or memory even after the pool let what it could go.
    HRESULT Ensure(StreamDecoder* decoder, std::string* message);
    /// Whether the file has been seen to be no longer the one probed.
    bool FileChanged() const { return m_from.probed && m_from.probed->Changed(); }
    /// Notes that the file is no longer the one probed (seen by the stream itself).
    void MarkChanged() const {
        if (m_from.probed) m_from.probed->MarkChanged();
    }
    /// How often the decoder was opened (1 after the first open; more after reopens).
    int Opens() const { return m_opens; }
    const DecoderSource& From() const { return m_from; }

private:
    PoolCost Wanted() const;

    DecoderSource m_from;
    StreamPool* m_pool = nullptr;
    StreamPool::Membership m_member;
    int m_threads = 0;  // the decoder threads asked for: 0 FFmpeg's choice
    int m_opens = 0;
};

}  // namespace moxrt::media
