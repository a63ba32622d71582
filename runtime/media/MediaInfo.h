// The media information of an opened file as property sets: the flat keys of the first
// video and first audio stream, and one entry per stream under "<kSource_Stream>_<i>".
#pragma once
#include "media/FileProbe.h"
#include "mox/IMoxProperties.h"
#include "mox/MoxPtr.h"

namespace moxrt::media {

/// A fresh property set, or null when none can be created.
CMoxComPtr<IMoxProperties> NewPropertySet();

/// Writes one stream's keys (kStream_Type and its codec and format keys).
HRESULT WriteStreamInfo(const StreamDesc& stream, IMoxProperties* out);
/// Builds the media information of a file; *streams receives one set per stream.
HRESULT BuildMediaInfo(const FileDesc& file, CMoxComPtr<IMoxProperties>* info,
                       std::vector<CMoxComPtr<IMoxProperties>>* streams);
/// The entry key of stream i: "<text of kSource_Stream>_<i>".
std::wstring StreamEntryKey(int index);

}  // namespace moxrt::media
