// Helpers of the picture tests: fixture paths, the first picture of a file as the reader
// converts it, and the largest channel difference against ffmpeg's rgb24 conversion.
#pragma once
#include <gtest/gtest.h>
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string>
#include <vector>
#include "../support/TestFixture.h"
#include "MediaTestUtil.h"
#include "TestFrame.h"

namespace picturetest {

inline std::string Fixture(const std::string& name) { return moxtest::FixtureIn("picture", name); }

inline CMoxComPtr<IMoxMediaReader> Open(const std::string& name, HRESULT* hr) {
    CMoxComPtr<IMoxMediaReader> reader = mediatest::NewReader();
    *hr = reader ? reader->Open(mediatest::Wide(Fixture(name)).c_str()) : E_FAIL;
    return reader;
}

/// A reader with a fixture open and its media information (info null when it did not open).
struct Opened {
    CMoxComPtr<IMoxMediaReader> reader;
    CMoxComPtr<IMoxProperties> info;
};

inline Opened OpenWithInfo(const std::string& name) {
    Opened o;
    HRESULT hr = E_FAIL;
    o.reader = Open(name, &hr);
    if (hr == S_OK) o.reader->GetMediaInfo(o.info.Out());
    return o;
}

inline std::wstring Text(IMoxProperties* p, const wchar_t* key) {
    wchar_t buffer[260] = {};
    p->GetString(key, buffer, 260);
    return buffer;
}

inline std::int32_t Int(IMoxProperties* p, const wchar_t* key) {
    std::int32_t v = -12345;
    p->GetInt(key, &v);
    return v;
}

/// The reader's BGRA picture of frame n, or empty when it cannot be read.
inline std::vector<std::uint8_t> Picture(IMoxMediaReader* reader, int width, int height, int n = 0) {
    auto stream = mediatest::OpenStream(reader, MoxStreamType::kStreamType_Video);
    if (!stream) return {};
    mediatest::TestFrame frame(width, height);
    if (n > 0) stream->SeekTo(static_cast<std::int64_t>(n) * 400000, 1);
    if (stream->ReadFrame(&frame) != S_OK) return {};
    return frame.Pixels();
}

/// The largest difference of one channel between BGRA pixels and rgb24 reference bytes;
/// 256 when the sizes differ.
inline int MaxDifference(const std::vector<std::uint8_t>& bgra, const std::vector<std::uint8_t>& rgb) {
    if (bgra.empty() || bgra.size() % 4 != 0 || bgra.size() / 4 != rgb.size() / 3) return 256;
    int worst = 0;
    for (std::size_t i = 0; i < rgb.size() / 3; ++i)
        for (int c = 0; c < 3; ++c) worst = std::max(worst, std::abs(bgra[i * 4 + 2 - c] - rgb[i * 3 + c]));
    return worst;
}

/// ffmpeg's conversion of a fixture's first picture as rgb24: from its 16-bit output
/// (NAME.rgb48, rounded) where there is one, else NAME.rgb.
inline std::vector<std::uint8_t> Reference(const std::string& name) {
    std::vector<std::uint8_t> wide = mediatest::ReadBytes(Fixture(name + ".rgb48"));
    if (wide.empty()) return mediatest::ReadBytes(Fixture(name + ".rgb"));
    std::vector<std::uint8_t> rgb(wide.size() / 2);
    for (std::size_t i = 0; i < rgb.size(); ++i)
        rgb[i] = static_cast<std::uint8_t>((wide[2 * i] + 256 * wide[2 * i + 1] + 128) / 257);
    return rgb;
}

/// Opens a fixture and expects its first picture, at the upright size given, within 3 of
/// ffmpeg's conversion of `reference` (the fixture itself, or another file showing it).
inline void ExpectFirstPictureMatchesFfmpeg(const std::string& name, const std::string& reference, int width,
                                            int height) {
    HRESULT hr = E_FAIL;
    auto reader = Open(name, &hr);
    ASSERT_EQ(hr, S_OK) << name;
    auto rgb = Reference(reference);
    ASSERT_EQ(rgb.size(), static_cast<std::size_t>(width) * height * 3);
    EXPECT_LE(MaxDifference(Picture(reader.Get(), width, height), rgb), 3) << name;
}

/// A fixture name as a test name: everything but letters and digits becomes '_'.
inline std::string CaseName(std::string name) {
    for (char& c : name) c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
}

}  // namespace picturetest
