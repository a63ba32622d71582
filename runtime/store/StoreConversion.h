// How the store's typed reads turn a stored value into the type asked for.
#pragma once
#include "values/MoxValue.h"

namespace moxrt {

/// Reads a stored value into *out: a value of the target's own type (also wrapped in
/// "CMoxValue") reads through FromString; for an int, long long or double target every
/// number type ("char" to "double") converts, saturating at the target's limits (NaN
/// reads as 0); every other pair gives MOX_E_TYPEMISMATCH. *out changes only on S_OK.
template <class T>
HRESULT ReadStored(const CMoxValue& value, T* out);

}  // namespace moxrt
