// moxhost: finds the command in the table and runs it; `help`, `CMD --help`, and
// one-line messages with exit code 2 for usage mistakes.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include "Command.h"
#include "compat/file.h"
#include "mox/MoxLogger.h"
extern "C" {
#include <libavutil/log.h>
}

namespace {

using moxhost::Command;

const Command* Find(const char* name) {
    for (const Command& command : moxhost::Commands())
        if (std::strcmp(command.name, name) == 0) return &command;
    return nullptr;
}

void PrintOverview(std::FILE* out) {
    std::fprintf(out, "usage: moxhost COMMAND [ARGS]\n\ncommands:\n");
    for (const Command& command : moxhost::Commands()) std::fprintf(out, "  %-12s %s\n", command.name, command.summary);
    std::fprintf(out, "  %-12s %s\n", "help", "this text, or `moxhost help COMMAND` for one command");
}

int RunHelp(int argc, char** argv) {
    if (argc < 3) {
        PrintOverview(stdout);
        return moxhost::kExitOk;
    }
    const Command* command = Find(argv[2]);
    if (!command) {
        std::fprintf(stderr, "moxhost help: unknown command '%s' (see 'moxhost help')\n", argv[2]);
        return moxhost::kExitUsage;
    }
    std::fputs(command->usage, stdout);
    return moxhost::kExitOk;
}

bool WantsHelp(int argc, char** argv) {
    for (int i = 2; i < argc; ++i)
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) return true;
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    compat::Utf8Arguments arguments(argc, argv);
    argv = arguments.Argv();
    if (argc < 2) {
        PrintOverview(stderr);
        return moxhost::kExitUsage;
    }
    if (std::strcmp(argv[1], "help") == 0 || std::strcmp(argv[1], "--help") == 0) return RunHelp(argc, argv);
    const Command* command = Find(argv[1]);
    if (!command) {
        std::fprintf(stderr, "moxhost: unknown command '%s' (see 'moxhost help')\n", argv[1]);
        return moxhost::kExitUsage;
    }
    if (WantsHelp(argc, argv)) {
        std::fputs(command->usage, stdout);
        return moxhost::kExitOk;
    }
    // The component's log would mix with the commands' one-line messages; MOX_LOG_LEVEL
    // turns it back on.
    if (!std::getenv("MOX_LOG_LEVEL")) {
        if (IMoxLogger* logger = MoxGetDefaultLogger()) logger->SetThreshold(MoxLogLevel::kOff);
        av_log_set_callback([](void*, int, const char*, va_list) {});  // the reader sets its own level
    }
    // Caught here, the exception still unwinds the command: its temporary files are removed.
    try {
        return command->run(moxhost::Args(argv + 2, argv + argc));
    } catch (const std::bad_alloc&) {
        return moxhost::Fail(command->name, "out of memory");
    } catch (const std::exception& e) {
        return moxhost::Fail(command->name, e.what());
    }
}
