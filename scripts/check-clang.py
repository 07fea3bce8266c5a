#!/usr/bin/env python3
"""Checks that the tree compiles with clang as well as with the build's compiler.

Each translation unit of a configured build (its compile_commands.json) is parsed by clang++ with
-fsyntax-only and the build's own flags, warnings as errors: what clang alone rejects (a lambda
capturing a structured binding, a hidden overloaded virtual, ...) fails here instead of on the
first machine that builds with clang. Parsing every unit costs minutes of CPU, so by default only
the units a change reaches are parsed: the changed sources and every unit whose recorded header
dependencies (ninja's, from the build) include a changed file. Changed means: differs from the
merge base with main (committed or not), as scripts/check-format.sh counts it.

    scripts/check-clang.py BUILD_DIR            the units the change reaches (the build ran)
    scripts/check-clang.py BUILD_DIR --all      every unit
VESKO_JOBS sets how many units are parsed at once (default: one per processor).
"""

import json
import os
import shlex
import shutil
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
# The build's compiler-specific flags that clang does not know (see cmake/Vesko.cmake and
# cmake/targets/graphics.cmake).
GCC_ONLY = {"-Wno-restrict", "-Wno-stringop-overflow", "-Wno-stringop-overread"}


def git(*args):
    result = subprocess.run(["git", *args], cwd=ROOT, capture_output=True, text=True)
    return result.stdout if result.returncode == 0 else None


def changed_files():
    """Absolute paths of the C++ files that differ from the merge base with main; None without one."""
    if git("rev-parse", "--is-inside-work-tree") is None:
        return None
    for candidate in ("main", "origin/main"):
        base = git("merge-base", "HEAD", candidate)
        if base:
            break
    else:
        return None
    names = git("diff", "--name-only", base.strip()) or ""
    untracked = git("ls-files", "--others", "--exclude-standard") or ""
    files = set()
    for name in (names + untracked).split():
        if name.endswith((".cpp", ".h", ".inc")):
            files.add(os.path.realpath(os.path.join(ROOT, name)))
    return files


def dependencies(build):
    """Object path (relative to the build) -> the absolute paths of its recorded inputs."""
    result = subprocess.run(["ninja", "-C", build, "-t", "deps"], capture_output=True, text=True)
    deps = {}
    current = None
    for line in result.stdout.splitlines():
        if not line.strip():
            current = None
        elif not line.startswith(" "):
            current = line.split(":", 1)[0]
            deps[current] = set()
        elif current is not None:
            deps[current].add(os.path.realpath(os.path.join(build, line.strip())))
    return deps


def output_of(entry):
    args = shlex.split(entry["command"]) if "command" in entry else list(entry["arguments"])
    return args[args.index("-o") + 1] if "-o" in args else ""


def clang_command(entry, clang):
    args = shlex.split(entry["command"]) if "command" in entry else list(entry["arguments"])
    # A launcher (ccache) first, then the compiler.
    while args and os.path.basename(args[0]) in ("ccache", "sccache"):
        args.pop(0)
    command = [clang]
    skip = False
    for arg in args[1:]:
        if skip:
            skip = False
            continue
        if arg in ("-o", "-MF", "-MT", "-MQ"):
            skip = True
            continue
        if arg in ("-c", "-MD", "-MMD") or arg in GCC_ONLY:
            continue
        command.append(arg)
    return command + ["-fsyntax-only"]


def main():
    if len(sys.argv) < 2:
        print(__doc__)
        return 2
    build = os.path.abspath(sys.argv[1])
    everything = "--all" in sys.argv[2:]
    clang = shutil.which("clang++")
    if not clang:
        print("check-clang: clang++ is not installed", file=sys.stderr)
        return 1
    with open(os.path.join(build, "compile_commands.json")) as f:
        entries = [e for e in json.load(f) if e["file"].endswith((".cpp", ".cc"))]

    if not everything:
        changed = changed_files()
        if changed is None:
            print("check-clang: no merge base with main, skipped")
            return 0
        deps = dependencies(build)
        chosen = []
        for entry in entries:
            source = os.path.realpath(os.path.join(entry["directory"], entry["file"]))
            output = entry.get("output") or output_of(entry)
            if source in changed or changed & deps.get(output, set()):
                chosen.append(entry)
        entries = chosen
    if not entries:
        print("check-clang: no unit reached by the change")
        return 0

    def check(entry):
        result = subprocess.run(clang_command(entry, clang), cwd=entry["directory"], capture_output=True, text=True)
        return entry["file"], result.returncode, result.stderr

    failed = 0
    jobs = int(os.environ.get("VESKO_JOBS", "0")) or os.cpu_count() or 2
    with ThreadPoolExecutor(jobs) as pool:
        for name, code, errors in pool.map(check, entries):
            if code != 0:
                failed += 1
                print(f"check-clang: {os.path.relpath(name, ROOT)}\n{errors}", file=sys.stderr)
    if failed:
        print(f"check-clang: {failed} of {len(entries)} unit(s) do not compile with clang", file=sys.stderr)
        return 1
    print(f"check-clang: {len(entries)} unit(s) compile with clang")
    return 0


if __name__ == "__main__":
    sys.exit(main())
