// The preview object (CLSID_MoxPreview): one probed file, with keyframe thumbnails,
// sound peaks and the start timecode made on demand from their own demux contexts.
#pragma once
#include <memory>
#include <mutex>
#include <string>
#include "media/FileProbe.h"
#include "media/MediaInput.h"
#include "mox/IMoxPreview.h"
#include "mox/MoxComObject.h"
#include "preview/KeyframeDecoder.h"

namespace moxrt::preview {

class CMoxPreview final : public MoxComObject<CMoxPreview, IMoxPreview> {
public:
    CMoxPreview() = default;
    void* Answer(REFIID iid);

    HRESULT Open(const wchar_t* path) override;
    HRESULT GetLastErrorText(wchar_t* buffer, std::uint32_t count) override;
    HRESULT GetInfo(MoxPreviewInfo* out) override;
    HRESULT GetThumbnails(const std::int64_t* times, std::int32_t count, std::int32_t width, std::int32_t height,
                          std::uint8_t* bgra, std::int32_t stride, std::int64_t* shown) override;
    HRESULT GetPeaks(std::int64_t start, std::int64_t end, std::int32_t buckets, MoxPeak* out) override;
    HRESULT GetTimecode(wchar_t* buffer, std::uint32_t count) override;

private:
    friend class MoxComObject<CMoxPreview, IMoxPreview>;
    ~CMoxPreview() = default;
    HRESULT Fail(HRESULT hr, const std::string& message);
    HRESULT OpenFile(const std::string& path);
    HRESULT MakeThumbnails(const std::int64_t* times, std::int32_t count, std::int32_t width, std::int32_t height,
                           std::uint8_t* bgra, std::int32_t stride, std::int64_t* shown);
    HRESULT MakePeaks(std::int64_t start, std::int64_t end, std::int32_t buckets, MoxPeak* out);
    const AVCodecParameters* Params(int index) const;

    std::mutex m_lock;  // guards every field; each call holds it throughout
    media::MediaSource m_source;
    std::unique_ptr<media::MediaInput> m_probe;  // codec parameters for the decoders
    media::FileDesc m_file;
    MoxPreviewInfo m_info{};
    std::string m_timecode;
    std::unique_ptr<KeyframeDecoder> m_keyframes;
    std::wstring m_error;
};

}  // namespace moxrt::preview
