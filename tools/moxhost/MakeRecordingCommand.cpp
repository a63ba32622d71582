// `moxhost make-recording OUT`: writes the default sample screen recording, so demos and
// tests have a recording with a mouse track without shipping one.
#include <cstdio>
#include "Command.h"
#include "Recording.h"

namespace moxhost {

int RunMakeRecording(const Args& args) {
    Args positional;
    if (!PositionalOnly("make-recording", args, &positional)) return kExitUsage;
    if (positional.size() != 1) return UsageError("make-recording", "expected one output file");
    std::string error;
    if (!moxrec::MakeRecording(positional[0], moxrec::DefaultRecording(), &error))
        return Fail("make-recording", "cannot write " + positional[0] + ": " + error);
    std::printf("%s\n", positional[0].c_str());
    return kExitOk;
}

}  // namespace moxhost
