// The command table and the shared error and option helpers.
#include <cstdio>
#include "Command.h"

namespace moxhost {

const std::vector<Command>& Commands() {
    static const std::vector<Command> table = {
        {"register", "register modules in the registry",
         "usage: moxhost register [MODULE.so ...]\n"
         "Loads each module and calls its DllRegisterServer. Without arguments: every\n"
         "module of this build. The registry is $MOX_REGISTRY, else\n"
         "$XDG_DATA_HOME/mox/registry.db (~/.local/share/mox/registry.db).\n",
         &RunRegister},
        {"unregister", "remove modules' classes from the registry",
         "usage: moxhost unregister [MODULE.so ...]\n"
         "Loads each module and calls its DllUnregisterServer. Without arguments: every\n"
         "module of this build.\n",
         &RunUnregister},
        {"classes", "list the registered classes and their servers",
         "usage: moxhost classes\n"
         "Lists every class under CLSID in the registry: identifier, threading model,\n"
         "server path and display name.\n",
         &RunClasses},
        {"make-recording", "write a sample screen recording with a mouse track",
         "usage: moxhost make-recording OUT.mkv|OUT.mp4\n"
         "Writes a 3 s, 640x360, 30 fps recording of a synthetic desktop with a silent\n"
         "sound track and a mouse track (a cursor path with three clicks). The file is\n"
         "written under a temporary name and renamed when complete.\n",
         &RunMakeRecording},
    };
    return table;
}

int UsageError(const char* command, const std::string& message) {
    std::fprintf(stderr, "moxhost %s: %s (see 'moxhost %s --help')\n", command, message.c_str(), command);
    return kExitUsage;
}

int Fail(const char* command, const std::string& message) {
    std::fprintf(stderr, "moxhost %s: %s\n", command, message.c_str());
    return kExitFailure;
}

bool PositionalOnly(const char* command, const Args& args, Args* positional) {
    for (const std::string& arg : args) {
        if (arg.size() > 1 && arg[0] == '-') {
            UsageError(command, "unknown option '" + arg + "'");
            return false;
        }
        positional->push_back(arg);
    }
    return true;
}

}  // namespace moxhost
