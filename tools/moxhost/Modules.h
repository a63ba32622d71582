// Finding the modules of this build and calling their exported entry points.
#pragma once
#include <string>
#include <vector>
#include "compat/windows.h"

namespace moxhost {

/// Every module of this build that exists: next to the installed binary (its library
/// folder, ../lib or its own folder) or in the build's library folder.
std::vector<std::string> DefaultModules();

/// Lets the platform's own object creation (which a document's reader uses) find this
/// build's modules when nothing registered them: MOX_MODULE_PATH, when unset, becomes the
/// folders of DefaultModules() for this process.
void ExposeDefaultModules();

/// Loads the module and calls the named entry point (one of the Dll* exports that
/// take no arguments). False with a message in *error when it cannot be called.
bool CallModuleEntry(const std::string& path, const char* entry, HRESULT* result, std::string* error);

}  // namespace moxhost
