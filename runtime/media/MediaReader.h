// The media reader: opens a local media file (any container FFmpeg demuxes) or a folder
// of stills as a timelapse, publishes its media information, and hands out one stream
// object per request, each with its own demux context.
#pragma once
#include <memory>
#include <mutex>
#include <vector>
#include "media/FileProbe.h"
#include "media/ForwardingProperties.h"
#include "media/MediaInput.h"
#include "media/ProbedFiles.h"
#include "media/ReaderShared.h"
#include "media/TimelapseList.h"
#include "mox/IMoxMedia.h"
#include "mox/MoxComObject.h"

namespace moxrt::media {

/// Keys under which the reader's own property set shows its work counts (long long):
/// "MediaReader.Stream_<i>.Seeks", ".Packets", ".Decoded", ".Converted".
std::wstring CounterKey(int stream, const wchar_t* name);

class CMoxMediaReader final : public MoxComObject<CMoxMediaReader, IMoxMediaReader, CMoxForwardingProperties> {
public:
    /// Creates the reader with its own (empty) property set.
    static HRESULT Create(REFIID iid, void** out);

    void* Answer(REFIID iid);

    HRESULT Open(const wchar_t* path) override;
    HRESULT GetLastErrorText(wchar_t* buffer, std::uint32_t count) override;
    HRESULT GetMediaInfo(IMoxProperties** out) override;
    HRESULT Close() override;
    HRESULT EnableStream(std::int32_t streamType, std::int32_t enable) override;
    std::int32_t GetStreamCount() override;
    HRESULT GetStreamInfo(std::int32_t index, IMoxProperties** out) override;
    HRESULT GetStream(std::int32_t index, IMoxMediaStream** out) override;

protected:
    void BeforeRead() override;

private:
    CMoxMediaReader() = default;
    HRESULT OpenFile(const std::string& path);
    HRESULT ProbeWebpAnimation(const std::string& path, const cache::FileIdentity& identity);
    HRESULT Probe(const std::string& path, const cache::FileIdentity& identity);
    HRESULT OpenFolder(const std::string& path);
    HRESULT Publish(std::shared_ptr<const ProbedFile> probed);
    HRESULT Fail(HRESULT hr, const std::string& message, const std::string& path);
    void Reset();

    std::mutex m_lock;  // guards every field below; never held while calling out to a host
    std::shared_ptr<ReaderShared> m_shared = std::make_shared<ReaderShared>(0);
    std::vector<std::pair<std::int32_t, bool>> m_enables;  // EnableStream calls, kept across opens
    MediaSource m_source;
    // What the file publishes, shared with every reader of the same file (probed once).
    std::shared_ptr<const ProbedFile> m_probed;
    FileDesc m_file;
    bool m_bOpen = false, m_bTimelapse = false;
    TimelapseSettings m_timelapse;
    PictureSettings m_picture;  // read from the reader's own keys at each Open
    std::vector<std::string> m_stills;
    CMoxComPtr<IMoxProperties> m_pInfo;  // the probed file's, or the folder's own
    std::vector<CMoxComPtr<IMoxProperties>> m_streamInfo;
};

}  // namespace moxrt::media
