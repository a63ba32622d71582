// The reader's life cycle: Open probes once and describes the file; every GetStream
// opens a new, independent stream object from that description.
#include "media/MediaReader.h"
#include <cwchar>
#include <filesystem>
#include "compat/path.h"
#include "compat/text.h"
#include "core/ClassTable.h"
#include "media/MediaInfo.h"
#include "media/MediaStreams.h"
#include "media/StreamPool.h"
#include "media/Timecode.h"
#include "media/TimelapseImages.h"
#include "media/WebpAnimation.h"
#include "mox/MoxGuard.h"
#include "mox/MoxGuids.h"
#include "mox/MoxLogger.h"
#include "mox/MoxResults.h"

namespace moxrt::media {

// Builds a key such as "MediaReader.Stream_2.Seeks" for stream 2 and the name "Seeks". The whole
// key, terminator included, has to fit in 128 wide characters, so names must stay short.
std::wstring CounterKey(int stream, const wchar_t* name) {
    wchar_t key[128] = {};
    std::swprintf(key, 128, L"MediaReader.Stream_%d.%ls", stream, name);
    return key;
}

HRESULT CMoxMediaReader::Create(REFIID iid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    return MoxGuarded([&] {
        CMoxComPtr<CMoxMediaReader> reader = CMoxComPtr<CMoxMediaReader>(new CMoxMediaReader());
        reader->m_pStore = NewPropertySet();
        // The property set must exist before the reader is handed out: Open reads the picture and
        // timelapse settings from it and BeforeRead writes the counters into it, neither with a
        // null check.
        if (!reader->m_pStore) return E_OUTOFMEMORY;
        return reader->QueryInterface(iid, out);
    });
}

// Maps an interface id to the matching base pointer. IUnknown goes through the IMoxMediaReader
// base because the class has more than one interface base; one fixed choice keeps the object's COM
// identity the same pointer on every query.
void* CMoxMediaReader::Answer(REFIID iid) {
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IMoxMediaReader))
        return static_cast<IMoxMediaReader*>(this);
    if (IsEqualIID(iid, IID_IMoxProperties)) return static_cast<IMoxProperties*>(this);
    return nullptr;
}

// The common exit of a failed open: stores the text, drops whatever was open and returns hr, so
// callers can write "return Fail(...)". Expects m_lock to be held. A non-empty path is appended,
// as in "not a readable image (/a/b.jpg)".
HRESULT CMoxMediaReader::Fail(HRESULT hr, const std::string& message, const std::string& path) {
    std::wstring text = compat::FromUtf8(message + (path.empty() ? "" : " (" + path + ")"));
    // The caller reports the failure (the source timeline logs it at error level): this
    // line only traces it.
    MOX_LOG(MoxLogLevel::kInfo, L"media reader: %s [0x%x]", text.c_str(), static_cast<unsigned>(hr));
    // The text goes into m_shared, which Reset leaves alone, so GetLastErrorText still finds it
    // after the failure.
    m_shared->SetError(text);
    Reset();
    return hr;
}

// Forgets the published file but not m_shared, m_enables or m_source. Streams already handed out
// are not touched: each holds its own copy of its StreamOpenArgs, with shared references to what
// it uses.
void CMoxMediaReader::Reset() {
    m_bOpen = m_bTimelapse = false;
    m_probed.reset();
    m_file = FileDesc{};
    m_stills.clear();
    m_pInfo.Reset();
    m_streamInfo.clear();
}

// Drops the previous file first, so a failed open leaves no file open rather than the old one. The
// lock is held for the whole probe; other calls that take it wait until the open is done.
HRESULT CMoxMediaReader::Open(const wchar_t* path) {
    return MoxGuarded([&] {
        std::lock_guard<std::mutex> hold(m_lock);
        Reset();
        if (!path || !*path) return Fail(E_INVALIDARG, "no path given", "");
        std::string utf8 = compat::ToUtf8(path);
        // Read before the file is looked up, because the settings are part of the key in
        // ProbedFiles. A later change to the keys has no effect until the next Open.
        m_picture = ReadPictureSettings(m_pStore.Get());
        // With an error code, is_directory returns false instead of throwing, so a missing path
        // goes to OpenFile and is reported there.
        std::error_code ec;
        // The path as UTF-8 on every system (a narrow path is read in the ANSI code page on Windows).
        return std::filesystem::is_directory(compat::PathFromUtf8(utf8), ec) ? OpenFolder(utf8) : OpenFile(utf8);
    });
}

