#!/usr/bin/env python3
"""clang-tidy over the translation units of compile databases, each result kept in a cache.

Every unit of the first database is checked. A later database (another configuration: the
fuzz targets' clang build, a cross build) adds the units the earlier ones lack and, with
--branches REGEX after it, enough of its other units that every project file matching REGEX (a
platform's own branches) is seen at least once in that configuration. A database named with
--covered is one another run checks: its units count as had, and none of them is checked.

A unit's result is reused when nothing it depends on has changed: the clang-tidy version,
the .clang-tidy files that apply to it, its compile commands and the contents of the unit
and of every header it includes (as clang-scan-deps finds them, system headers too). The
repository's own folder is taken out of the key and of the stored text, so another clone of
the same tree on the same machine reuses the results. A unit whose dependencies cannot be
found is checked every time.

Run from the repository root (scripts/lint.sh does). Prints each finding once (a header seen
by several units reports it once), minus the known ones the allow-list names, and fails
when any other is found, when a known one is no longer found (the list only shrinks) or
when a unit fails without a finding.
"""
import argparse
import concurrent.futures
import hashlib
import json
import os
import re
import shlex
import subprocess
import sys
import tempfile
import time

SCHEME = "1"  # changes whenever what a stored result depends on changes here
TIDY_ARGS = ["--quiet", "--warnings-as-errors=*"]
FINDING = re.compile(r"(warning|error): ")
KEEP_DAYS = 30  # an entry not used for this long is deleted


def default_cache():
    base = os.environ.get("XDG_CACHE_HOME") or os.path.join(os.path.expanduser("~"), ".cache")
    return os.path.join(base, "mox", "tidy")


class Root:
    """The repository folder, written as '@' in keys so that every clone shares them."""

    def __init__(self, path):
        self.path = os.path.realpath(path)
        self.prefix = self.path + os.sep

    def inside(self, path):
        return path.startswith(self.prefix)

    def relative(self, path):
        return path[len(self.prefix):] if self.inside(path) else path

    def neutral(self, text):
        return text.replace(self.path, "@")


def tool_version(tool):
    return subprocess.run([tool, "--version"], capture_output=True, text=True, check=True).stdout


def scan_deps_tool(tidy):
    suffix = tidy[len("clang-tidy"):] if os.path.basename(tidy).startswith("clang-tidy") else ""
    for name in ("clang-scan-deps" + suffix, "clang-scan-deps"):
        for folder in os.environ.get("PATH", "").split(os.pathsep):
            if os.access(os.path.join(folder, name), os.X_OK):
                return name
    return None


def output_of(entry):
    """The object file a compile command writes, as the dependency output names it."""
    args = entry.get("arguments") or shlex.split(entry["command"])
    for i, arg in enumerate(args[:-1]):
        if arg == "-o":
            return os.path.normpath(os.path.join(entry["directory"], args[i + 1]))
    return None


def parse_make_deps(text, directory):
    """{object file: [dependency paths]} from make-style rules."""
    deps = {}
    joined = text.replace("\\\n", " ")
    for line in joined.splitlines():
        target, sep, rest = line.partition(": ")
        if not sep:
            continue
        words = re.findall(r"(?:\\ |[^ ])+", rest)
        paths = [os.path.normpath(os.path.join(directory, w.replace("\\ ", " "))) for w in words]
        deps[os.path.normpath(os.path.join(directory, target.replace("\\ ", " ")))] = paths
    return deps


def dependencies(tool, database, commands, jobs):
    """{object file: [paths]} for every command of the database; {} when the tool is missing."""
    if not tool or not commands:
        return {}
    run = subprocess.run([tool, "-compilation-database", database, "-j", str(jobs)], capture_output=True, text=True)
    # Each command's rule names its object file relative to the command's own folder; the
    # database is CMake's, so every command runs in the build folder.
    return parse_make_deps(run.stdout, commands[0]["directory"])


class Database:
    """One compile database: its units (repository paths) and what each one includes."""

    def __init__(self, root, folder, branches, covered, scan, jobs):
        self.folder = folder
        self.branches = re.compile(branches) if branches else None
        self.covered = covered
        path = os.path.join(folder, "compile_commands.json")
        with open(path, encoding="utf-8") as f:
            commands = json.load(f)
        self.units = {}
        for entry in commands:
            unit = os.path.normpath(os.path.join(entry["directory"], entry["file"]))
            if root.inside(unit):
                self.units.setdefault(root.relative(unit), []).append(entry)
        self.deps = dependencies(scan, path, commands, jobs)

    def reaches(self, root, unit):
        """The repository files a unit reads (itself and its project headers)."""
        found = {unit}
        for entry in self.units[unit]:
            found |= {root.relative(p) for p in self.deps.get(output_of(entry) or "", []) if root.inside(p)}
        return found


