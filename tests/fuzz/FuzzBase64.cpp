// Fuzzes Base64Decode with any text and buffer size, and checks both directions:
// what decodes re-encodes to a text that decodes to the same bytes, and any bytes
// encode to a text that decodes back to them.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include "values/MoxValue.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0 || size > 1 << 16) return 0;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::size_t full = text.size() / 4 * 3 + 1;
    // A capacity taken from the first byte probes the bounds of short buffers.
    for (std::size_t capacity : {full, std::size_t{data[0]} % (full + 1)}) {
        std::vector<std::uint8_t> out(capacity ? capacity : 1);
        const std::int32_t n = Base64Decode(out.data(), capacity, text.c_str());
        if (n < 0) continue;
        if (static_cast<std::size_t>(n) + 1 > capacity) std::abort();
        std::string again((static_cast<std::size_t>(n) + 2) / 3 * 4 + 1, '\0');
        Base64Encode(again.data(), out.data(), static_cast<std::uint32_t>(n));
        std::vector<std::uint8_t> back(static_cast<std::size_t>(n) + 1);
        if (Base64Decode(back.data(), back.size(), again.c_str()) != n) std::abort();
        if (n && std::memcmp(back.data(), out.data(), static_cast<std::size_t>(n)) != 0) std::abort();
    }
    std::string encoded((size + 2) / 3 * 4 + 1, '\0');
    if (Base64Encode(encoded.data(), data, static_cast<std::uint32_t>(size)) < 0) std::abort();
    std::vector<std::uint8_t> decoded(size + 1);
    if (Base64Decode(decoded.data(), decoded.size(), encoded.c_str()) != static_cast<std::int32_t>(size)) std::abort();
    if (std::memcmp(decoded.data(), data, size) != 0) std::abort();
    return 0;
}
