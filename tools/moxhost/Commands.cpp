// The command table and the shared error and option helpers.
#include <cstdio>
#include "Command.h"
#include "Options.h"

namespace moxhost {

// Builds the table on the first call and hands out the same one from then on. Being a static
// inside the function, it is ready whenever it is asked for, even from another file's static
// initialiser, and C++ makes its first construction thread-safe. The order of the rows is the
// order `moxhost help` shows, so moving a row changes that listing and nothing in how a command
// runs. A new command needs its Run function declared in Command.h and a row here; a function
// without a row links but cannot be found through this table.
const std::vector<Command>& Commands() {
    // Each row fills Command by position: name, summary, usage, run. The first three are all const
    // char*, so a swapped summary and usage still compiles and only shows in the help output.
    // Adjacent string literals join into one text without a separator, which is why each line of a
    // usage text carries its own \n; leaving one out runs two lines together. Some texts hold
    // percent signs, such as frame-%06d.png and [%CROSS], so whoever prints them must pass them as
    // data to a "%s" and not as the format itself.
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
        {"probe", "print every property a source timeline publishes for a file",
         "usage: moxhost probe FILE [--video-stream N] [--audio-stream N] [--json]\n"
         "Opens FILE in a source timeline and prints each published property: key, type\n"
         "name and value text (tab-separated), or one JSON object with --json. The file's\n"
         "start timecode (Source.kSource_Timecode, HH:MM:SS:FF) is among them when it has one.\n"
         "--video-stream N / --audio-stream N choose a stream by index (-1: none); choosing\n"
         "one makes the other the first stream of its type unless it is given too.\n"
         "Exit 0 when the file opened, 1 (with the reason) when it did not.\n",
         &RunProbe},
        {"frames", "write rendered frames (of a file or of any edit export renders) as PNG files",
         "usage: moxhost frames FILE --out DIR [--start N] [--count K] [--step S] [--size WxH]\n"
         "                      [--order sequential|random] [--seed X] [--alpha]\n"
         "       moxhost frames INPUT... [--inputs LIST] --out DIR [export's options] [frame options]\n"
         "       moxhost frames PROJECT.xml | TIMELINE.otio --out DIR [export's options] [frame options]\n"
         "Renders frames and writes DIR/frame-%06d.png, named by frame number. A lone FILE\n"
         "named as it stands renders through its source's video render at its own size\n"
         "(--size scales the pictures); any other input, list, saved document or interchange\n"
         "timeline is built and rendered as `moxhost export` does (see its help; --size and\n"
         "--fps set the timeline's). --order random renders the same frames in an order\n"
         "shuffled with --seed (default 1). The frames are opaque, composed over black;\n"
         "--alpha renders an edit on a transparent background and keeps the pictures' alpha\n"
         "(straight, as PNG defines it).\n",
         &RunFrames},
        {"framemd5", "one line per frame: frame,start,duration,size,md5",
         "usage: moxhost framemd5 FILE [--video|--audio] [--start N] [--count K] [--step S]\n"
         "                        [--order sequential|random] [--seed X]\n"
         "Renders frames and prints frame,start,duration,size,md5 for each, in frame order\n"
         "whatever the render order: the md5 of the BGRA pixels (--video, the default) or of\n"
         "the frame's audio bytes (--audio). Times are in 100-nanosecond units.\n",
         &RunFrameMd5},
        {"audio", "write the audio render's sound as a WAV file",
         "usage: moxhost audio FILE --out OUT.wav [--start N] [--count K]\n"
         "Renders the sound of frames N .. N+K-1 (default: all) and writes it as 44.1 kHz\n"
         "stereo 16-bit WAV.\n",
         &RunAudio},
        {"sheet", "a contact sheet of evenly spaced frames with their time codes",
         "usage: moxhost sheet FILE --out SHEET.png [--cols C] [--rows R] [--width W]\n"
         "Renders C x R evenly spaced frames (default 4 x 4) into one PNG W pixels wide\n"
         "(default 1024), each with its time: the file's timecode counted on when it has one\n"
         "(HH:MM:SS:FF, ';' before the frames for drop-frame), else HH:MM:SS.mmm.\n",
         &RunSheet},
        {"filmstrip", "a row of keyframe thumbnails evenly spaced across a file",
         "usage: moxhost filmstrip FILE --out OUT.png [--count N] [--height H]\n"
         "Writes one PNG of N (default 10, at most 1000) thumbnails H pixels high (default\n"
         "90), at evenly spaced times across the video, each the keyframe at or before its\n"
         "time, labelled with that keyframe's time. Made by the platform's preview object\n"
         "(keyframes only, reduced-resolution decoding): fast, not frame-exact.\n",
         &RunFilmstrip},
        {"waveform", "the peaks of a file's sound in N equal buckets",
         "usage: moxhost waveform FILE --buckets N [--json | --out OUT.png]\n"
         "Prints, for N equal parts of the sound as the audio render delivers it (44.1 kHz\n"
         "stereo 16-bit), the smallest and largest sample of each channel: a line per bucket,\n"
         "or with --json an array per channel of [min, max] pairs; --out draws them as a\n"
         "PNG N pixels wide (at most 16384), one 128-pixel lane per channel. N must lie\n"
         "between 1 and the sound's sample count.\n",
         &RunWaveform},
        {"export", "render an edit (inputs, an input list, a saved document or a .otio) to H.264 + AAC",
         "usage: moxhost export INPUT... [--inputs LIST] --out OUT.mp4 [--size WxH] [--fps N/D]\n"
         "                      [--filters highlight,clicks] [--offline black] [--quiet]\n"
         "       moxhost export PROJECT.xml --out OUT.mp4 [--offline black] [--quiet]\n"
         "       moxhost export TIMELINE.otio --out OUT.mp4 [--media-dir DIR] [--size WxH] [--fps N/D]\n"
         "                      [--filters highlight,clicks] [--offline black] [--quiet]\n"
         "       moxhost export ... --alpha --out OUT.mov\n"
         "INPUT is PATH[@POSITION][%CROSS][:LEVEL][#REGION][~IN[~OUT]]:\n"
         "  @POSITION  the output frame the clip starts at; without it the clip follows the\n"
         "             previous input of its level (the first at frame 0)\n"
         "  %CROSS     a cross-fade over the clip's first CROSS frames from what plays before\n"
         "             it on its level (a following clip then starts CROSS frames early);\n"
         "             the sound's gains fade linearly, one step a frame\n"
         "  :LEVEL     1 (the default) to 1000000; higher levels draw on top\n"
         "  #REGION    left,top,width,height as fractions of the picture; without it the\n"
         "             clip is fitted inside the picture with its aspect kept\n"
         "  ~IN~OUT    the part of the source played, IN inclusive, OUT exclusive, each as\n"
         "             frames (120), seconds (4.5s) or the source's own timecode\n"
         "             (01:00:04:12, ';' before the frames for drop-frame); a still lasts\n"
         "             as long as asked (still.png~0~5s). Without OUT: to the source's end.\n"
         "A file whose whole name is given as it stands is that file. A source without video\n"
         "(a WAV) adds sound only. --inputs LIST reads more inputs, one a line, after the\n"
         "command line's: blank lines and comments (a '#' that starts a line or follows a\n"
         "blank) are skipped, and relative paths are taken from the list's folder; there is\n"
         "no limit on their number. PROJECT.xml is a timeline saved by `moxhost save` or a\n"
         "host: only the plain timeline, the source timeline and the two mouse filters are\n"
         "loaded, and relative media paths are taken from the document's folder.\n"
         "TIMELINE.otio is an interchange timeline (JSON): its video tracks become levels from 1\n"
         "up (sound only from its audio tracks), gaps, dissolves, speed changes and freezes are\n"
         "rendered, and a target_url is a path (relative to the file's folder) or a file: URL.\n"
         "--media-dir DIR looks for a missing file as DIR/its file name; media still missing\n"
         "is an error naming the clip, or with --offline black a gap (listed in a note).\n"
         "Its rate is global_start_time's, else the first video clip's; its size that clip's.\n"
         "--size defaults to the first video input's size (width down to a multiple of 4),\n"
         "--fps to its frame rate; inputs of any rate play at their real speed, and the\n"
         "sound of overlapping inputs is mixed. --filters adds the cursor highlight and\n"
         "click animation filters to every input. A frame that cannot be read stops the\n"
         "export (\"export: cannot read PATH at output frame F (clip frame C): REASON\"); with\n"
         "--offline black such clips show their level's fill and are listed at the end.\n"
         "What the export does in place of what was asked is told in one line per kind,\n"
         "\"export: note: ...\", whatever MOX_LOG_LEVEL says; --quiet hides the notes and the\n"
         "progress, never an error. Ctrl-C stops and keeps what was encoded.\n"
         "--alpha renders on a transparent background and writes ProRes 4444 (10-bit, straight\n"
         "alpha) with 16-bit PCM sound in a QuickTime movie: the output must end in .mov.\n",
         &RunExport},
        {"save", "write the timeline an export would build as a document",
         "usage: moxhost save INPUT... [--inputs LIST] --out PROJECT.xml [--size WxH] [--fps N/D]\n"
         "                    [--filters highlight,clicks] [--quiet]\n"
         "       moxhost save TIMELINE.otio --out PROJECT.xml [--media-dir DIR] [--offline black]\n"
         "                    [--size WxH] [--fps N/D] [--filters highlight,clicks] [--quiet]\n"
         "       moxhost save PROJECT.xml --out AGAIN.xml [--quiet]\n"
         "Builds the timeline of the inputs, of an interchange timeline (.otio: converted, with\n"
         "--media-dir and --offline black as for export) or of a saved document exactly as\n"
         "`moxhost export` does (see its help) and writes it as the document the platform's\n"
         "serializer writes. Media paths are written relative to the document's folder\n"
         "(absolute when they lie on another drive), so a project folder can move as a whole;\n"
         "`moxhost export PROJECT.xml` renders the same frames. The gain fades of cross-fades\n"
         "are moxhost's own and are not kept (a note says so).\n",
         &RunSave},
        {"bench", "measure decoding speed and seek latency",
         "usage: moxhost bench FILE [--video|--audio|--seek|--scrub [--pattern P]] [--count N]\n"
         "Drives the renders without using the frames and prints frames per second of\n"
         "sequential video, of audio, and the mean and p90 latency of random seeks (each\n"
         "only with its option; the three without one). --count limits the frames (seeks:\n"
         "200). --scrub times what an editor's user does from the middle of the file:\n"
         "forward play, 30 steps back, random jumps, the same frame again and 90 steps back\n"
         "with kRender_BackplayEnable 1 (judged by its first 30), and those 90 at the file's\n"
         "frame rate (its stalls), in milliseconds per frame, with their ratios;\n"
         "--pattern runs one of them (forward, step-back, random-jump, same-frame,\n"
         "reverse-play, reverse-in-time), so that each can run in a process of its own.\n",
         &RunBench},
        {"make-recording", "write a sample screen recording with a mouse track",
         "usage: moxhost make-recording OUT.mkv|OUT.mp4\n"
         "Writes a 3 s, 640x360, 30 fps recording of a synthetic desktop with a silent\n"
         "sound track and a mouse track (a cursor path with three clicks). The file is\n"
         "written under a temporary name and renamed when complete.\n",
         &RunMakeRecording},
    };
    // A reference to the static, not a copy: it stays valid until the static is destroyed at exit,
    // and because the vector is const and never grows, a pointer to one of its rows stays good as
    // well.
    return table;
}

