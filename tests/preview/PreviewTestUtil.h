// Helpers of the preview tests: fixture paths, a preview object open on a fixture, and
// raw reference files written by ffmpeg.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#include "../support/TestFixture.h"
#include "../support/TestText.h"
#include "mox/IMoxPreview.h"
#include "mox/MoxCommon.h"
#include "mox/MoxGuids.h"
#include "mox/MoxPtr.h"

namespace previewtest {

inline std::string Fixture(const std::string& name) { return moxtest::FixtureIn("preview", name); }

using moxtest::Wide;

inline CMoxComPtr<IMoxPreview> NewPreview() {
    CMoxComPtr<IMoxPreview> preview;
    MoxCommon::GetInterface(CLSID_MoxPreview, nullptr, 0, IID_IMoxPreview, preview.OutVoid());
    return preview;
}

/// A preview open on the fixture; *hr receives Open's result.
inline CMoxComPtr<IMoxPreview> OpenFixture(const std::string& name, HRESULT* hr = nullptr) {
    CMoxComPtr<IMoxPreview> preview = NewPreview();
    HRESULT r = preview ? preview->Open(Wide(Fixture(name)).c_str()) : E_FAIL;
    if (hr) *hr = r;
    return preview;
}

inline std::string LastError(IMoxPreview* preview) {
    wchar_t text[512] = {};
    preview->GetLastErrorText(text, 512);
    std::wstring w(text);
    return std::string(w.begin(), w.end());
}

inline std::vector<std::uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

}  // namespace previewtest