// The last step of every successful open, and the one place that sets m_bOpen. Each open gets a
// new ReaderShared sized to its streams, so streams of an earlier open keep counting and reporting
// into their own. The remembered EnableStream calls are replayed on it in call order.
HRESULT CMoxMediaReader::Publish(std::shared_ptr<const ProbedFile> probed) {
    auto shared = std::make_shared<ReaderShared>(probed->file.streams.size());
    for (const auto& [type, enable] : m_enables) shared->Enable(type, enable);
    m_shared = shared;
    m_file = probed->file;
    m_pInfo = probed->info;
    m_streamInfo = probed->streamInfo;
    // Moved last, since the lines above still read through probed.
    m_probed = std::move(probed);
    m_bOpen = true;
    return S_OK;
}

// A file probed before by any reader of the process (the same identity: path, device,
// inode, size, modification time) is described from what that probe found.
HRESULT CMoxMediaReader::OpenFile(const std::string& path) {
    m_source = MediaSource{path, nullptr};
    // Taken before any content is read, so comparing it with identity.Now() after the probe covers
    // the whole time the file was being read.
    const cache::FileIdentity identity = cache::FileIdentity::Of(path);
    if (identity.Readable())
        if (auto known = ProbedFiles::Process().Find(identity, m_picture)) return Publish(std::move(known));
    // FFmpeg 5.1 reads a still WebP but not an animated one: libwebp reads those.
    if (IsAnimatedWebp(path)) return ProbeWebpAnimation(path, identity);
    return Probe(path, identity);
}

HRESULT CMoxMediaReader::ProbeWebpAnimation(const std::string& path, const cache::FileIdentity& identity) {
    auto probed = std::make_shared<ProbedFile>();
    std::string message;
    HRESULT hr = DescribeWebpAnimation(path, &probed->file, &message);
    if (FAILED(hr)) return Fail(hr, message, path);
    probed->identity = identity;
    probed->picture = m_picture;
    // One null entry per stream keeps params[index] in GetStream within bounds.
    probed->params.resize(probed->file.streams.size());  // none: libwebp needs no codec parameters
    hr = BuildMediaInfo(probed->file, &probed->info, &probed->streamInfo);
    if (FAILED(hr)) return Fail(hr, "cannot build the media information", path);
    if (identity.Readable() && identity.Now() == identity) ProbedFiles::Process().Keep(probed);
    return Publish(std::move(probed));
}

// Describes the file through FFmpeg: opens it, lists its streams, tries the first picture of each
// video stream, copies the codec parameters and publishes the result. The demux context closes on
// return, so nothing published may point into it.
HRESULT CMoxMediaReader::Probe(const std::string& path, const cache::FileIdentity& identity) {
    MediaInput input;
    std::string message;
    HRESULT hr = input.Open(m_source, true, &message);
    // No descriptor left: the streams the pool keeps open give way to the probe.
    for (int tries = 0; hr == HRESULT_FROM_WIN32(ERROR_TOO_MANY_OPEN_FILES) && tries < 4; ++tries) {
        // Ends the retries when the pool has nothing to give up. At most four retries follow the
        // first attempt, five opens in all.
        if (!StreamPool::Process().LetGoOne(nullptr)) break;
        hr = input.Open(m_source, true, &message);
    }
    if (FAILED(hr)) return Fail(hr, message, path);
    FileDesc file = DescribeFile(input.Get(), m_picture);
    // A negative index means there is no such stream, so a file holding only other kinds, such as
    // a lone mouse track, is refused.
    if (file.firstVideo < 0 && file.firstAudio < 0) return Fail(MOX_E_MEDIA, "no video or audio stream", path);
    file.timecode = StartTimecode(m_source, input.Get());
    for (StreamDesc& d : file.streams) {
        if (d.type != MoxStreamType::kStreamType_Video) continue;
        // A failure here does not by itself refuse the file, except for a still image's first
        // video stream, handled below; other streams stay listed.
        const bool readable = ReadFirstPicture(m_source, m_picture, file, &d);
        // A still is its one picture: a file that only looks like an image (a JPEG
        // marker and then junk) is not one.
        if (!readable && file.fileType == FileType::kStillImage && d.index == file.firstVideo)
            return Fail(MOX_E_MEDIA, "not a readable image", path);
        if (d.duration == 0 && file.fileType != FileType::kStillImage) CountPictures(input.Get(), &d);
    }
    auto probed = std::make_shared<ProbedFile>();
    probed->identity = identity;
    probed->picture = m_picture;
    for (unsigned i = 0; i < input.Get()->nb_streams; ++i) {
        // The vector owns the new parameters before they are checked, so an early return frees
        // them. Entries follow the container's stream order, because GetStream uses one index for
        // both params and the stream descriptions.
        probed->params.emplace_back(avcodec_parameters_alloc());
        if (!probed->params.back() ||
            avcodec_parameters_copy(probed->params.back().get(), input.Get()->streams[i]->codecpar) < 0)
            return Fail(E_OUTOFMEMORY, "cannot keep the codec parameters", path);
    }
    hr = BuildMediaInfo(file, &probed->info, &probed->streamInfo);
    if (FAILED(hr)) return Fail(hr, "cannot build the media information", path);
    // Moved only now: BuildMediaInfo above still needed the description.
    probed->file = std::move(file);
    // Kept for the next readers only when the file was read from the start to the end of
    // its probe as the file it was before (not one being replaced meanwhile).
    if (identity.Readable() && identity.Now() == identity) ProbedFiles::Process().Keep(probed);
    return Publish(std::move(probed));
}

