// The exported key constants and their table, both generated from the one list in
// mox/MoxKeys.h; a key's text is its qualified name below MoxKey with dots.
#include <iterator>
#include "mox/MoxKeys.h"
#include "mox/MoxLogger.h"

#define MOX_KEY_STRINGIZE2(x) #x
#define MOX_KEY_STRINGIZE(x) MOX_KEY_STRINGIZE2(x)
#define MOX_KEY_DEFINE(NS, name, P) const wchar_t* const MoxKey::NS::name = MOX_WIDEN(P) #name;
#define MOX_KEY_ROW(NS, name, P) {&MoxKey::NS::name, "MoxKey::" MOX_KEY_STRINGIZE(NS) "::" #name},
#define MOX_KEY_GROUP(LIST, X, NS, P) LIST(X, NS, P)

MOX_KEY_GROUPS(MOX_KEY_GROUP, MOX_KEY_DEFINE)

namespace MoxKey {
namespace {
const KeyRow kKeyTable[] = {MOX_KEY_GROUPS(MOX_KEY_GROUP, MOX_KEY_ROW)};
static_assert(std::size(kKeyTable) == kKeyCount, "every key has one row");
}  // namespace

const KeyRow* KeyTable() { return kKeyTable; }
std::size_t KeyCount() { return std::size(kKeyTable); }
}  // namespace MoxKey
