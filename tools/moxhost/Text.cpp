// UTF-8 <-> wide text for paths and property texts: the platform's one converter, which
// keeps bytes that are not UTF-8 (a Latin-1 file name still opens).
#include "Component.h"
#include "mox/MoxCommon.h"

namespace moxhost {

std::wstring Wide(const std::string& text) { return MoxCommon::Text::FromUtf8(text); }

std::string Narrow(const std::wstring& text) { return MoxCommon::Text::ToUtf8(text); }

}  // namespace moxhost
