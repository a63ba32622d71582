// Opening a stream's decoder under the pool's bounds.
#include "media/StreamLease.h"
extern "C" {
#include <libavutil/imgutils.h>
}
#include "mox/MoxResults.h"

namespace moxrt::media {
namespace {
constexpr std::uint64_t kSoundDecoderBytes = 1u << 20;  // a sound decoder's frames and tables
constexpr int kOpenTries = 4;                           // opens short of a descriptor, each after letting one go

// A missing or non-positive size gives 0, and Ensure then opens the decoder with a single thread.
std::uint64_t PictureBytes(const AVCodecParameters* par) {
    if (!par || par->width <= 0 || par->height <= 0) return 0;
    const int bytes = par->format >= 0 ? av_image_get_buffer_size(static_cast<AVPixelFormat>(par->format), par->width,
                                                                  par->height, 1)
                                       : -1;
    // With no known pixel format, or when FFmpeg gives no size, one and a half bytes a pixel are
    // assumed: 1920x1080 counts as 3,110,400 bytes.
    return bytes > 0 ? static_cast<std::uint64_t>(bytes)
                     : static_cast<std::uint64_t>(par->width) * static_cast<std::uint64_t>(par->height) * 3 / 2;
}
}  // namespace

void StreamLease::Configure(PoolMember* member, DecoderSource from, StreamPool* pool) {
    m_from = std::move(from);
    m_pool = pool;
    if (pool) m_member = pool->Join(member);
}

StreamLease::Use::Use(StreamLease* lease, StreamPool::Use use) : m_lease(lease), m_use(use) {
    // Begin waits out a LetGo running on another thread, so the Ensure that follows sees the
    // decoder either open or fully closed.
    if (m_lease->m_pool) m_lease->m_pool->Begin(m_lease->m_member.Get());
}

StreamLease::Use::~Use() {
    if (m_lease->m_pool) m_lease->m_pool->End(m_lease->m_member.Get(), m_use);
}

PoolCost StreamLease::Wanted() const {
    PoolCost cost;
    cost.inputs = 1;
    const AVCodecParameters* par = m_from.params;
    if (par && par->codec_type == AVMEDIA_TYPE_VIDEO) {
        cost.picture = PictureBytes(par);
        cost.threads = m_threads > 0 ? m_threads : StreamDecoder::AutoThreads();
    } else {
        cost.fixed = kSoundDecoderBytes;
    }
    return cost;
}

HRESULT StreamLease::Ensure(StreamDecoder* decoder, std::string* message) {
    if (decoder->IsOpen()) return S_OK;
    if (m_from.probed && (m_from.probed->Changed() || !m_from.probed->StillSame())) {
        if (message) *message = "the file changed after it was opened";
        return MOX_E_MEDIA;
    }
    StreamPool::Entry* entry = m_member.Get();
    const PoolCost wanted = Wanted();
    // Reserve counts the entry as open before the decoder is, and may grant fewer threads than
    // wanted, so the grant has to reach SetThreads before Open.
    const int threads = m_pool ? m_pool->Reserve(entry, wanted) : wanted.threads;
    const bool video = wanted.picture > 0;
    decoder->SetThreads(video ? threads : 1);
    HRESULT hr = E_FAIL;
    for (int attempt = 0; attempt < kOpenTries; ++attempt) {
        hr = decoder->Open(m_from.source, m_from.index, m_from.params, m_from.counters, message);
        const bool noDescriptor = hr == HRESULT_FROM_WIN32(ERROR_TOO_MANY_OPEN_FILES);
        // Only a lack of descriptors is worth another try; any other result, success included,
        // ends the loop, as does a pool with nothing left to let go.
        if (!noDescriptor || !m_pool || !m_pool->LetGoOne(entry)) break;
    }
    if (FAILED(hr)) {
        // An empty cost takes the reservation back. Left in place, it would keep counting against
        // the bounds, and the next Reserve would return early as if the decoder were open.
        if (m_pool) m_pool->Update(entry, PoolCost{});
        return hr;
    }
    ++m_opens;
    if (m_from.counters) m_from.counters->opens.fetch_add(1, std::memory_order_relaxed);
    return S_OK;
}

}  // namespace moxrt::media
