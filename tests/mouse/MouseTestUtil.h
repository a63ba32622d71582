// Helpers of the screen-recording tests: a temporary folder per test executable, the
// files ffmpeg made for them, the default recording written once per container, and
// opening its streams.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include "../support/TempDir.h"
#include "../support/TestFixture.h"
#include "../support/TestText.h"
#include "Recording.h"
#include "mox/IMoxMedia.h"
#include "mox/IMoxProperties.h"
#include "mox/MoxCommon.h"
#include "mox/MoxGuids.h"
#include "mox/MoxKeys.h"
#include "mox/MoxPtr.h"

namespace mousetest {

/// Bytes of a path (UTF-8, or any bytes) as the wide text the platform turns back into them.
using moxtest::Wide;

/// A folder unique to this run of the program, removed at exit. Never named by the process
/// id alone: ids come back (quickly under Wine), and a folder a run could not remove would
/// hand its files to the next.
inline const std::filesystem::path& TempDir() {
    static const moxtest::TempDir dir;
    return dir.Path();
}

/// A file the mouse fixtures hold (made by make_fixtures.sh before the tests run).
inline std::string Fixture(const std::string& name) { return moxtest::FixtureIn("mouse", name); }

/// The default recording as "recording.mkv" or "recording.mp4", written on first use.
inline std::string Recording(const std::string& extension) {
    static std::map<std::string, std::string> made;
    auto it = made.find(extension);
    if (it != made.end()) return it->second;
    std::string path = (TempDir() / ("recording." + extension)).string();
    std::string error;
    EXPECT_TRUE(moxrec::MakeRecording(path, moxrec::DefaultRecording(), &error)) << error;
    return made[extension] = path;
}

inline CMoxComPtr<IMoxMediaReader> OpenReader(const std::string& path) {
    CMoxComPtr<IMoxMediaReader> reader;
    MoxCommon::GetInterface(CLSID_MoxMediaReader, nullptr, 0, IID_IMoxMediaReader, reader.OutVoid());
    if (reader && reader->Open(Wide(path).c_str()) < 0) reader.Reset();
    return reader;
}

inline std::int32_t InfoInt(IMoxMediaReader* reader, int index, const wchar_t* key, std::int32_t fallback = -99) {
    CMoxComPtr<IMoxProperties> info;
    std::int32_t value = fallback;
    if (reader->GetStreamInfo(index, info.Out()) >= 0) info->GetInt(key, &value);
    return value;
}

inline int FindStream(IMoxMediaReader* reader, std::int32_t type) {
    for (int i = 0; i < reader->GetStreamCount(); ++i)
        if (InfoInt(reader, i, MoxKey::Codec::Stream::kStream_Type) == type) return i;
    return -1;
}

inline CMoxComPtr<IMoxMediaStream> OpenMouseStream(IMoxMediaReader* reader) {
    CMoxComPtr<IMoxMediaStream> stream;
    int index = FindStream(reader, MoxStreamType::kStreamType_Mouse);
    if (index >= 0) reader->GetStream(index, stream.Out());
    return stream;
}

}  // namespace mousetest
