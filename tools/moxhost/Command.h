// moxhost's commands: one table row each (Commands.cpp), one file per command family.
#pragma once
#include <string>
#include <vector>

namespace moxhost {

using Args = std::vector<std::string>;

/// Exit codes of every command.
constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

struct Command {
    const char* name;
    const char* summary;  // one line for `moxhost help`
    const char* usage;    // the full text for `moxhost CMD --help`
    int (*run)(const Args& args);
};

/// Every command, in the order `moxhost help` lists them.
const std::vector<Command>& Commands();

/// Writes "moxhost CMD: message" to standard error and returns kExitUsage, or
/// kExitFailure for Fail.
int UsageError(const char* command, const std::string& message);
int Fail(const char* command, const std::string& message);
/// Writes "moxhost CMD: message" to standard error (the command goes on).
void Note(const char* command, const std::string& message);

/// Splits args into positional ones; false (after the message) on an unknown option.
/// `--help` is handled by the dispatcher before a command runs.
bool PositionalOnly(const char* command, const Args& args, Args* positional);

// The commands (one file per family).
int RunRegister(const Args& args);
int RunUnregister(const Args& args);
int RunClasses(const Args& args);
int RunProbe(const Args& args);
int RunFrames(const Args& args);
int RunFrameMd5(const Args& args);
int RunAudio(const Args& args);
int RunSheet(const Args& args);
int RunExport(const Args& args);
int RunSave(const Args& args);
int RunBench(const Args& args);
int RunMakeRecording(const Args& args);
int RunFilmstrip(const Args& args);
int RunWaveform(const Args& args);

}  // namespace moxhost
