// MoxCommon::Text: the build's UTF-8 converter (compat/text.h), exported for hosts.
#include "compat/text.h"
#include "mox/MoxCommon.h"

namespace MoxCommon::Text {

std::wstring FromUtf8(const std::string& text) { return compat::FromUtf8(text); }
std::wstring FromUtf8(const char* text) { return compat::FromUtf8(text); }
std::string ToUtf8(const std::wstring& text) { return compat::ToUtf8(text); }
std::string ToUtf8(const wchar_t* text) { return compat::ToUtf8(text); }

}  // namespace MoxCommon::Text
