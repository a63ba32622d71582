// `moxhost register` and `moxhost unregister`: each module's own DllRegisterServer or
// DllUnregisterServer, on the named modules or every module of this build.
#include <cstdio>
#include "Command.h"
#include "Modules.h"
#include "compat/windows.h"

namespace moxhost {
namespace {

std::string HexCode(HRESULT hr) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(hr));
    return text;
}

// Runs `entry` of every module; reports each, fails when any fails.
int ForEachModule(const char* command, const Args& args, const char* entry, const char* done) {
    Args modules;
    if (!PositionalOnly(command, args, &modules)) return kExitUsage;
    if (modules.empty()) modules = DefaultModules();
    if (modules.empty()) return Fail(command, "no modules of this build found");
    int status = kExitOk;
    for (const std::string& module : modules) {
        HRESULT hr = S_OK;
        std::string error;
        if (!CallModuleEntry(module, entry, &hr, &error))
            status = Fail(command, error);
        else if (FAILED(hr))
            status = Fail(command, module + ": " + entry + " failed with " + HexCode(hr));
        else
            std::printf("%s %s\n", done, module.c_str());
    }
    std::printf("registry: %s\n", compat::RegistryPath());
    return status;
}

}  // namespace

int RunRegister(const Args& args) { return ForEachModule("register", args, "DllRegisterServer", "registered"); }

int RunUnregister(const Args& args) { return ForEachModule("unregister", args, "DllUnregisterServer", "unregistered"); }

}  // namespace moxhost