// Lists the stills and opens them once, without counters, to describe the single stream. That
// probe object is dropped on return; m_stills and m_timelapse stay, and GetStream opens a fresh
// TimelapseImages from them for each request.
HRESULT CMoxMediaReader::OpenFolder(const std::string& path) {
    m_source = MediaSource{path, nullptr};
    m_timelapse = ReadTimelapseSettings(m_pStore.Get());
    m_timelapse.picture = m_picture;
    std::string message;
    HRESULT hr = ListTimelapseFiles(path, m_timelapse, &m_stills, &message);
    TimelapseImages probe;
    if (SUCCEEDED(hr)) hr = probe.Open(m_stills, m_timelapse, nullptr, &message);
    if (FAILED(hr)) return Fail(hr, message, path);
    auto folder = std::make_shared<ProbedFile>();  // a folder's own: not kept for other readers
    FileDesc& file = folder->file;
    file.streams.push_back(probe.Describe());
    file.fileType = FileType::kTimelapse;
    file.firstVideo = 0;
    file.containerFourCC = 0;
    hr = BuildMediaInfo(file, &folder->info, &folder->streamInfo);
    if (FAILED(hr)) return Fail(hr, "cannot build the media information", path);
    // Must be set for a folder: its params list is empty, and GetStream relies on this flag to
    // branch off before indexing it.
    m_bTimelapse = true;
    return Publish(std::move(folder));
}

HRESULT CMoxMediaReader::GetLastErrorText(wchar_t* buffer, std::uint32_t count) {
    if (!buffer || count == 0) return E_INVALIDARG;
    return MoxGuarded([&] {
        // The shared state is fetched under the lock and read outside it; the local reference
        // keeps it alive if another Open replaces m_shared meanwhile.
        std::shared_ptr<ReaderShared> shared;
        {
            std::lock_guard<std::mutex> hold(m_lock);
            shared = m_shared;
        }
        std::wstring text = shared->Error();
        // Longer text is cut and still terminated: with count 5, "no path given" becomes "no p"
        // plus the terminator.
        std::size_t n = std::min<std::size_t>(text.size(), count - 1);
        std::wmemcpy(buffer, text.data(), n);
        buffer[n] = L'\0';
        return S_OK;
    });
}

HRESULT CMoxMediaReader::GetMediaInfo(IMoxProperties** out) {
    if (!out) return E_POINTER;
    std::lock_guard<std::mutex> hold(m_lock);
    *out = m_pInfo.Get();
    // Null when no file is open. Otherwise the caller gets its own reference, added under the lock
    // so that a concurrent Close cannot release the set first.
    if (!*out) return E_FAIL;
    (*out)->AddRef();
    return S_OK;
}

HRESULT CMoxMediaReader::Close() {
    std::lock_guard<std::mutex> hold(m_lock);
    Reset();
    return S_OK;
}

// Applies to the current file at once and is remembered for later opens, so it may be called
// before Open.
HRESULT CMoxMediaReader::EnableStream(std::int32_t streamType, std::int32_t enable) {
    return MoxGuarded([&] {
        std::lock_guard<std::mutex> hold(m_lock);
        m_enables.emplace_back(streamType, enable != 0);
        // Bounds the list: the 65th call drops the first, which is then no longer replayed at the
        // next open.
        if (m_enables.size() > 64) m_enables.erase(m_enables.begin());
        m_shared->Enable(streamType, enable != 0);
        return S_OK;
    });
}

std::int32_t CMoxMediaReader::GetStreamCount() {
    std::lock_guard<std::mutex> hold(m_lock);
    return static_cast<std::int32_t>(m_streamInfo.size());
}

