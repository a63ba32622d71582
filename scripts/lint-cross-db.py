#!/usr/bin/env python3
"""A cross build's compile database (GCC, e.g. MinGW-w64) rewritten for clang-tidy.

  scripts/lint-cross-db.py DATABASE OUT CLANG_TIDY

Each command gets clang (of the version of CLANG_TIDY, with its own builtin
headers) in place of the cross compiler, that compiler's target and its C and C++ include
folders (asked from the compiler itself), and loses the options clang does not know. The
directory, file and output of each command stay, so the dependencies found for a command
name the same object files.
"""
import json
import os
import re
import shlex
import shutil
import subprocess
import sys

# GCC options clang rejects: the command would fail before any check ran.
GCC_ONLY = {"-fno-keep-inline-dllexport"}
# GCC's own builtin headers (intrinsics, limits) fit only GCC: clang brings its own.
GCC_BUILTIN = re.compile(r"/lib/gcc/[^/]+/[^/]+/include(-fixed)?$")


def clang_for(tidy):
    """The clang of the same version as the clang-tidy, by its real path (its builtin
    headers are found beside the real program, not beside a versioned link)."""
    suffix = tidy[len("clang-tidy"):] if os.path.basename(tidy).startswith("clang-tidy") else ""
    for name in ("clang++" + suffix, "clang++"):
        path = shutil.which(name)
        if path:
            return os.path.realpath(path)
    sys.exit("lint-cross-db: clang++ is not installed (Debian package clang)")


def target_of(compiler):
    """The compiler's target, as it reports it (x86_64-w64-mingw32)."""
    return subprocess.run([compiler, "-dumpmachine"], capture_output=True, text=True, check=True).stdout.strip()


def include_folders(compiler):
    """The compiler's own search list for C++ <...> includes, in order, its builtins left out."""
    run = subprocess.run([compiler, "-E", "-x", "c++", "-", "-v"], input="", capture_output=True, text=True,
                         check=True)
    listed = run.stderr.split("#include <...> search starts here:\n", 1)[1].split("End of search list.", 1)[0]
    folders = [os.path.normpath(line.strip()) for line in listed.splitlines() if line.strip()]
    return [f for f in folders if not GCC_BUILTIN.search(f)]


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__.strip().splitlines()[2])
    database, out, tidy = sys.argv[1:]
    with open(database, encoding="utf-8") as f:
        commands = json.load(f)
    known = {}
    for entry in commands:
        args = entry.get("arguments") or shlex.split(entry["command"])
        compiler = args[0]
        if compiler not in known:
            folders = include_folders(compiler)
            known[compiler] = [clang_for(tidy), "--target=" + target_of(compiler), "-nostdlibinc"] + [
                word for folder in folders for word in ("-isystem", folder)]
        entry.pop("arguments", None)
        entry["command"] = shlex.join(known[compiler] + [a for a in args[1:] if a not in GCC_ONLY])
    os.makedirs(os.path.dirname(os.path.abspath(out)), exist_ok=True)
    with open(out, "w", encoding="utf-8") as f:
        json.dump(commands, f, indent=1)


if __name__ == "__main__":
    main()
