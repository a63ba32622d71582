// A small PNG writer without zlib: 8-bit RGBA rows in stored (uncompressed) deflate
// blocks, with the CRC-32 and Adler-32 checksums the format requires.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace sourcetest::tinypng {

// Builds a whole PNG in memory and then writes it to disk in one go. WriteBgra is the entry point:
// it turns the BGRA rows into RGBA bytes, wraps them in a zlib stream of stored blocks and hands
// that stream to Chunk. Chunk frames each part with a length and a Crc32 checksum, both through
// PutBE32. Nothing is shared between calls. The order signature, IHDR, IDAT, IEND is required by
// the format.
inline std::uint32_t Crc32(const std::uint8_t* data, std::size_t n, std::uint32_t crc = 0) {
    // Inverting here and again on return lets an earlier result be passed back as crc to carry on
    // over more data.
    crc = ~crc;
    for (std::size_t i = 0; i < n; ++i) {
        crc ^= data[i];
        // 0u - (crc & 1u) is all ones when the low bit is set and zero otherwise, so the
        // polynomial is applied without a branch.
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

inline void PutBE32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

inline void Chunk(std::vector<std::uint8_t>& png, const char* type, const std::vector<std::uint8_t>& data) {
    PutBE32(png, static_cast<std::uint32_t>(data.size()));
    // The checksum covers the type letters and the data but not the length, so these two are
    // joined first.
    std::vector<std::uint8_t> body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    png.insert(png.end(), body.begin(), body.end());
    PutBE32(png, Crc32(body.data(), body.size()));
}

/// Writes a BGRA picture (rows stride bytes apart) as an RGBA PNG file.
inline bool WriteBgra(const std::string& path, const std::uint8_t* bits, int width, int height, int stride) {
    std::vector<std::uint8_t> raw;  // one filter byte (0: none) before each row
    for (int y = 0; y < height; ++y) {
        raw.push_back(0);
        for (int x = 0; x < width; ++x) {
            const std::uint8_t* p = bits + static_cast<std::size_t>(y) * stride + x * 4;
            raw.insert(raw.end(), {p[2], p[1], p[0], p[3]});
        }
    }
    std::vector<std::uint8_t> z{0x78, 0x01};
    // A stored block's length has 16 bits, hence the step of 65535: 70000 raw bytes become blocks
    // of 65535 and 4465, and just the second carries the final flag. The at == 0 test gives an
    // empty picture one empty block.
    for (std::size_t at = 0; at < raw.size() || at == 0; at += 65535) {
        const std::size_t n = std::min<std::size_t>(65535, raw.size() - at);
        z.push_back(at + n >= raw.size() ? 1 : 0);
        // Length and complement go low byte first, unlike the big-endian numbers PutBE32 writes.
        z.insert(z.end(), {static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(n >> 8),
                           static_cast<std::uint8_t>(~n), static_cast<std::uint8_t>(~n >> 8)});
        z.insert(z.end(), raw.begin() + static_cast<std::ptrdiff_t>(at),
                 raw.begin() + static_cast<std::ptrdiff_t>(at + n));
        if (raw.empty()) break;
    }
    std::uint32_t a = 1, b = 0;
    // The checksum runs over the raw bytes, not the blocks, and b must add the a just updated.
    for (std::uint8_t c : raw) a = (a + c) % 65521, b = (b + a) % 65521;
    PutBE32(z, (b << 16) | a);
    std::vector<std::uint8_t> png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}, header;
    PutBE32(header, static_cast<std::uint32_t>(width));
    PutBE32(header, static_cast<std::uint32_t>(height));
    header.insert(header.end(), {8, 6, 0, 0, 0});  // 8 bits, RGBA, deflate, no filter choice, no interlace
    Chunk(png, "IHDR", header);
    Chunk(png, "IDAT", z);
    Chunk(png, "IEND", {});
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    // The file is closed even after a short write, and a failed close also counts as failure.
    const bool ok = std::fwrite(png.data(), 1, png.size(), file) == png.size();
    return std::fclose(file) == 0 && ok;
}

}  // namespace sourcetest::tinypng
