// On Windows the registry is the system's own (advapi32); only its description is ours.
#include "compat/registry.h"

namespace compat {
const char* RegistryPath() { return "HKEY_CLASSES_ROOT (Windows registry)"; }
}  // namespace compat
