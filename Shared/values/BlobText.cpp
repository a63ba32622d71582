// The blob text "uDataSize:%d, bCopy:%d, pData:%s, pExtend:%ls": the data in base64.
// Reading sizes every buffer from the text itself, so no size field can make it
// allocate more than the text holds or read past a buffer.
#include <memory>
#include <new>
#include "ValueFormat.h"
#include "ValueTable.h"

namespace moxvalues {
namespace {

std::size_t Base64Length(std::size_t bytes) { return (bytes + 2) / 3 * 4; }

// The base64 of the blob's bytes as wide text (empty without data).
std::wstring DataText(const MoxBlob& blob) {
    if (!blob.pData || blob.uDataSize == 0) return {};
    std::string narrow(Base64Length(blob.uDataSize) + 1, '\0');
    const std::int32_t n = Base64Encode(narrow.data(), blob.pData, blob.uDataSize);
    return std::wstring(narrow.begin(), narrow.begin() + (n > 0 ? n : 0));
}

// Decodes the base64 field of n bytes. Null (and no allocation) unless the field is
// exactly the encoding of n bytes; throws std::bad_alloc.
std::unique_ptr<std::uint8_t[]> DecodeData(std::wstring_view field, std::size_t n) {
    if (field.size() != Base64Length(n)) return nullptr;
    std::string narrow(field.size(), '\0');
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] <= 0 || field[i] > 0x7F) return nullptr;
        narrow[i] = static_cast<char>(field[i]);
    }
    std::unique_ptr<std::uint8_t[]> data(new std::uint8_t[n + 10]());
    if (Base64Decode(data.get(), n + 10, narrow.c_str()) != static_cast<std::int32_t>(n)) return nullptr;
    return data;
}

}  // namespace

void Codec<MoxBlob>::Write(const MoxBlob& blob, std::wstring& text) {
    const TypeRow& row = RowOf<MoxBlob>();
    const std::wstring data = DataText(blob);
    // bCopy is written as 1: a blob read back always owns its bytes.
    FormatGrowing(text, std::size_t{blob.uDataSize} * 2 + row.buffer, row.print, static_cast<int>(blob.uDataSize), 1,
                  data.c_str(), L"");
}

// A text whose size is not positive, or whose data field is not exactly the base64 of
// that many bytes (disagreeing size, truncated or malformed base64), reads as the
// empty blob: no bytes are made up and none are lost silently behind a size.
int Codec<MoxBlob>::Read(std::wstring_view text, MoxBlob* target) {
    int size = 0, copy = 0, dataAt = -1;
    ScanWide(text.data(), RowOf<MoxBlob>().scan, &size, &copy, &dataAt);
    std::unique_ptr<std::uint8_t[]> data;
    if (size > 0 && dataAt >= 0 && static_cast<std::size_t>(dataAt) <= text.size()) {
        const std::wstring_view field = text.substr(static_cast<std::size_t>(dataAt));
        data = DecodeData(field.substr(0, field.find(L',')), static_cast<std::size_t>(size));
    }
    target->Reset();
    target->uDataSize = data ? static_cast<std::uint32_t>(size) : 0;
    target->pData = data.release();
    target->bCopy = 1;
    target->pExtend = nullptr;
    return MOX_CONV_OK;
}

bool IsBlobText(std::wstring_view text) {
    constexpr std::wstring_view kSize = L"uDataSize:", kCopy = L", bCopy:1, pData:", kExtend = L", pExtend:";
    if (text.substr(0, kSize.size()) != kSize || !text.ends_with(kExtend)) return false;
    text.remove_prefix(kSize.size());
    text.remove_suffix(kExtend.size());
    const std::size_t copy = text.find(kCopy);
    if (copy == std::wstring_view::npos) return false;
    const std::wstring size(text.substr(0, copy)), data(text.substr(copy + kCopy.size()));
    if (!IsValueText(L"int", size)) return false;
    const long long n = std::stoll(size);
    if (data.empty()) return true;  // a blob of a size without data writes no data
    return n > 0 && DecodeData(data, static_cast<std::size_t>(n)) != nullptr;
}

}  // namespace moxvalues
