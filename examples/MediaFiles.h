// Writing what a host renders to files, without other libraries: a BGRA picture as an
// RGB PNG (stored deflate blocks, CRC-32 and Adler-32), 44.1 kHz stereo 16-bit sound as WAV.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace mediafiles {

inline void Put(std::vector<std::uint8_t>& out, std::uint32_t v, int bytes, bool bigEndian) {
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<std::uint8_t>(v >> (8 * (bigEndian ? bytes - 1 - i : i))));
}

inline bool WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && ok;
}

inline std::uint32_t Crc32(const std::vector<std::uint8_t>& data) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::uint8_t byte : data) {
        crc ^= byte;
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

inline void PngChunk(std::vector<std::uint8_t>& png, const char* type, const std::vector<std::uint8_t>& data) {
    Put(png, static_cast<std::uint32_t>(data.size()), 4, true);
    std::vector<std::uint8_t> body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    png.insert(png.end(), body.begin(), body.end());
    Put(png, Crc32(body), 4, true);
}

/// A BGRA picture (rows `stride` bytes apart) as an 8-bit RGB PNG.
inline bool WritePng(const std::string& path, const std::uint8_t* bits, int width, int height, int stride) {
    std::vector<std::uint8_t> raw;  // each row: filter byte 0, then R, G, B per pixel
    for (int y = 0; y < height; ++y) {
        raw.push_back(0);
        const std::uint8_t* row = bits + static_cast<std::size_t>(y) * static_cast<std::size_t>(stride);
        for (int x = 0; x < width; ++x) raw.insert(raw.end(), {row[4 * x + 2], row[4 * x + 1], row[4 * x]});
    }
    std::vector<std::uint8_t> z{0x78, 0x01};
    for (std::size_t at = 0; at < raw.size(); at += 65535) {
        const auto n = static_cast<std::uint32_t>(std::min<std::size_t>(65535, raw.size() - at));
        z.push_back(at + n >= raw.size() ? 1 : 0);  // the last stored block
        Put(z, n | (~n << 16), 4, false);
        z.insert(z.end(), raw.begin() + static_cast<std::ptrdiff_t>(at),
                 raw.begin() + static_cast<std::ptrdiff_t>(at + n));
    }
    std::uint32_t a = 1, b = 0;
    for (std::uint8_t c : raw) a = (a + c) % 65521, b = (b + a) % 65521;
    Put(z, (b << 16) | a, 4, true);
    std::vector<std::uint8_t> png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}, header;
    Put(header, static_cast<std::uint32_t>(width), 4, true);
    Put(header, static_cast<std::uint32_t>(height), 4, true);
    header.insert(header.end(), {8, 2, 0, 0, 0});  // 8 bits, RGB, deflate, filter 0, no interlace
    PngChunk(png, "IHDR", header);
    PngChunk(png, "IDAT", z);
    PngChunk(png, "IEND", {});
    return WriteFile(path, png);
}

/// Interleaved signed 16-bit stereo at 44100 Hz (what the audio render delivers) as WAV.
inline bool WriteWav(const std::string& path, const std::vector<std::uint8_t>& sound) {
    std::vector<std::uint8_t> wav;
    auto tag = [&](const char* t) { wav.insert(wav.end(), t, t + 4); };
    const auto bytes = static_cast<std::uint32_t>(sound.size());
    tag("RIFF"), Put(wav, 36 + bytes, 4, false), tag("WAVE"), tag("fmt "), Put(wav, 16, 4, false);
    Put(wav, 1, 2, false), Put(wav, 2, 2, false);              // PCM, 2 channels
    Put(wav, 44100, 4, false), Put(wav, 44100 * 4, 4, false);  // samples and bytes a second
    Put(wav, 4, 2, false), Put(wav, 16, 2, false);             // 4 bytes a sample pair, 16 bits
    tag("data"), Put(wav, bytes, 4, false);
    wav.insert(wav.end(), sound.begin(), sound.end());
    return WriteFile(path, wav);
}

}  // namespace mediafiles
