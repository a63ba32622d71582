// timeline_bench: a timeline of N clips of L frames from K files, built and played as a
// host does through the public interfaces, case by case, each phase in a process of its
// own. Prints the figures as tables and the goals beside them.
//   timeline_bench [--quick] [--cache DIR] [--cases a,b] [--offset S] [--vary-starts] [--paced-seconds S]
//                  [--jumps N] [--list]
#include <sys/wait.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>
#include "Cases.h"
#include "Report.h"
#include "Run.h"

namespace {

using namespace tlbench;

struct Options {
    RunOptions run;
    std::vector<std::string> cases;
    std::string phase;  // set: run this phase of cases[0] here and print its lines
    bool list = false;
};

int PrintUsage() {
    std::fprintf(stderr,
                 "usage: timeline_bench [--quick] [--cache DIR] [--cases NAME,...] [--offset FRAMES] [--vary-starts]\n"
                 "                      [--paced-seconds S] [--jumps N] [--list]\n");
    return 2;
}

std::vector<std::string> Split(const std::string& text) {
    std::vector<std::string> out;
    std::string rest = text + ",";
    for (std::size_t at; (at = rest.find(',')) != std::string::npos; rest.erase(0, at + 1))
        if (at > 0) out.push_back(rest.substr(0, at));
    return out;
}

bool Number(const char* text, std::int32_t low, std::int32_t high, std::int32_t* out) {
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (!*text || *end || v < low || v > high) return false;
    *out = static_cast<std::int32_t>(v);
    return true;
}

// The options that take a value, each with what it does with the text.
using Taker = std::function<bool(Options*, const char*)>;
const std::map<std::string, Taker>& ValueOptions() {
    static const std::map<std::string, Taker> table = {
        {"--cache", [](Options* o, const char* v) { return o->run.cache = v, true; }},
        {"--cases", [](Options* o, const char* v) { return o->cases = Split(v), true; }},
        {"--phase", [](Options* o, const char* v) { return o->phase = v, true; }},
        {"--offset", [](Options* o, const char* v) { return Number(v, 0, 59, &o->run.offset); }},
        {"--paced-seconds", [](Options* o, const char* v) { return Number(v, 0, 3600, &o->run.pacedSeconds); }},
        {"--jumps", [](Options* o, const char* v) { return Number(v, 1, 1000, &o->run.jumps); }},
    };
    return table;
}

bool Parse(int argc, char** argv, Options* o) {
    for (int i = 1; i < argc; ++i)  // the smoke set plays and probes less unless told otherwise
        if (std::strcmp(argv[i], "--quick") == 0) o->run.quick = true, o->run.pacedSeconds = 2, o->run.jumps = 5;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--quick") continue;
        if (a == "--list" || a == "--vary-starts") {
            (a == "--list" ? o->list : o->run.varyStarts) = true;
            continue;
        }
        const auto option = ValueOptions().find(a);
        if (option == ValueOptions().end() || i + 1 >= argc || !option->second(o, argv[i + 1])) return false;
        ++i;
    }
    if (o->run.cache.empty()) o->run.cache = DefaultCache();
    return true;
}

// Runs one phase of a case in a child process (this program again) and takes its lines;
// false when the phase could not be started, crashed or failed.
bool RunChild(const Options& o, const std::string& name, const std::string& phase, CaseResult* result) {
    std::vector<std::string> args = {"timeline_bench",
                                     "--phase",
                                     phase,
                                     "--cases",
                                     name,
                                     "--cache",
                                     o.run.cache,
                                     "--offset",
                                     std::to_string(o.run.offset),
                                     "--paced-seconds",
                                     std::to_string(o.run.pacedSeconds),
                                     "--jumps",
                                     std::to_string(o.run.jumps)};
    if (o.run.quick) args.emplace_back("--quick");
    if (o.run.varyStarts) args.emplace_back("--vary-starts");
    int fds[2];
    if (pipe(fds) != 0) return result->notes["error"] = "cannot start the " + phase + " phase", false;
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], STDOUT_FILENO);
        close(fds[0]), close(fds[1]);
        std::vector<char*> argv;
        for (std::string& s : args) argv.push_back(s.data());
        argv.push_back(nullptr);
        execv("/proc/self/exe", argv.data());
        _exit(127);
    }
    close(fds[1]);
    if (pid < 0) return close(fds[0]), result->notes["error"] = "cannot start the " + phase + " phase", false;
    std::FILE* in = fdopen(fds[0], "r");
    char line[4096];
    while (in && std::fgets(line, sizeof line, in)) result->Take(std::string(line, std::strcspn(line, "\n")));
    if (in) std::fclose(in);
    int status = 0;
    waitpid(pid, &status, 0);
    // A case that cannot be built is a figure; a phase that crashed or could not run is not.
    if (WIFSIGNALED(status))
        result->notes["error"] = phase + " phase ended by signal " + std::to_string(WTERMSIG(status));
    else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        result->notes["error"] = phase + " phase exited with " + std::to_string(WEXITSTATUS(status));
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool MakeAllMedia(const std::vector<const BenchCase*>& cases, const std::string& cache) {
    for (const BenchCase* c : cases) {
        std::string error;
        std::fprintf(stderr, "timeline bench: media for %s in %s\n", c->name, cache.c_str());
        if (!MakeMedia(cache, *FindKind(c->kind), c->files, &error))
            return std::fprintf(stderr, "timeline bench: %s\n", error.c_str()), false;
    }
    return true;
}

std::vector<const BenchCase*> Selected(const Options& o) {
    std::vector<const BenchCase*> out;
    for (const BenchCase& c : Cases(o.run.quick))
        if (o.cases.empty() || std::set<std::string>(o.cases.begin(), o.cases.end()).count(c.name)) out.push_back(&c);
    return out;
}

int Drive(const Options& o) {
    const std::vector<const BenchCase*> cases = Selected(o);
    if (cases.empty()) return std::fprintf(stderr, "timeline bench: no such case\n"), 2;
    if (!MakeAllMedia(cases, o.run.cache)) return 1;
    std::vector<CaseResult> results;
    bool ran = true;
    for (const BenchCase* c : cases) {
        results.push_back(CaseResult{c->name, c->label, c->clips, {}, {}});
        // The quick set runs every phase in one process: a smoke check, not a measurement.
        const std::vector<std::string> phases = o.run.quick ? std::vector<std::string>{"all"}
                                                            : std::vector<std::string>{"play", "paced", "probe"};
        for (const std::string& phase : phases) {
            std::fprintf(stderr, "timeline bench: %s, %s\n", c->name, phase.c_str());
            ran = RunChild(o, c->name, phase, &results.back()) && ran;
            if (!results.back().NoteOf("error").empty()) break;
        }
    }
    std::printf(
        "Timeline bench on %d cores: clips from frame %d of their files%s, paced play of the first %d s, %d "
        "random jumps and as many steps back; media in %s\n\n",
        UsableCores(), o.run.offset, o.run.varyStarts ? " and further in on each pass over the files" : "",
        o.run.pacedSeconds, o.run.jumps, o.run.cache.c_str());
    PrintTables(results);
    if (!o.run.quick) PrintGoals(results, UsableCores());
    return ran ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!Parse(argc, argv, &options)) return PrintUsage();
    if (options.list) {
        for (const BenchCase& c : Cases(options.run.quick)) std::printf("%s\t%s\n", c.name, c.label);
        return 0;
    }
    if (!options.phase.empty())
        return options.cases.size() == 1 ? RunPhase(options.cases[0], options.phase, options.run) : PrintUsage();
    return Drive(options);
}