def matching(path, pattern, memo):
    if path not in memo:
        try:
            with open(path, encoding="utf-8", errors="replace") as f:
                memo[path] = bool(pattern.search(f.read()))
        except OSError:
            memo[path] = False
    return memo[path]


def branch_cover(root, database, pattern, taken, memo):
    """Units of the database, fewest first, until each project file it reads that matches
    the pattern is read by one of them (or by a unit already taken from it)."""
    reach = {unit: database.reaches(root, unit) for unit in database.units}
    wanted = {p for files in reach.values() for p in files if matching(p, pattern, memo)}
    for unit in taken:
        wanted -= reach[unit]
    chosen = []
    while wanted:
        # The unit reading most of what is left; by name among equals, so every run agrees.
        best = max(sorted(reach), key=lambda u: len(reach[u] & wanted))
        if not reach[best] & wanted:
            break
        chosen.append(best)
        wanted -= reach[best]
    return chosen


def select(root, databases):
    """[(database, unit)]: every unit of the first database; of each later one the units no
    earlier one has, and with a branch pattern those that cover its matching files."""
    picked, seen, memo = [], set(), {}
    for index, database in enumerate(databases):
        new = [u for u in sorted(database.units) if u not in seen]
        if index and database.branches:
            new += [u for u in branch_cover(root, database, database.branches, new, memo) if u not in new]
        if not database.covered:
            picked += [(database, u) for u in new]
        seen |= set(database.units)
    return picked


class Hashes:
    def __init__(self):
        self.known = {}

    def of(self, path):
        if path not in self.known:
            try:
                with open(path, "rb") as f:
                    self.known[path] = hashlib.sha256(f.read()).hexdigest()
            except OSError:
                self.known[path] = None
        return self.known[path]


def configs_for(root, unit):
    """(path, text) of each .clang-tidy from the root down to the unit's folder."""
    found = []
    folder = root.path
    for part in [""] + [p for p in os.path.dirname(unit).split(os.sep) if p]:
        folder = os.path.join(folder, part)
        path = os.path.join(folder, ".clang-tidy")
        if os.path.isfile(path):
            with open(path, encoding="utf-8") as f:
                found.append((root.relative(path), f.read()))
    return found


def unit_key(root, unit, entries, deps, hashes, version):
    """The cache key of a unit, or None when a dependency is unknown or unreadable."""
    h = hashlib.sha256()

    def feed(*parts):
        for part in parts:
            h.update(part.encode("utf-8", "surrogateescape"))
            h.update(b"\0")

    feed("scheme", SCHEME, version, " ".join(TIDY_ARGS))
    for path, text in configs_for(root, unit):
        feed("config", path, text)
    for entry in entries:
        command = entry.get("command") or " ".join(entry["arguments"])
        feed("command", root.neutral(entry["directory"]), root.neutral(command))
        paths = deps.get(output_of(entry) or "")
        if not paths:
            return None
        # In the order of the neutral names: a clone elsewhere lists them alike.
        for path in sorted(set(paths), key=root.neutral):
            digest = hashes.of(path)
            if digest is None:
                return None
            feed(root.neutral(path), digest)
    return h.hexdigest()


class Cache:
    def __init__(self, folder):
        self.folder = folder

    def path(self, key):
        return os.path.join(self.folder, key[:2], key[2:] + ".json")

    def get(self, key):
        path = self.path(key)
        try:
            with open(path, encoding="utf-8") as f:
                stored = json.load(f)
            os.utime(path)  # recently used: kept by the clean-up
            return stored["rc"], stored["log"]
        except (OSError, ValueError, KeyError):
            return None

    def put(self, key, rc, log):
        path = self.path(key)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        fd, temp = tempfile.mkstemp(dir=os.path.dirname(path), suffix=".tmp")
        with os.fdopen(fd, "w", encoding="utf-8") as f:
            json.dump({"rc": rc, "log": log}, f)
        os.replace(temp, path)  # whole or not at all, also when two runs share the folder

    def clean(self):
        limit = time.time() - KEEP_DAYS * 86400
        for folder, _, names in os.walk(self.folder):
            for name in names:
                path = os.path.join(folder, name)
                try:
                    if os.path.getmtime(path) < limit:
                        os.remove(path)
                except OSError:
                    pass


