// Base64 and the blob text: sizes 0 to 10 and large blobs round-trip, and blob texts
// whose size and data disagree read as the empty blob without reading past a buffer.
#include <gtest/gtest.h>
#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <vector>
#include "ValueTestUtil.h"

namespace {

// Exercises Base64Encode and Base64Decode on raw buffers first, then the MoxBlob text that carries
// base64 in its pData field, and last the ownership of a blob's bytes. The byte pattern made here
// is fixed, so failures repeat, and it feeds the round trips, where a blob goes through Write and
// FromString and is compared with its source. The remaining tests hand literal texts to
// FromString, which reaches forms that a round trip does not produce.
std::vector<std::uint8_t> Bytes(std::size_t n) {
    std::vector<std::uint8_t> b(n);
    for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(i * 37 + 11);
    return b;
}

// The buffer holds four characters for each started group of three bytes, plus the terminator: 4
// bytes give (4 + 2) / 3 * 4 + 1 = 9. The '?' fill makes the check for a zero at index n
// meaningful, since only the encoder can have put it there. The returned count leaves the
// terminator out, so resizing to it gives the bare text.
std::string Encode(const std::vector<std::uint8_t>& data) {
    std::string out((data.size() + 2) / 3 * 4 + 1, '?');
    const std::int32_t n = Base64Encode(out.data(), data.data(), static_cast<std::uint32_t>(data.size()));
    EXPECT_EQ(out[static_cast<std::size_t>(n)], '\0');
    out.resize(static_cast<std::size_t>(n));
    return out;
}

TEST(Base64, EncodesTheRfcVectors) {
    const struct {
        const char* in;
        const char* out;
    } vectors[] = {{"", ""},
                   {"f", "Zg=="},
                   {"fo", "Zm8="},
                   {"foo", "Zm9v"},
                   {"foob", "Zm9vYg=="},
                   {"fooba", "Zm9vYmE="},
                   {"foobar", "Zm9vYmFy"},
                   {"\xff\xfe\xfd", "//79"}};
    for (const auto& v : vectors) {
        // The length comes from strlen, so an input in this table cannot contain a zero byte. The
        // last row reaches the end of the alphabet: FF FE FD splits into the six-bit values 63,
        // 63, 59 and 61, which are '/', '/', '7' and '9'.
        const std::vector<std::uint8_t> in(v.in, v.in + std::strlen(v.in));
        EXPECT_EQ(Encode(in), v.out);
        std::uint8_t back[16];
        EXPECT_EQ(Base64Decode(back, sizeof back, v.out), static_cast<std::int32_t>(in.size()));
        EXPECT_TRUE(std::equal(in.begin(), in.end(), back));
        EXPECT_EQ(back[in.size()], 0);  // the terminating zero byte
    }
}

TEST(Base64, RefusesMalformedTextsAndShortBuffers) {
    // The texts break different rules: a length that is no multiple of four, too much padding,
    // padding before further characters, and characters outside the alphabet, a space included.
    const char* bad[] = {"Zg=", "Zg", "Z===", "Zg==Zg==", "Zm9v!A==", "Zm=v", "Zm 9v", "====", "A"};
    std::uint8_t out[16];
    for (const char* text : bad) EXPECT_EQ(Base64Decode(out, sizeof out, text), -1) << text;
    EXPECT_EQ(Base64Decode(out, 3, "Zm9v"), -1);  // 3 bytes and the zero byte need 4
    EXPECT_EQ(Base64Decode(out, 4, "Zm9v"), 3);
    // An empty text still needs one byte of room for the terminating zero, so capacity 0 is
    // refused.
    EXPECT_EQ(Base64Decode(out, 0, ""), -1);
    EXPECT_EQ(Base64Decode(nullptr, 4, "Zm9v"), -1);
    EXPECT_EQ(Base64Decode(out, 4, nullptr), -1);
    EXPECT_EQ(Base64Encode(nullptr, out, 1), -1);
}

// The ASSERT macros return from this helper only, so a failing size does not stop the caller's
// loop over the other sizes. The blob read back must report bCopy 1, because its bytes were
// decoded into memory of its own.
void ExpectBlobRoundTrip(std::size_t n) {
    const std::vector<std::uint8_t> data = Bytes(n);
    const MoxBlob blob(data.data(), static_cast<std::uint32_t>(n), true);
    const Written w = Write(blob);
    ASSERT_EQ(w.result, MOX_CONV_OK);
    MoxBlob back;
    ASSERT_EQ(FromString(w.type, w.text, &back), MOX_CONV_OK);
    EXPECT_EQ(back.uDataSize, n);
    EXPECT_EQ(back.bCopy, 1);
    EXPECT_EQ(back.pExtend, nullptr);
    // An empty blob has a null pData, and memcmp must not be given a null pointer even for length
    // 0.
    if (n == 0)
        EXPECT_EQ(back.pData, nullptr);
    else
        EXPECT_EQ(std::memcmp(back.pData, data.data(), n), 0);
}

// Sizes 1, 2 and 4 are those whose base64 does not fit in 2n characters.
TEST(BlobText, SmallAndLargeBlobsRoundTrip) {
    // Counting the closing zero, size 1 needs 5 characters against 2, size 2 needs 5 against 4 and
    // size 4 needs 9 against 8, while size 3 needs 5 and has 6.
    for (std::size_t n = 0; n <= 10; ++n) {
        SCOPED_TRACE(n);
        ExpectBlobRoundTrip(n);
    }
    // 255 is a multiple of three and encodes without padding; 4096 and 1048576 both leave one byte
    // over and end in two padding characters.
    for (std::size_t n : {255u, 4096u, 1u << 20}) {
        SCOPED_TRACE(n);
        ExpectBlobRoundTrip(n);
    }
}

TEST(BlobText, OneByteTextIsExact) {
    const std::uint8_t one = 0xFF;
    // The blob only refers to its byte, yet the text says bCopy:1. The byte FF gives the six-bit
    // values 63 and 48, hence "/w" and two padding characters.
    EXPECT_EQ(Write(MoxBlob(&one, 1, false)).text, L"uDataSize:1, bCopy:1, pData:/w==, pExtend:");
    MoxBlob back;
    // The bCopy and pExtend fields of a text do not decide anything on reading: bCopy:0 still
    // yields a blob that owns its byte.
    ASSERT_EQ(FromString(L"MoxBlob", L"uDataSize:1, bCopy:0, pData:/w==, pExtend:anything", &back), 0);
    ASSERT_EQ(back.uDataSize, 1u);
    EXPECT_EQ(back.pData[0], 0xFF);
    EXPECT_EQ(back.bCopy, 1);
}

// Size field and data must agree: anything else reads as the empty blob (result 0),
// whatever the blob held before.
TEST(BlobText, DisagreeingTextsReadAsTheEmptyBlob) {
    const wchar_t* texts[] = {
        L"uDataSize:2, bCopy:1, pData:TQ==, pExtend:",  // base64 of one byte, size 2
        L"uDataSize:1, bCopy:1, pData:TWFu, pExtend:",  // three bytes, size 1
        L"uDataSize:4, bCopy:1, pData:TQ==, pExtend:",
        L"uDataSize:-1, bCopy:1, pData:TQ==, pExtend:",          // negative size
        L"uDataSize:2147483647, bCopy:1, pData:TQ==, pExtend:",  // 2n overflows int
        L"uDataSize:4294967295, bCopy:1, pData:TQ==, pExtend:",
        L"uDataSize:3, bCopy:1, pData:TWF",                  // truncated base64
        L"uDataSize:3, bCopy:1, pData:TW!u, pExtend:",       // not base64
        L"uDataSize:3, bCopy:1, pData:TW\u00e9u, pExtend:",  // not ASCII
        L"uDataSize:3, bCopy:1, pData:",
        L"uDataSize:3, bCopy:1",
        L"uDataSize:3",
        L"",
        L"garbage",
    };
    for (const wchar_t* text : texts) {
        SCOPED_TRACE(text);
        const std::uint8_t old[] = {1, 2, 3};
        // The target starts with three bytes of its own, so a read that returned early and left it
        // alone would fail the checks below.
        MoxBlob blob(old, 3, true);
        ASSERT_EQ(FromString(L"MoxBlob", text, &blob), MOX_CONV_OK);
        EXPECT_EQ(blob.uDataSize, 0u);
        EXPECT_EQ(blob.pData, nullptr);
        EXPECT_EQ(blob.bCopy, 1);
    }
}

TEST(BlobText, LongExtensionTextIsSkippedSafely) {
    const std::wstring text = L"uDataSize:1, bCopy:1, pData:TQ==, pExtend:" + std::wstring(10000, L'x');
    MoxBlob back;
    ASSERT_EQ(FromString(L"MoxBlob", text, &back), MOX_CONV_OK);
    ASSERT_EQ(back.uDataSize, 1u);
    EXPECT_EQ(back.pData[0], 'M');
}

TEST(BlobText, WrappedBlobReadsBack) {
    const std::vector<std::uint8_t> data = Bytes(5);
    // The inner text has commas and colons itself, so this also shows that unwrapping passes it on
    // whole.
    const CMoxValue wrapped = CMoxValue::Wrap(CMoxValue(MoxBlob(data.data(), 5, false)));
    EXPECT_EQ(wrapped.TypeName(), L"CMoxValue");
    MoxBlob back;
    ASSERT_EQ(wrapped.To(&back), MOX_CONV_OK);
    ASSERT_EQ(back.uDataSize, 5u);
    EXPECT_EQ(std::memcmp(back.pData, data.data(), 5), 0);
}

TEST(Blob, CopiesAreDeepAndOwnTheirBytes) {
    std::uint8_t bytes[] = {7, 8, 9};
    const MoxBlob referring(bytes, 3, false);
    EXPECT_EQ(referring.pData, bytes);
    EXPECT_EQ(referring.bCopy, 0);
    MoxBlob copy(referring);
    EXPECT_NE(copy.pData, bytes);
    EXPECT_EQ(copy.bCopy, 1);
    // Changing the source after the copy shows that the copy does not share its memory.
    bytes[0] = 0;
    EXPECT_EQ(copy.pData[0], 7);
    const MoxBlob& alias = copy;
    // An assignment that released the old bytes before copying would read freed memory here.
    copy = alias;  // self-assignment keeps the bytes
    EXPECT_EQ(copy.pData[1], 8);
    MoxBlob other;
    other = copy;
    EXPECT_EQ(other.uDataSize, 3u);
    other.Reset();
    EXPECT_EQ(other.pData, nullptr);
    EXPECT_EQ(other.uDataSize, 0u);
}

}  // namespace
