// Helpers of the reader tests: fixture paths, opening readers through the class table,
// finding streams, reading raw reference bytes, picture comparison and work counts.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#include "../support/TestFixture.h"
#include "../support/TestText.h"
#include "mox/IMoxMedia.h"
#include "mox/IMoxProperties.h"
#include "mox/MoxCommon.h"
#include "mox/MoxGuids.h"
#include "mox/MoxKeys.h"
#include "mox/MoxLogger.h"
#include "mox/MoxPtr.h"

namespace mediatest {

inline std::string Fixture(const std::string& name) { return moxtest::FixtureIn("media", name); }

/// Bytes of a path (UTF-8, or any bytes) as the wide text the platform turns back into them.
using moxtest::Wide;

inline CMoxComPtr<IMoxMediaReader> NewReader() {
    CMoxComPtr<IMoxMediaReader> reader;
    MoxCommon::GetInterface(CLSID_MoxMediaReader, nullptr, 0, IID_IMoxMediaReader, reader.OutVoid());
    return reader;
}

/// A reader with the fixture open; *hr receives Open's result.
inline CMoxComPtr<IMoxMediaReader> OpenFixture(const std::string& name, HRESULT* hr = nullptr) {
    CMoxComPtr<IMoxMediaReader> reader = NewReader();
    HRESULT r = reader ? reader->Open(Wide(Fixture(name)).c_str()) : E_FAIL;
    if (hr) *hr = r;
    return reader;
}

inline std::int32_t StreamType(IMoxMediaReader* reader, int index) {
    CMoxComPtr<IMoxProperties> info;
    std::int32_t type = -1;
    if (reader->GetStreamInfo(index, info.Out()) >= 0) info->GetInt(MoxKey::Codec::Stream::kStream_Type, &type);
    return type;
}

/// Index of the n-th stream of a type, or -1.
inline int StreamIndex(IMoxMediaReader* reader, std::int32_t type, int nth = 0) {
    for (int i = 0; i < reader->GetStreamCount(); ++i)
        if (StreamType(reader, i) == type && nth-- == 0) return i;
    return -1;
}

inline CMoxComPtr<IMoxMediaStream> OpenStream(IMoxMediaReader* reader, std::int32_t type, int nth = 0) {
    CMoxComPtr<IMoxMediaStream> stream;
    int index = StreamIndex(reader, type, nth);
    if (index >= 0) reader->GetStream(index, stream.Out());
    return stream;
}

inline std::vector<std::uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

/// PSNR over the B, G and R bytes of two BGRA pictures of the same size.
inline double Psnr(const std::uint8_t* a, const std::uint8_t* b, std::size_t pixels) {
    double sum = 0;
    for (std::size_t i = 0; i < pixels; ++i)
        for (int c = 0; c < 3; ++c) {
            double d = static_cast<double>(a[i * 4 + c]) - b[i * 4 + c];
            sum += d * d;
        }
    double mse = sum / (pixels * 3.0);
    return mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

/// A work count the reader shows in its own property set.
inline std::int64_t Count(IMoxMediaReader* reader, int stream, const wchar_t* name) {
    CMoxComPtr<IMoxProperties> props;
    if (reader->QueryInterface(IID_IMoxProperties, props.OutVoid()) < 0) return -1;
    std::wstring key = L"MediaReader.Stream_" + std::to_wstring(stream) + L"." + name;
    std::int64_t value = -1;
    props->GetInt64(key.c_str(), &value);
    return value;
}

inline std::wstring LastError(IMoxMediaReader* reader) {
    wchar_t text[260] = {};
    reader->GetLastErrorText(text, 260);
    return text;
}

struct LogLine {
    std::int32_t level;
    std::wstring text;
};

inline void CollectLine(void* context, std::int32_t level, const wchar_t* text, const wchar_t*, std::int32_t) {
    static_cast<std::vector<LogLine>*>(context)->push_back({level, text});
}

/// The log lines written while it lives (or until Stop).
class LogCapture {
public:
    LogCapture() { MoxSetLogSink(&CollectLine, &m_lines); }
    ~LogCapture() { Stop(); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;
    void Stop() { MoxSetLogSink(nullptr, nullptr); }
    const std::vector<LogLine>& Lines() const { return m_lines; }
    /// How many lines hold `part`.
    std::size_t Count(const wchar_t* part) const {
        return static_cast<std::size_t>(std::count_if(m_lines.begin(), m_lines.end(), [&](const LogLine& line) {
            return line.text.find(part) != std::wstring::npos;
        }));
    }

private:
    std::vector<LogLine> m_lines;
};

}  // namespace mediatest
