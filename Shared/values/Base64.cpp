// RFC 4648 base64 with the standard alphabet, "=" padding and no line breaks.
#include <cstring>
#include "MoxValue.h"

namespace {

// Converts between bytes and base64 text, three bytes to four characters. Base64Encode looks up
// 6-bit values in this table, while Base64Decode passes each group of four to DecodeGroup, which
// maps characters back through SextetOf. Both end their output with a zero that the returned
// length leaves out, and both return -1 on failure.
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The 6-bit value of a character, or -1.
int SextetOf(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// Decodes one group of four characters; returns the bytes it carries (1 to 3) or -1.
// Padding is accepted only in the last group (`last`).
int DecodeGroup(const char* in, bool last, std::uint8_t* out) {
    // A third '=' counts as padding only if the fourth is one too; in "QQ=A" it is read as a
    // character and rejected.
    const int pad = (in[3] == '=') + (in[3] == '=' && in[2] == '=');
    if (pad && !last) return -1;
    std::uint32_t bits = 0;
    for (int i = 0; i < 4 - pad; ++i) {
        const int v = SextetOf(in[i]);
        if (v < 0) return -1;
        bits = bits << 6 | static_cast<std::uint32_t>(v);
    }
    // Moves the bits to the top of the 24-bit group: "TWE=" gives 18 bits, shifted to 0x4D6100, of
    // which the bytes 4D 61 are taken.
    bits <<= 6 * pad;
    const int bytes = 3 - pad;
    for (int i = 0; i < bytes; ++i) out[i] = static_cast<std::uint8_t>(bits >> (16 - 8 * i));
    return bytes;
}

}  // namespace

std::int32_t Base64Encode(char* out, const std::uint8_t* data, std::uint32_t count) {
    // Computed in 64 bits so that count + 2 cannot wrap; 5 bytes give 8 characters. The buffer
    // needs one more for the terminator.
    const std::uint64_t length = (std::uint64_t{count} + 2) / 3 * 4;
    if (!out || (count && !data) || length > 0x7FFFFFFFu) return -1;
    char* p = out;
    // The length limit above also keeps i + 3 from wrapping.
    for (std::uint32_t i = 0; i < count; i += 3) {
        const std::uint32_t left = count - i;
        std::uint32_t bits = std::uint32_t{data[i]} << 16;
        if (left > 1) bits |= std::uint32_t{data[i + 1]} << 8;
        if (left > 2) bits |= data[i + 2];
        *p++ = kAlphabet[bits >> 18 & 63];
        *p++ = kAlphabet[bits >> 12 & 63];
        *p++ = left > 1 ? kAlphabet[bits >> 6 & 63] : '=';
        *p++ = left > 2 ? kAlphabet[bits & 63] : '=';
    }
    *p = 0;
    return static_cast<std::int32_t>(length);
}

std::int32_t Base64Decode(std::uint8_t* out, std::size_t capacity, const char* text) {
    if (!out || !text) return -1;
    const std::size_t length = std::strlen(text);
    if (length % 4 != 0 || length / 4 * 3 > 0x7FFFFFFFu) return -1;
    std::size_t written = 0;
    std::uint8_t group[3];
    for (std::size_t i = 0; i < length; i += 4) {
        const int bytes = DecodeGroup(text + i, i + 4 == length, group);
        // The extra 1 reserves room for the final zero, so "TWE=" needs a capacity of 3. On
        // failure, groups already decoded stay in out.
        if (bytes < 0 || written + static_cast<std::size_t>(bytes) + 1 > capacity) return -1;
        std::memcpy(out + written, group, static_cast<std::size_t>(bytes));
        written += static_cast<std::size_t>(bytes);
    }
    // Matters for an empty text, where the loop never checks the capacity.
    if (capacity < written + 1) return -1;
    out[written] = 0;
    return static_cast<std::int32_t>(written);
}