HRESULT CMoxMediaReader::GetStreamInfo(std::int32_t index, IMoxProperties** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    std::lock_guard<std::mutex> hold(m_lock);
    // With no file open the list is empty, so every index is refused.
    if (index < 0 || static_cast<std::size_t>(index) >= m_streamInfo.size()) return E_INVALIDARG;
    *out = m_streamInfo[static_cast<std::size_t>(index)].Get();
    (*out)->AddRef();
    return S_OK;
}

// Fills StreamOpenArgs from the published file and hands them to the creator for the stream's
// kind. Each call makes a separate stream, even for the same index.
HRESULT CMoxMediaReader::GetStream(std::int32_t index, IMoxMediaStream** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    return MoxGuarded([&] {
        std::lock_guard<std::mutex> hold(m_lock);
        if (!m_bOpen) return Fail(E_FAIL, "no file is open", "");
        if (index < 0 || static_cast<std::size_t>(index) >= m_file.streams.size()) {
            // Sets the text directly instead of calling Fail, which would also close the file; a
            // bad request leaves the reader open. The refusals below do the same.
            m_shared->SetError(L"no stream " + std::to_wstring(index));
            return E_INVALIDARG;
        }
        StreamOpenArgs args;
        args.source = m_source;
        args.desc = m_file.streams[static_cast<std::size_t>(index)];
        // Only video and audio need a usable decoder here; mouse tracks pass whatever their state,
        // and a timelapse reports its own failures when its images open.
        if ((args.desc.type == MoxStreamType::kStreamType_Video ||
             args.desc.type == MoxStreamType::kStreamType_Audio) &&
            args.desc.state == CodecState::kUnusable && !m_bTimelapse) {
            m_shared->SetError(compat::FromUtf8("no decoder for " + args.desc.name + " (" + m_source.path + ")"));
            return MOX_E_MEDIA;
        }
        args.timeZero = m_file.timeZero;
        args.shared = m_shared;
        args.info = m_streamInfo[static_cast<std::size_t>(index)];
        args.picture = m_picture;
        if (m_bTimelapse) {
            auto images = std::make_unique<TimelapseImages>();
            std::string message;
            // Counters(0) because a folder publishes exactly one stream.
            HRESULT hr = images->Open(m_stills, m_timelapse, m_shared->Counters(0), &message);
            if (FAILED(hr)) {
                m_shared->SetError(compat::FromUtf8(message));
                return hr;
            }
            return CreateTimelapseStream(args, std::move(images), out);
        }
        // A borrowed pointer into m_probed, valid during the create call because m_lock keeps
        // Reset away.
        args.params = m_probed->params[static_cast<std::size_t>(index)].get();
        args.probed = m_probed->identity.path.empty() ? nullptr : m_probed;
        // Tested before the stream type, since this file's params entries are null and libwebp
        // does the decoding.
        if (m_file.webpAnimation) return CreateWebpAnimationStream(args, out);
        if (args.desc.type == MoxStreamType::kStreamType_Video) return CreateVideoStream(args, out);
        if (args.desc.type == MoxStreamType::kStreamType_Audio) return CreateAudioStream(args, out);
        if (args.desc.type == MoxStreamType::kStreamType_Mouse) return CreateMouseStream(args, out);
        m_shared->SetError(L"stream " + std::to_wstring(index) + L" is neither video, audio nor mouse data");
        return E_FAIL;
    });
}

// Copies the streams' counters into the property set, so the values are as fresh as the last call.
// Each counter is loaded separately; while streams are working, the seven figures of one stream
// may belong to slightly different moments.
void CMoxMediaReader::BeforeRead() {
    std::lock_guard<std::mutex> hold(m_lock);
    for (std::size_t i = 0; i < m_shared->StreamCount(); ++i) {
        const StreamCounters& c = *m_shared->Counters(i);
        int s = static_cast<int>(i);
        m_pStore->SetInt64(CounterKey(s, L"Seeks").c_str(), c.seeks.load());
        m_pStore->SetInt64(CounterKey(s, L"Packets").c_str(), c.packets.load());
        m_pStore->SetInt64(CounterKey(s, L"Decoded").c_str(), c.decoded.load());
        m_pStore->SetInt64(CounterKey(s, L"Converted").c_str(), c.converted.load());
        m_pStore->SetInt64(CounterKey(s, L"Cached").c_str(), c.cached.load());
        m_pStore->SetInt64(CounterKey(s, L"ReadAhead").c_str(), c.readAhead.load());
        m_pStore->SetInt64(CounterKey(s, L"Opens").c_str(), c.opens.load());
    }
}

}  // namespace moxrt::media

namespace moxrt {
HRESULT CreateMediaReader(REFIID iid, void** out) { return media::CMoxMediaReader::Create(iid, out); }
}  // namespace moxrt
