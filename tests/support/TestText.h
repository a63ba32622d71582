// Text for the tests: a UTF-8 text (a fixture path, a name) as the wide text the
// contract takes, decoded by the platform's one converter (bytes that are not UTF-8
// are kept, as they are for a host), never widened byte by byte.
#pragma once
#include <string>
#include "mox/MoxCommon.h"

namespace moxtest {

inline std::wstring Wide(const std::string& text) { return MoxCommon::Text::FromUtf8(text); }

}  // namespace moxtest
