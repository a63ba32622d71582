// libav error codes as HRESULTs and text, and the UTF-8 conversions of paths and
// FFmpeg's messages.
#include "media/AvUtil.h"
#include <cerrno>
#include "mox/MoxResults.h"

namespace moxrt::media {

std::string AvErrorText(int err) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    if (av_strerror(err, text, sizeof text) < 0) return "error " + std::to_string(err);
    return text;
}

HRESULT AvResult(int err, const char* what, std::string* message) {
    if (err >= 0) return S_OK;
    if (what && message) *message = std::string(what) + ": " + AvErrorText(err);
    switch (err) {
    case AVERROR(ENOMEM): return E_OUTOFMEMORY;
    case AVERROR(ENOENT): return MakeHResult(0x80070002u);   // file not found
    case AVERROR(EACCES): return E_ACCESSDENIED;
    case AVERROR(EINVAL): return E_INVALIDARG;
    default: return MOX_E_MEDIA;
    }
}

std::string WideToUtf8(const std::wstring& text) {
    std::string out;
    out.reserve(text.size());
    for (wchar_t wc : text) {
        auto c = static_cast<std::uint32_t>(wc);
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::wstring Utf8ToWide(const std::string& text) {
    std::wstring out;
    for (std::size_t i = 0; i < text.size();) {
        auto b = static_cast<unsigned char>(text[i]);
        int len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
        std::uint32_t c = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
        bool ok = len > 0 && i + len <= text.size();
        for (int k = 1; ok && k < len; ++k) {
            auto n = static_cast<unsigned char>(text[i + k]);
            ok = (n & 0xC0) == 0x80;
            c = (c << 6) | (n & 0x3F);
        }
        out += ok ? static_cast<wchar_t>(c) : L'\uFFFD';
        i += ok ? len : 1;
    }
    return out;
}

}  // namespace moxrt::media