// Reports a mistake in the command line and gives back the exit code, so a command can stop with
// `return UsageError(...)`; it does not end the process by itself, and a caller that drops the
// result carries on. For example UsageError("sheet", "--out is missing") writes "moxhost sheet:
// --out is missing (see 'moxhost sheet --help')" and returns 2. The message should therefore have
// no full stop or newline at its end, since the pointer to the help follows on the same line.
int UsageError(const char* command, const std::string& message) {
    // The command name is used twice, for the prefix and for the help hint, so it must be the name
    // the user would type. The message goes in as an argument and not as the format, so a percent
    // sign in a file name or in an input such as clip.mp4%12 is printed as it stands.
    std::fprintf(stderr, "moxhost %s: %s (see 'moxhost %s --help')\n", command, message.c_str(), command);
    // A code of its own, 2 against the 1 of Fail, lets a script tell a wrongly written call, which
    // fails again however often it is repeated, from a job that was understood but did not
    // succeed.
    return kExitUsage;
}

// Has no result because the command goes on after it. It writes at once and unconditionally: an
// option that silences notes, such as --quiet of export, has to be checked by the caller before
// the call. The newline is added here, so a message brings none of its own.
void Note(const char* command, const std::string& message) {
    // Standard error keeps these lines out of what a command prints as its result, so output such
    // as the frame lines of framemd5 or the JSON of probe can be piped or redirected while notes
    // still reach the terminal.
    std::fprintf(stderr, "moxhost %s: %s\n", command, message.c_str());
}

