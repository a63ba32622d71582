// MoxBlob's constructors and destructor: bCopy non-zero means the blob owns pData (and
// pExtend) and frees them; copies are deep and always own what they hold.
#include <cstring>
#include <cwchar>
#include <utility>
#include "mox/MoxTypes.h"

namespace {

// Manages the memory behind a blob. CopyBytes and CopyText make the deep copies, assignment builds
// on the copy constructor, and the destructor goes through Reset, which frees only when bCopy is
// set and then clears every field, so a second call frees nothing.
std::uint8_t* CopyBytes(const std::uint8_t* data, std::uint32_t size) {
    if (!data || size == 0) return nullptr;
    auto* bytes = new std::uint8_t[size];
    std::memcpy(bytes, data, size);
    return bytes;
}

wchar_t* CopyText(const wchar_t* text) {
    if (!text) return nullptr;
    const std::size_t n = std::wcslen(text) + 1;
    auto* copy = new wchar_t[n];
    std::wmemcpy(copy, text, n);
    return copy;
}

}  // namespace

MoxBlob::MoxBlob() : uDataSize(0), pData(nullptr), bCopy(0), pExtend(nullptr) {}

MoxBlob::MoxBlob(const std::uint8_t* data, std::uint32_t size, bool copy)
    : uDataSize(data ? size : 0), pData(nullptr), bCopy(copy ? 1 : 0), pExtend(nullptr) {
    // Without copy the blob only borrows the caller's bytes, which must outlive it.
    pData = copy ? CopyBytes(data, uDataSize) : const_cast<std::uint8_t*>(data);
}

MoxBlob::MoxBlob(const MoxBlob& other) : MoxBlob() {
    std::uint8_t* bytes = CopyBytes(other.pData, other.uDataSize);
    // The bytes are not yet in pData, so the destructor could not free them if copying the text
    // throws.
    try {
        pExtend = CopyText(other.pExtend);
    } catch (...) {
        delete[] bytes;
        throw;
    }
    pData = bytes;
    uDataSize = bytes ? other.uDataSize : 0;
    bCopy = 1;
}

MoxBlob& MoxBlob::operator=(const MoxBlob& other) {
    if (this == &other) return *this;
    // Copying first leaves this blob unchanged if an allocation throws; after the swaps, the
    // temporary releases the old content.
    MoxBlob copy(other);
    std::swap(uDataSize, copy.uDataSize);
    std::swap(pData, copy.pData);
    std::swap(bCopy, copy.bCopy);
    std::swap(pExtend, copy.pExtend);
    return *this;
}

MoxBlob::~MoxBlob() { Reset(); }

void MoxBlob::Reset() {
    if (bCopy) {
        delete[] pData;
        delete[] pExtend;
    }
    uDataSize = 0;
    pData = nullptr;
    bCopy = 0;
    pExtend = nullptr;
}
