// CMoxSourceTimeline: opening the path set by the host. A fresh media reader per
// attempt, the per-stream way first and the flat way as fallback, then the reader
// goes to both renders. A folder opens as timelapse with the timeline's settings.
#include <cwchar>
#include "MoxSourcePublish.h"
#include "MoxSourceStreams.h"
#include "MoxSourceTimeline.h"
#include "mox/MoxCommon.h"
#include "mox/MoxGuids.h"
#include "mox/MoxKeys.h"

namespace {
HRESULT CreateReader(CMoxComPtr<IMoxMediaReader>* reader) {
    const HRESULT hr = MoxCommon::GetInterface(CLSID_MoxMediaReader, nullptr, 0, IID_IMoxMediaReader,
                                               reader->OutVoid());
    if (FAILED(hr)) reader->Reset();
    return FAILED(hr) ? hr : (*reader ? S_OK : E_FAIL);
}
}  // namespace

// Each attempt leaves why it failed under kSource_LastOpenError ("" when it opened), so a
// host has the reason without reading the log.
HRESULT CMoxSourceTimeline::OpenFile() {
    if (!m_pStore) return E_UNEXPECTED;
    m_trim = TrimOrigin{};  // the trim belonged to the file opened before
    m_pStore->SetString(MoxKey::Source::kSource_LastOpenError, L"");
    HRESULT hr = OpenPerStream(m_strFileName);
    if (FAILED(hr)) hr = OpenFlat(m_strFileName);
    if (FAILED(hr)) KeepOpenError(hr, L"");  // after a success the key stays ""
    return hr;
}

// The reader's words when it gave some; otherwise (or when none was kept yet) the result code.
void CMoxSourceTimeline::KeepOpenError(HRESULT hr, const std::wstring& reason) {
    wchar_t kept[2] = {};
    if (reason.empty() && SUCCEEDED(m_pStore->GetString(MoxKey::Source::kSource_LastOpenError, kept, 2)) && kept[0])
        return;
    wchar_t code[48];
    std::swprintf(code, 48, L"cannot open the file (0x%08X)", static_cast<unsigned>(hr));
    m_pStore->SetString(MoxKey::Source::kSource_LastOpenError, reason.empty() ? code : reason.c_str());
}

HRESULT CMoxSourceTimeline::OpenReader(IMoxMediaReader* reader, const std::wstring& path) {
    CMoxComPtr<IMoxProperties> readerProps;
    if (SUCCEEDED(reader->QueryInterface(IID_IMoxProperties, readerProps.OutVoid())) && readerProps)
        CopyReaderSettings(readerProps.Get(), IsDirectory(path.c_str()));
    return reader->Open(path.c_str());
}

HRESULT CMoxSourceTimeline::OpenPerStream(const std::wstring& path) {
    CMoxComPtr<IMoxMediaReader> reader;
    HRESULT hr = CreateReader(&reader);
    if (FAILED(hr)) return hr;
    hr = OpenReader(reader.Get(), path);
    if (FAILED(hr)) return hr;
    CMoxComPtr<IMoxProperties> info;
    reader->GetMediaInfo(info.Out());  // only the object counts here
    if (!info) return E_FAIL;
    PublishStreams(info.Get());
    return AttachToRenders(reader.Get());
}

HRESULT CMoxSourceTimeline::OpenFlat(const std::wstring& path) {
    ResetSourceProperties();
    CMoxComPtr<IMoxMediaReader> reader;
    if (FAILED(CreateReader(&reader))) return E_FAIL;
    HRESULT hr = OpenReader(reader.Get(), path);
    if (FAILED(hr)) {
        LogOpenFailure(hr, reader.Get());
        KeepOpenError(hr, moxsource::LastErrorText(reader.Get()));
        return hr;
    }
    CMoxComPtr<IMoxProperties> info;
    hr = reader->GetMediaInfo(info.Out());
    if (FAILED(hr)) return hr;
    if (!info) return E_FAIL;
    moxsource::CMoxSourcePublisher(m_pStore).PublishFlat(info.Get());
    return AttachToRenders(reader.Get());
}

// The video render's answer does not count: a file without video still opens.
HRESULT CMoxSourceTimeline::AttachToRenders(IMoxMediaReader* reader) {
    m_videoRender.AttachReader(CMoxComPtr<IMoxMediaReader>(reader));
    return m_audioRender.AttachReader(CMoxComPtr<IMoxMediaReader>(reader));
}

void CMoxSourceTimeline::PublishStreams(IMoxProperties* info) {
    moxsource::CMoxSourcePublisher(m_pStore).PublishPerStream(info);
}

void CMoxSourceTimeline::ResetSourceProperties() { moxsource::CMoxSourcePublisher(m_pStore).Reset(); }

void CMoxSourceTimeline::CopyReaderSettings(IMoxProperties* readerProps, bool folder) {
    namespace T = MoxKey::Timelapse;
    IMoxProperties* self = static_cast<IMoxProperties*>(this);
    self->CopyValueTo(readerProps, MoxKey::Source::kSource_AutoRotate, 0);
    self->CopyValueTo(readerProps, MoxKey::Source::kSource_Deinterlace, 0);
    if (!folder) return;
    for (const wchar_t* key : {T::kFileList, T::kSequenceMode, T::kImageType, T::kFramerate, T::kSize, T::kCache})
        self->CopyValueTo(readerProps, key, 0);
}

bool CMoxSourceTimeline::IsDirectory(const wchar_t* path) {
    if (!path) return false;
    std::wstring onDisk = path;
    CMoxComPtr<IMoxFileUtil> util;
    if (SUCCEEDED(MoxCommon::GetInterface(CLSID_MoxFileUtil, nullptr, 0, IID_IMoxFileUtil, util.OutVoid())) && util) {
        std::wstring converted;
        if (SUCCEEDED(util->ConvertPath(std::wstring(path), &converted))) onDisk = converted;
    }
    const DWORD attributes = GetFileAttributesW(onDisk.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}