// For a command whose arguments were fine but whose work failed, such as a file that does not
// open. Like UsageError it only reports and returns, so the caller has to pass the value on as its
// own exit code: `return Fail("audio", error)` ends the command with 1. It leaves out the hint at
// --help, which would not help here.
int Fail(const char* command, const std::string& message) {
    // Going through Note keeps errors and notes in one format. The text alone therefore does not
    // show whether the command stopped; the exit code does, and so must the wording of the
    // message.
    Note(command, message);
    return kExitFailure;
}

// For commands that take no options of their own, only names such as module paths. On true,
// *positional holds the arguments in place of whatever it held before; on false it is left
// untouched and the message is already written, so the caller should return kExitUsage without
// printing a second one. An empty args is no error at this level: a command that needs at least
// one argument has to check the size of *positional itself. The pointer must not be null.
bool PositionalOnly(const char* command, const Args& args, Args* positional) {
    Options options;
    // The empty braces are the list of options the command knows, so whatever looks like an option
    // is refused. The two numbers give the range to read as a half-open one, from index 0 up to
    // but not including args.size(): with three arguments, indexes 0, 1 and 2. The command name
    // goes in only for the error message, and the return comes before the assignment below so that
    // a failed parse leaves the caller's vector alone.
    if (!options.Parse(command, {}, args, 0, args.size())) return false;
    *positional = options.Positional();
    // True speaks only for the form of the arguments; whether the files they name exist is left to
    // the command.
    return true;
}

}  // namespace moxhost