def check(tidy, build, root, unit):
    """clang-tidy over one unit with the compile commands of the folder build."""
    run = subprocess.run([tidy, "-p", build, *TIDY_ARGS, unit], capture_output=True, text=True, errors="replace")
    return run.returncode, (run.stdout + run.stderr).replace(root.prefix, "")


def read_known(paths):
    known = set()
    for path in paths or []:
        if os.path.isfile(path):
            with open(path, encoding="utf-8") as f:
                known |= {line.rstrip("\n") for line in f if line.strip() and not line.startswith("#")}
    return known


class AddBuild(argparse.Action):
    """--build DIR and --covered DIR append [DIR, None, covered]; --branches REGEX fills in
    the last one's pattern."""

    def __call__(self, parser, namespace, value, option=None):
        builds = getattr(namespace, "build", None) or []
        if option in ("--build", "--covered"):
            builds.append([value, None, option == "--covered"])
        elif builds:
            builds[-1][1] = value
        else:
            parser.error("--branches goes after the --build it applies to")
        namespace.build = builds


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--tidy", required=True, help="the clang-tidy program")
    parser.add_argument("--build", action=AddBuild,
                        help="a folder holding compile_commands.json; again for each further configuration")
    parser.add_argument("--covered", action=AddBuild, dest="build",
                        help="a folder whose units another run checks: counted as had, not checked")
    parser.add_argument("--branches", action=AddBuild, dest="build",
                        help="after a further --build: a pattern marking that configuration's own code")
    parser.add_argument("--jobs", type=int, default=os.cpu_count())
    parser.add_argument("--known", action="append", help="a file of known findings, one exact line each")
    parser.add_argument("--cache", default=os.environ.get("MOX_TIDY_CACHE") or default_cache())
    parser.add_argument("files", nargs="*", help="limit the run to these units")
    options = parser.parse_args()

    root = Root(os.getcwd())
    started = time.monotonic()
    scan = scan_deps_tool(options.tidy)
    if not options.build or all(covered for _, _, covered in options.build):
        parser.error("no --build to check")
    databases = [Database(root, *build, scan, options.jobs) for build in options.build]
    units = select(root, databases)
    if options.files:
        wanted = {os.path.normpath(p) for p in options.files}
        units = [(d, u) for d, u in units if u in wanted]

    version = tool_version(options.tidy)
    hashes = Hashes()
    keys = {(d.folder, u): unit_key(root, u, d.units[u], d.deps, hashes, version) for d, u in units}
    cache = Cache(options.cache)
    results, misses = {}, []
    for database, unit in units:
        key = keys[(database.folder, unit)]
        stored = cache.get(key) if key else None
        if stored:
            results[(database.folder, unit)] = stored
        else:
            misses.append((database, unit))

    def run(job):
        database, unit = job
        rc, log = check(options.tidy, database.folder, root, unit)
        key = keys[(database.folder, unit)]
        if key and rc in (0, 1):  # a crash is not a result
            cache.put(key, rc, log)
        return (database.folder, unit), (rc, log)

    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, options.jobs)) as pool:
        for unit, result in pool.map(run, misses):
            results[unit] = result
    cache.clean()

    found, failed = set(), []
    for (folder, unit), (rc, log) in sorted(results.items()):
        lines = {line for line in log.splitlines() if FINDING.search(line)}
        found |= lines
        if rc != 0 and not lines:
            failed.append(f"{unit} ({folder})")
    known = read_known(options.known)
    new = sorted(found - known, key=sort_key)
    stale = sorted(known - found, key=sort_key) if not options.files else []
    lists = " ".join(options.known or [])
    for line in new:
        print(line)
    for unit in failed:
        print(f"{unit}: clang-tidy failed without a finding")
    for line in stale:
        print(f"no longer found, to be removed from {lists}: {line}")
    seconds = time.monotonic() - started
    counts = ", ".join(f"{sum(d is db for d, _ in units)} of {db.folder}" for db in databases)
    print(f"clang-tidy: {len(units)} units ({counts}), {len(units) - len(misses)} from the cache, "
          f"{len(misses)} checked; {seconds:.0f} s")
    if found & known:
        print(f"clang-tidy: {len(found & known)} known findings ({lists})")
    if new:
        print(f"clang-tidy: {len(new)} findings")
    return 1 if new or stale or failed else 0


def sort_key(line):
    path, _, rest = line.partition(":")
    number = re.match(r"(\d+):(\d+)", rest)
    return (path, int(number.group(1)), int(number.group(2))) if number else (path, 0, 0)


if __name__ == "__main__":
    sys.exit(main())
